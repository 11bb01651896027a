/*
 * Runs every SQLite connection of the app on one dedicated thread and keeps one process-wide
 * worker installed. A worker owns a thread and a context object living on it; post queues tasks
 * onto that context, and openDatabase, which must run there, opens each file once and remembers
 * its connection by absolute path. Opening can first check an existing file and rename it aside
 * when damaged, then sets up or upgrades the schema in one transaction keyed on SQLite's
 * user_version. prepareDesktopDatabase probes the driver before installing a worker, and a post
 * routine drops the installed worker before the application object goes.
 */
#include "app/services/database_worker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <QVariant>

namespace {

const QString kDriver = QStringLiteral("QSQLITE");

// A function-local static, so the holder exists on first use whatever the order of static
// initialisation; databaseWorker and setDatabaseWorker both go through it.
std::unique_ptr<DatabaseWorker>& installedWorker() {
    static std::unique_ptr<DatabaseWorker> worker;
    return worker;
}

void dropInstalledWorker() { installedWorker().reset(); }

// Reads the version stamp SQLite keeps in the file header; a fresh file answers 0, which
// openDatabase takes to mean no schema yet.
int userVersion(QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        throw DatabaseError(DatabaseWorker::describe(QStringLiteral("cannot read the schema version"), query.lastError()));
    return query.value(0).toInt();
}

// SQLite's codes for a file that is not a database, or a damaged one.
bool isDamage(const QSqlError& error) {
    const int code = error.nativeErrorCode().toInt() & 0xff;  // the primary code of an extended one
    return code == 26 || code == 11;
}

// What is wrong with the database file at `path`, empty when it reads as a
// sound database. Opening it also rolls back a write a crash left half done.
QString damageOf(const QString& path) {
    // A connection name of its own, so the check never collides with a connection the worker keeps
    // open.
    const QString name = QStringLiteral("db-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString damage;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            // When the query itself fails, only a damage error counts; any other failure leaves
            // damage empty and the file in place, as does a file that does not open at all.
            if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
                if (isDamage(query.lastError())) damage = query.lastError().text().trimmed();
            } else if (query.next() && query.value(0).toString() != QLatin1String("ok")) {
                damage = query.value(0).toString();
            }
        }
        db.close();
    }
    // Runs only after the block has ended, once the last QSqlDatabase handle to this connection is
    // gone, as Qt requires before removing a connection.
    QSqlDatabase::removeDatabase(name);
    // The first finding is enough for the log line.
    return damage.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Renames the file and its journal files to a free name that tells when
// they were set aside; answers that name.
QString setAside(const QString& path) {
    // Example: a file set aside at some second gets the suffix .unreadable- plus yyyyMMdd-HHmmss;
    // a second one in that same second gets -2 appended, then -3.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    // The main file must move, or the next open would meet the same damage; a journal that cannot
    // be renamed is deleted instead, so no journal of the old file stays beside the new one.
    if (!QFile::rename(path, aside))
        throw DatabaseError(QStringLiteral("%1 cannot be read and cannot be set aside").arg(path));
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString journal = path + QLatin1String(suffix);
        if (QFileInfo::exists(journal) && !QFile::rename(journal, aside + QLatin1String(suffix)))
            QFile::remove(journal);
    }
    return aside;
}

}  // namespace

DatabaseError::DatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}

// Open connections by absolute path (the connection names are unique per worker).
struct DatabaseWorker::Connections {
    // Read and written by openDatabase and closeAll, both on the worker thread.
    QHash<QString, QString> byPath;
};

DatabaseWorker::DatabaseWorker(const QString& databasesPath)
    : _databasesPath(databasesPath), _connections(std::make_unique<Connections>()) {
    // An empty path means the databases folder under the app's local data location.
    if (_databasesPath.isEmpty()) {
        _databasesPath = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                             .absoluteFilePath(QStringLiteral("databases"));
    }
    _thread = new QThread;
    _thread->setObjectName(QStringLiteral("sqlite"));
    // The context lives on the worker thread, so every functor queued onto it runs there;
    // deleteLater on finished disposes of it once the thread's loop stops.
    _context = new QObject;
    _context->moveToThread(_thread);
    QObject::connect(_thread, &QThread::finished, _context, &QObject::deleteLater);
    _thread->start();
}

DatabaseWorker::~DatabaseWorker() {
    // Blocking, because the connections must be closed on the thread that opened them before the
    // loop stops; this means the destructor must not run on the worker thread itself.
    QMetaObject::invokeMethod(_context, [this] { closeAll(); }, Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
    delete _thread;
}

void DatabaseWorker::post(std::function<void()> task) {
    // Queued onto the context, so tasks run one at a time on the worker thread, in the order
    // posted.
    QMetaObject::invokeMethod(_context, std::move(task), Qt::QueuedConnection);
}

void DatabaseWorker::closeAll() {
    for (const QString& name : std::as_const(_connections->byPath)) {
        {
            // false: looks the connection up without reopening it.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    _connections->byPath.clear();
}

QString DatabaseWorker::describe(const QString& what, const QSqlError& error) {
    const QString text = error.text().trimmed();
    // Example: with empty driver text, describe("statement failed", e) answers just "statement
    // failed"; with "disk I/O error" it answers "statement failed: disk I/O error".
    return text.isEmpty() ? what : what + QStringLiteral(": ") + text;
}

void DatabaseWorker::exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql)) throw DatabaseError(describe(QStringLiteral("statement failed"), query.lastError()));
}

