// The database worker thread and the start-up step that installs it.
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include "app/services/database_helper.h"
#include "app/services/database_worker.h"
#include "await_outcome.h"
#include "tests/support/test_main.h"

using cachetest::await;

namespace {

// Where the code after an awaited job runs.
QCoro::Task<QThread*> threadAfterAwait(DatabaseWorker& worker) {
    co_await worker.run([] { return 1; });
    co_return QThread::currentThread();
}

}  // namespace

class TstDatabaseWorker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void jobsRunInOrderOnOneThread() {
        QTemporaryDir dir;
        DatabaseWorker worker(dir.path());
        std::vector<int> order;  // touched by the jobs only, all on the worker
        std::vector<QCoro::Task<QThread*>> tasks;
        for (int i = 0; i < 50; ++i) {
            tasks.push_back(worker.run([&order, i] {
                order.push_back(i);
                return QThread::currentThread();
            }));
        }
        for (auto& task : tasks) {
            const auto out = await(std::move(task));
            QVERIFY(out.ok());
            QCOMPARE(*out.value, worker.thread());
        }
        QVERIFY(worker.thread() != QThread::currentThread());
        QCOMPARE(order.size(), size_t(50));
        QVERIFY(std::is_sorted(order.begin(), order.end()));

        const auto after = await(threadAfterAwait(worker));
        QCOMPARE(*after.value, QThread::currentThread());
    }

    void jobFailureReachesTheCaller() {
        QTemporaryDir dir;
        DatabaseWorker worker(dir.path());
        const auto failed = await(worker.run([]() -> int { throw DatabaseError(QStringLiteral("no such table: x")); }));
        QCOMPARE(failed.error, QStringLiteral("no such table: x"));
        const auto other = await(worker.run([] { throw std::runtime_error("bad row"); }));
        QCOMPARE(other.error, QStringLiteral("bad row"));
        // The worker goes on with the next job.
        const auto next = await(worker.run([] { return QStringLiteral("ok"); }));
        QCOMPARE(next.value, std::optional<QString>(QStringLiteral("ok")));
    }

    void onePathIsOpenedOnce() {
        QTemporaryDir dir;
        DatabaseWorker worker(dir.path());
        DatabaseHelper first(worker);
        DatabaseHelper second(worker, dir.path());
        const auto a = await(first.database());
        const auto b = await(first.database());
        const auto c = await(second.database());
        QVERIFY(a.ok() && b.ok() && c.ok());
        QCOMPARE(*b.value, *a.value);
        QCOMPARE(*c.value, *a.value);
        QCOMPARE(first.path(), dir.filePath(QStringLiteral("quorrel_cache.db")));
    }

    // Runs last: it installs the process-wide worker.
    void startUpInstallsTheWorker() {
        setDatabaseWorker(nullptr);
        const auto before = await(DatabaseHelper::instance().getCachedMovies(QStringLiteral("movie")));
        QVERIFY2(!before.error.isEmpty(), "the cache must fail before the database layer is prepared");

        prepareDesktopDatabase();
        DatabaseWorker* worker = databaseWorker();
        QVERIFY(worker);
        QVERIFY(worker->thread()->isRunning());
        QCOMPARE(DatabaseHelper::instance().path(),
                 QDir(worker->databasesPath()).filePath(QStringLiteral("quorrel_cache.db")));

        QVERIFY(await(DatabaseHelper::instance().cacheMovies({Movie::create({.id = QStringLiteral("9")})},
                                                             QStringLiteral("movie")))
                    .ok());
        const auto read = await(DatabaseHelper::instance().getCachedMovies(QStringLiteral("movie")));
        QVERIFY2(read.ok(), qPrintable(read.error));
        QCOMPARE(read.value->size(), 1);
        const QString file = DatabaseHelper::instance().path();
        setDatabaseWorker(nullptr);
        QFile::remove(file);
    }
};

REELVANE_TEST_GUILESS_MAIN(tst_database_worker, TstDatabaseWorker)
#include "tst_database_worker.moc"
