#pragma once

// The desktop database layer: one background thread that owns every SQLite
// connection of the program and runs every statement, in the order the jobs
// were given. Callers on the UI thread await a job's result as a task; a job's
// exception reaches the caller as the task's exception.

#include <QFuture>
#include <QPromise>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <QCoro/QCoroFuture>
#include <qcoro/qcorotask.h>

class QObject;
class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class QThread;

// A failed database operation: the database could not be opened, a statement
// failed, or a row could not be read.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

class DatabaseWorker {
public:
    // How a database file is opened: its schema version (the SQLite user
    // version) and the steps that bring an older file to it.
    struct OpenOptions {
        int version = 1;
        // A new file (version 0).
        std::function<void(QSqlDatabase&)> onCreate;
        // A file of a lower version: (database, old version, new version).
        std::function<void(QSqlDatabase&, int, int)> onUpgrade;
        // A file that is not an SQLite database or fails SQLite's quick
        // check is renamed to "<file>.unreadable-<time>" (with its journal
        // files) and a new one created in its place; the rename is logged.
        // For files whose content can be fetched again, such as a cache.
        bool setAsideUnreadable = false;
    };

    // Starts the worker thread. `databasesPath` is the folder that relative
    // database names resolve against; empty: the application's data folder.
    explicit DatabaseWorker(const QString& databasesPath = {});
    ~DatabaseWorker();  // closes the connections on the worker, then stops it
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    QString databasesPath() const { return _databasesPath; }
    QThread* thread() const { return _thread; }

    // Runs `job` on the worker thread. The task completes on the awaiting
    // thread with the job's value, or throws what the job threw.
    template <typename Job>
    QCoro::Task<std::invoke_result_t<Job&>> run(Job job);

    // Worker thread only (inside a job). Opens the database at `path` (a
    // file name, or "name" under databasesPath()), creating its folder, and
    // brings it to `options.version` in one transaction: a new file runs
    // onCreate, an older one onUpgrade, a newer one is used as it is; the
    // stored version is then set to options.version (see setAsideUnreadable
    // for a damaged file). A path is opened once:
    // later calls answer the open connection. Throws DatabaseError.
    QSqlDatabase openDatabase(const QString& path, const OpenOptions& options);

    // Worker thread only: the SQLite error as one line, prefixed by `what`.
    static QString describe(const QString& what, const QSqlError& error);
    // Worker thread only: prepares and runs `sql`, throwing DatabaseError.
    static void exec(QSqlDatabase& db, const QString& sql);

private:
    void post(std::function<void()> task);
    void closeAll();

    QString _databasesPath;
    QThread* _thread = nullptr;
    QObject* _context = nullptr;  // lives on the worker thread; jobs are queued to it
    struct Connections;
    std::unique_ptr<Connections> _connections;  // touched on the worker thread only
};

// Start-up: proves that SQLite works by opening an in-memory database
// (":memory:") and closing it again, then installs a new DatabaseWorker as the
// one the database layer uses. Throws DatabaseError when SQLite is missing or
// does not open. The worker stops when the application object goes.
void prepareDesktopDatabase();

// The database layer's worker, null until prepareDesktopDatabase (or a test)
// installed one.
DatabaseWorker* databaseWorker();
// Replaces the installed worker (tests; null removes it).
void setDatabaseWorker(std::unique_ptr<DatabaseWorker> worker);

namespace databasedetail {

template <typename Value>
struct Outcome {
    QPromise<void> done;
    std::optional<Value> value;
    std::exception_ptr error;
};

// Waits for the job's outcome; takes nothing but a shared pointer, so that no
// temporary of the caller's expression lives in the coroutine.
template <typename T, typename Value>
QCoro::Task<T> awaitOutcome(std::shared_ptr<Outcome<Value>> outcome) {
    QFuture<void> finished = outcome->done.future();
    co_await finished;
    if (outcome->error) std::rethrow_exception(outcome->error);
    if (!outcome->value) throw DatabaseError(QStringLiteral("the database worker stopped before the operation ran"));
    if constexpr (!std::is_void_v<T>) co_return std::move(*outcome->value);
}

}  // namespace databasedetail

template <typename Job>
QCoro::Task<std::invoke_result_t<Job&>> DatabaseWorker::run(Job job) {
    using T = std::invoke_result_t<Job&>;
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    using Outcome = databasedetail::Outcome<Value>;
    // Finishes the promise when the job has run, and also when the worker
    // stops with the job still queued (the job is then dropped unrun).
    struct Completion {
        std::shared_ptr<Outcome> outcome;
        ~Completion() {
            if (outcome) outcome->done.finish();
        }
    };
    auto outcome = std::make_shared<Outcome>();
    outcome->done.start();
    auto completion = std::make_shared<Completion>();
    completion->outcome = outcome;
    auto shared = std::make_shared<Job>(std::move(job));
    post([completion, shared] {
        Outcome& o = *completion->outcome;
        try {
            if constexpr (std::is_void_v<T>) {
                (*shared)();
                o.value = true;
            } else {
                o.value.emplace((*shared)());
            }
        } catch (...) {
            o.error = std::current_exception();
        }
        o.done.finish();
    });
    return databasedetail::awaitOutcome<T>(std::move(outcome));
}