QSqlDatabase DatabaseWorker::openDatabase(const QString& path, const OpenOptions& options) {
    Q_ASSERT(QThread::currentThread() == _thread);
    const QString absolute = QDir(_databasesPath).absoluteFilePath(path);
    // A path already open answers the same connection, so the check, set-aside and schema steps
    // run once per file per worker.
    if (const auto it = _connections->byPath.constFind(absolute); it != _connections->byPath.constEnd())
        return QSqlDatabase::database(*it, false);

    if (!QDir().mkpath(QFileInfo(absolute).absolutePath()))
        throw DatabaseError(QStringLiteral("cannot create the database folder of %1").arg(absolute));
    // Only an existing regular file is checked; a missing one is simply created by the open below.
    if (options.setAsideUnreadable && QFileInfo(absolute).isFile()) {
        if (const QString damage = damageOf(absolute); !damage.isEmpty()) {
            const QString aside = setAside(absolute);
            qWarning().noquote() << absolute + QStringLiteral(": the database could not be read (") + damage +
                                        QStringLiteral("); it was kept as ") + aside +
                                        QStringLiteral(" and a new one started");
        }
    }

    const QString name = QStringLiteral("db-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool opened = false;
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, name);
        db.setDatabaseName(absolute);
        try {
            if (!db.open()) throw DatabaseError(describe(QStringLiteral("cannot open ") + absolute, db.lastError()));
            // Schema work runs in one transaction: a failing onCreate or onUpgrade rolls back,
            // leaving user_version as it was, so the next open tries again.
            if (!db.transaction())
                throw DatabaseError(describe(QStringLiteral("cannot open ") + absolute, db.lastError()));
            try {
                const int stored = userVersion(db);
                // A stored version above options.version gets neither callback and is stamped
                // down: stored 3 with version 2 leaves user_version at 2.
                if (stored == 0) {
                    if (options.onCreate) options.onCreate(db);
                } else if (stored < options.version) {
                    if (options.onUpgrade) options.onUpgrade(db, stored, options.version);
                }
                if (stored != options.version)
                    exec(db, QStringLiteral("PRAGMA user_version = %1").arg(options.version));
                if (!db.commit())
                    throw DatabaseError(describe(QStringLiteral("cannot set up ") + absolute, db.lastError()));
            } catch (...) {
                db.rollback();
                throw;
            }
            opened = true;
        } catch (const DatabaseError& e) {
            // Errors become text so the connection can be closed and removed outside this block
            // before a DatabaseError is thrown again.
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!opened) db.close();
    }
    if (!opened) {
        QSqlDatabase::removeDatabase(name);
        throw DatabaseError(failure);
    }
    // Recorded only after a full set-up, so a failed open leaves no entry and the next call starts
    // over.
    _connections->byPath.insert(absolute, name);
    return QSqlDatabase::database(name, false);
}

void prepareDesktopDatabase() {
    if (!QSqlDatabase::isDriverAvailable(kDriver))
        throw DatabaseError(QStringLiteral("the SQLite driver is not available"));
    const QString name = QStringLiteral("sqlite-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, name);
        // An in-memory database touches no file, so this only proves the driver loads and SQLite
        // answers a query.
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            failure = DatabaseWorker::describe(QStringLiteral("SQLite does not open an in-memory database"), db.lastError());
        } else {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("SELECT sqlite_version()")) || !query.next())
                failure = DatabaseWorker::describe(QStringLiteral("SQLite does not answer"), query.lastError());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) throw DatabaseError(failure);
    // Installed only after the probe succeeds; any earlier worker is replaced.
    setDatabaseWorker(std::make_unique<DatabaseWorker>());
}

DatabaseWorker* databaseWorker() { return installedWorker().get(); }

void setDatabaseWorker(std::unique_ptr<DatabaseWorker> worker) {
    static bool dropAtExit = false;
    // The post routine is registered once, and only when an application object exists; a worker
    // installed before then gets it on a later call made after the application exists.
    if (!dropAtExit && QCoreApplication::instance()) {
        // Connections and the thread go before the application object does.
        qAddPostRoutine(dropInstalledWorker);
        dropAtExit = true;
    }
    // Assigning destroys any earlier worker, whose destructor closes its connections and waits for
    // its thread.
    installedWorker() = std::move(worker);
}
