#pragma once

#include <QList>
#include <QString>

class QSqlDatabase;

#include <qcoro/qcorotask.h>

#include "app/models/movie.h"
#include "app/services/database_worker.h"

// The local cache of the catalogue lists: one SQLite table `movies` with one
// row per title and list type, so that the catalogue store can show the lists
// when the backend cannot be reached. Every statement runs on the database
// worker; every operation completes later and passes its failure on as a
// DatabaseError (nothing is caught here).
class DatabaseHelper {
public:
    static constexpr int schemaVersion = 2;
    static const QString fileName;  // "quorrel_cache.db"

    // The single instance: the database layer's installed worker and its
    // databases folder. Its operations fail while no worker is installed.
    static DatabaseHelper& instance();

    // A cache on `worker` (which must outlive it) whose file lies in
    // `databasesPath`, or in the worker's databases folder when empty.
    explicit DatabaseHelper(DatabaseWorker& worker, const QString& databasesPath = {});
    DatabaseHelper(const DatabaseHelper&) = delete;
    DatabaseHelper& operator=(const DatabaseHelper&) = delete;

    // The database file's path.
    QString path() const;

    // Opens the database on first use (creating or upgrading its schema) and
    // keeps it open for the life of the worker. Answers the name of its
    // connection, valid on the worker thread.
    QCoro::Task<QString> database();

    // Replaces the cached titles of `type` by `movies` in one transaction
    // (an empty list removes them all); completes once committed. Titles
    // without an id cannot be keyed and are left out.
    QCoro::Task<void> cacheMovies(QList<MoviePtr> movies, QString type);

    // All cached titles of `type`, in no particular order. A row that cannot
    // be read (genres that are not a JSON array of texts, no id, a year or
    // view count that is not a whole number) fails it. The select runs on the
    // worker; the titles are made from its rows on the calling thread.
    QCoro::Task<QList<MoviePtr>> getCachedMovies(QString type);

    // Whether the connection's SQLite handle belongs to the very library this
    // module links (same release, same loaded copy). Only then are the cached
    // rows read through that library directly; otherwise through the SQL
    // driver (a Qt build that carries its own SQLite). Worker thread.
    static bool sharesDriverSqlite(const QSqlDatabase& db, QString* why = nullptr);
    // False: every read goes through the SQL driver (tests of that path).
    static void setDirectReadsAllowed(bool allowed);

private:
    DatabaseHelper() = default;  // the instance: resolves the installed worker per call
    DatabaseWorker& worker() const;
    // Worker thread: opens the file at `path` once; answers its connection.
    static QString _initDB(DatabaseWorker& worker, const QString& path);

    DatabaseWorker* _worker = nullptr;
    QString _databasesPath;
};
