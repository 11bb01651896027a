#include "app/services/database_helper.h"

#include "app/models/json_scanner.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <iterator>
#include <limits>
#include <atomic>
#include <mutex>
#include <sqlite3.h>
#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#define REELVANE_HAVE_DLADDR 1
#endif
#include <vector>

namespace {

const QString kCreateTable = QStringLiteral(
    "CREATE TABLE movies ("
    "id TEXT, titulo TEXT, descripcion TEXT, url_pelicula TEXT, url_imagen TEXT, generos TEXT, "
    "anio INTEGER, vistas INTEGER, type TEXT, status TEXT, created_at TEXT, "
    "PRIMARY KEY (id, type))");
const QString kDeleteType = QStringLiteral("DELETE FROM movies WHERE type = ?");
const QString kInsert = QStringLiteral(
    "INSERT OR REPLACE INTO movies (id, titulo, descripcion, url_pelicula, url_imagen, generos, anio, vistas, "
    "type, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
// The type column is not read back: `type = ?` on a TEXT column matches only
// that exact text, so every row's type is the one asked for.
constexpr const char* kSelectType =
    "SELECT id, titulo, descripcion, url_pelicula, url_imagen, generos, anio, vistas, status, created_at "
    "FROM movies WHERE type = ?";
enum Column { Id, Titulo, Descripcion, UrlPelicula, UrlImagen, Generos, Anio, Vistas, Status, CreatedAt };

void createDB(QSqlDatabase& db) { DatabaseWorker::exec(db, kCreateTable); }

void upgradeDB(QSqlDatabase& db, int oldVersion, int /*newVersion*/) {
    if (oldVersion < 2) {
        DatabaseWorker::exec(db, QStringLiteral("DROP TABLE IF EXISTS movies"));
        createDB(db);
    }
}

// One title as the values of its row, made on the caller's thread so that
// the worker never touches a shared title.
struct CacheRow {
    QVariant id, titulo, descripcion, urlPelicula, urlImagen, generos, anio, vistas, status, createdAt;
};

QVariant text(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }

// The genre list as a JSON array of texts (written by hand: the document
// classes cost more than the insert of the row itself).
QString genresJson(const QStringList& genres) {
    QString out;
    out.reserve(2 + genres.size() * 12);
    out += u'[';
    for (qsizetype i = 0; i < genres.size(); ++i) {
        if (i) out += u',';
        out += u'"';
        for (const QChar c : genres.at(i)) {
            const char16_t u = c.unicode();
            if (u == u'"' || u == u'\\') {
                out += u'\\';
                out += c;
            } else if (u < 0x20) {
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
        out += u'"';
    }
    out += u']';
    return out;
}

CacheRow toRow(const Movie& m) {
    CacheRow row;
    row.id = text(m.id());
    row.titulo = text(m.titulo());
    row.descripcion = text(m.descripcion());
    row.urlPelicula = text(m.iframeUrl());
    row.urlImagen = text(m.imagenUrl());
    if (m.generos()) row.generos = genresJson(*m.generos());
    if (m.anio()) row.anio = *m.anio();
    row.vistas = m.vistas();
    row.status = text(m.status());
    if (m.createdAt()) row.createdAt = m.createdAt()->toIsoString();
    return row;
}

[[noreturn]] void unreadable(const QString& id, const QString& why) {
    throw DatabaseError(QStringLiteral("cached title %1 cannot be read: %2").arg(id, why));
}

// A whole number stored as a float or a numeric text (as other writers may
// have stored it).
std::optional<qint64> wholeFromReal(double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18) return qint64(d);
    return std::nullopt;
}

std::optional<qint64> wholeFromText(QByteArrayView text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (ok) return n;
    return std::nullopt;
}

[[noreturn]] void notWhole(const QString& id, const char* name) {
    unreadable(id, QStringLiteral("its %1 is not a whole number").arg(QLatin1String(name)));
}

// The cache is read through SQLite's own interface on the connection Qt
// opened: the driver's row buffer would turn every value into a QVariant
// first, which costs about as much as building the titles.
sqlite3* handleOf(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("the cache connection is not an SQLite database"));
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection) throw DatabaseError(QStringLiteral("the cache connection is not open"));
    return connection;
}

QString sqliteError(const QString& what, sqlite3* connection) {
    return what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(connection));
}

class Statement {
public:
    Statement(sqlite3* connection, const char* sql) : _connection(connection) {
        if (sqlite3_prepare_v2(connection, sql, -1, &_statement, nullptr) != SQLITE_OK)
            throw DatabaseError(sqliteError(QStringLiteral("statement failed"), connection));
    }
    ~Statement() { sqlite3_finalize(_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        if (sqlite3_bind_text(_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            throw DatabaseError(sqliteError(QStringLiteral("statement failed"), _connection));
    }
    // True on a row, false at the end; a failed step throws.
    bool next(const QString& what) {
        const int rc = sqlite3_step(_statement);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw DatabaseError(sqliteError(what, _connection));
    }

    bool isNull(int column) const { return sqlite3_column_type(_statement, column) == SQLITE_NULL; }
    // The column as UTF-8 text (SQLite's text form for numbers); empty for NULL.
    QByteArrayView utf8(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
        if (!data) {
            if (sqlite3_errcode(_connection) == SQLITE_NOMEM) throw DatabaseError(QStringLiteral("out of memory"));
            return {};
        }
        return QByteArrayView(data, sqlite3_column_bytes(_statement, column));
    }
    // A whole number (also from a whole float or a numeric text, as other
    // writers may have stored it); NULL is none. `id` answers the row's id
    // for the failure, which names it.
    template <typename IdOf>
    std::optional<qint64> integer(int column, const IdOf& id, const char* name) const {
        std::optional<qint64> whole;
        switch (sqlite3_column_type(_statement, column)) {
        case SQLITE_NULL: return std::nullopt;
        case SQLITE_INTEGER: return sqlite3_column_int64(_statement, column);
        case SQLITE_FLOAT: whole = wholeFromReal(sqlite3_column_double(_statement, column)); break;
        default: whole = wholeFromText(utf8(column)); break;
        }
        if (!whole) notWhole(id(), name);
        return whole;
    }

private:
    sqlite3* _connection;
    sqlite3_stmt* _statement = nullptr;
};

// The stored form, a JSON array of texts, read straight from the stored
// bytes. Anything the scanner declines answers nothing and goes through
// QJsonDocument, which also tells what is wrong with it.
std::optional<QStringList> scannedGenres(QByteArrayView text) {
    json::Scanner in(text);
    QStringList genres;
    const auto take = [&genres](json::RowValue&& item) {
        if (!item.isText()) return false;
        genres.append(item.text());
        return true;
    };
    if (!in.scalarList(take) || !in.finish()) return std::nullopt;
    return genres;
}

QStringList genresFrom(QByteArrayView text, const QString& id) {
    if (auto scanned = scannedGenres(text)) return std::move(*scanned);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        unreadable(id, QStringLiteral("its genres are not a JSON array"));
    QStringList genres;
    const QJsonArray array = doc.array();
    genres.reserve(array.size());
    for (const QJsonValue& g : array) {
        if (!g.isString()) unreadable(id, QStringLiteral("its genres are not all texts"));
        genres.append(g.toString());
    }
    return genres;
}

// Stored times are short ASCII texts: parsed from a stack copy, not a string.
std::optional<Timestamp> timestampFrom(QByteArrayView text) {
    char16_t wide[64];
    if (text.size() > qsizetype(std::size(wide))) return Timestamp::parse(QString::fromUtf8(text.data(), text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) return Timestamp::parse(QString::fromUtf8(text.data(), text.size()));
        wide[i] = char16_t(c);
    }
    return Timestamp::parse(QStringView(wide, text.size()));
}

// The rows of one read as the worker hands them over: every text value back
// to back in one buffer, the numbers already checked. The titles are built
// from it on the caller's thread so that they live in that thread's heap:
// built on the worker, dropping the lists handed the worker's heap back to the
// system and the next read faulted it in again, which cost more than the
// whole select.
enum TextColumn { TId, TTitulo, TDescripcion, TUrlPelicula, TUrlImagen, TGeneros, TStatus, TCreatedAt, TextColumns };
constexpr int kTextColumn[TextColumns] = {Id, Titulo, Descripcion, UrlPelicula, UrlImagen, Generos, Status, CreatedAt};

struct StoredRows {
    struct Row {
        qsizetype offset[TextColumns];
        int length[TextColumns];  // -1: NULL
        std::optional<int> anio;
        qint64 vistas = 0;
    };
    QByteArray text;
    std::vector<Row> rows;

    std::optional<QString> string(const Row& row, TextColumn column) const {
        if (row.length[column] < 0) return std::nullopt;
        return QString::fromUtf8(text.constData() + row.offset[column], row.length[column]);
    }
    std::optional<QByteArrayView> bytes(const Row& row, TextColumn column) const {
        if (row.length[column] < 0) return std::nullopt;
        return QByteArrayView(text.constData() + row.offset[column], row.length[column]);
    }
};

// The same select through Qt's driver, for a driver that carries its own
// SQLite: its handle then belongs to another copy of the library, which the
// direct path must never call into.
class DriverRows {
public:
    DriverRows(const QSqlDatabase& db, const QString& type) : _query(db) {
        _query.setForwardOnly(true);
        if (!_query.prepare(QString::fromLatin1(kSelectType)))
            throw DatabaseError(DatabaseWorker::describe(QStringLiteral("statement failed"), _query.lastError()));
        _query.addBindValue(type);
        if (!_query.exec())
            throw DatabaseError(DatabaseWorker::describe(QStringLiteral("statement failed"), _query.lastError()));
    }
    bool next(const QString& what) {
        if (_query.next()) return true;
        if (_query.lastError().isValid()) throw DatabaseError(DatabaseWorker::describe(what, _query.lastError()));
        return false;
    }
    bool isNull(int column) const { return _query.isNull(column); }
    // Valid until the next call.
    QByteArrayView utf8(int column) const {
        _text = _query.value(column).toString().toUtf8();
        return _text;
    }
    template <typename IdOf>
    std::optional<qint64> integer(int column, const IdOf& id, const char* name) const {
        const QVariant value = _query.value(column);
        if (value.isNull()) return std::nullopt;
        std::optional<qint64> whole;
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: return value.toLongLong();
        case QMetaType::Double: whole = wholeFromReal(value.toDouble()); break;
        default: whole = wholeFromText(value.toString().toUtf8()); break;
        }
        if (!whole) notWhole(id(), name);
        return whole;
    }

private:
    QSqlQuery _query;
    mutable QByteArray _text;
};

std::atomic<bool> g_directReadsAllowed{true};

// Whether reads may go straight through the linked SQLite: decided once per
// process, on the first read (the libraries loaded do not change).
bool directReads(const QSqlDatabase& db) {
    if (!g_directReadsAllowed) return false;
    static std::once_flag once;
    static bool shared = false;
    std::call_once(once, [&db] {
        QString why;
        shared = DatabaseHelper::sharesDriverSqlite(db, &why);
        if (!shared) qDebug().noquote() << QStringLiteral("Cache: rows are read through the SQL driver: ") + why;
    });
    return shared;
}

template <typename Rows>
void readRow(const Rows& select, StoredRows& out) {
    StoredRows::Row row;
    for (int c = 0; c < TextColumns; ++c) {
        if (select.isNull(kTextColumn[c])) {
            row.offset[c] = 0;
            row.length[c] = -1;
            continue;
        }
        const QByteArrayView value = select.utf8(kTextColumn[c]);
        row.offset[c] = out.text.size();
        row.length[c] = int(value.size());
        out.text.append(value);
    }
    if (row.length[TId] < 0) throw DatabaseError(QStringLiteral("a cached title has no id"));
    const auto id = [&] { return *out.string(row, TId); };
    if (const auto anio = select.integer(Anio, id, "year")) {
        if (*anio < std::numeric_limits<int>::min() || *anio > std::numeric_limits<int>::max())
            unreadable(id(), QStringLiteral("its year is out of range"));
        row.anio = static_cast<int>(*anio);
    }
    row.vistas = select.integer(Vistas, id, "view count").value_or(0);
    out.rows.push_back(row);
}

MoviePtr fromRow(const StoredRows& stored, const StoredRows::Row& row, const QString& type) {
    MovieFields f;
    f.id = stored.string(row, TId);
    if (const auto genres = stored.bytes(row, TGeneros)) f.generos = genresFrom(*genres, *f.id);
    else f.generos = QStringList();
    f.anio = row.anio;
    f.vistas = row.vistas;
    f.titulo = stored.string(row, TTitulo);
    f.descripcion = stored.string(row, TDescripcion);
    f.iframeUrl = stored.string(row, TUrlPelicula);
    f.imagenUrl = stored.string(row, TUrlImagen);
    f.type = type;
    f.status = stored.string(row, TStatus);
    if (const auto created = stored.bytes(row, TCreatedAt)) f.createdAt = timestampFrom(*created);
    return Movie::create(std::move(f));
}

QSqlQuery prepared(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) throw DatabaseError(DatabaseWorker::describe(QStringLiteral("statement failed"), query.lastError()));
    return query;
}

void run(QSqlQuery& query) {
    if (!query.exec()) throw DatabaseError(DatabaseWorker::describe(QStringLiteral("statement failed"), query.lastError()));
}

}  // namespace

const QString DatabaseHelper::fileName = QStringLiteral("quorrel_cache.db");

bool DatabaseHelper::sharesDriverSqlite(const QSqlDatabase& db, QString* why) {
    const auto no = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
        !*static_cast<sqlite3* const*>(handle.constData()))
        return no(QStringLiteral("the connection has no SQLite handle"));

    // The same release on both sides.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT sqlite_version(), sqlite_source_id()")) || !query.next())
        return no(DatabaseWorker::describe(QStringLiteral("the driver's SQLite version cannot be read"), query.lastError()));
    const QString driverVersion = query.value(0).toString();
    const QString driverSource = query.value(1).toString();
    query.finish();
    if (driverVersion != QLatin1String(sqlite3_libversion()) || driverSource != QLatin1String(sqlite3_sourceid()))
        return no(QStringLiteral("the driver runs SQLite %1, this module links %2")
                      .arg(driverVersion, QLatin1String(sqlite3_libversion())));

#ifdef REELVANE_HAVE_DLADDR
    // And the same loaded copy: the SQLite the driver's library resolves is
    // the one this module calls. A driver built with its own copy resolves
    // none or another.
    Dl_info ours{};
    if (!dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &ours) || !ours.dli_fbase)
        return no(QStringLiteral("the linked SQLite library cannot be located"));
    Dl_info driver{};
    const void* driverCode = *reinterpret_cast<void* const*>(db.driver());  // its virtual table
    if (!dladdr(driverCode, &driver) || !driver.dli_fname)
        return no(QStringLiteral("the SQL driver's library cannot be located"));
    void* library = dlopen(driver.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return no(QStringLiteral("the SQL driver's library cannot be located"));
    void* theirs = dlsym(library, "sqlite3_libversion");
    Dl_info theirInfo{};
    const bool same = theirs && dladdr(theirs, &theirInfo) && theirInfo.dli_fbase == ours.dli_fbase;
    dlclose(library);
    if (!same) return no(QStringLiteral("the SQL driver carries its own SQLite library"));
#endif
    return true;
}

void DatabaseHelper::setDirectReadsAllowed(bool allowed) { g_directReadsAllowed = allowed; }

DatabaseHelper& DatabaseHelper::instance() {
    static DatabaseHelper helper;
    return helper;
}

DatabaseHelper::DatabaseHelper(DatabaseWorker& worker, const QString& databasesPath)
    : _worker(&worker), _databasesPath(databasesPath) {}

DatabaseWorker& DatabaseHelper::worker() const {
    DatabaseWorker* w = _worker ? _worker : databaseWorker();
    if (!w) throw DatabaseError(QStringLiteral("the database layer has not been prepared"));
    return *w;
}

QString DatabaseHelper::path() const {
    QString folder = _databasesPath;
    if (folder.isEmpty()) {
        DatabaseWorker* w = _worker ? _worker : databaseWorker();
        if (w) folder = w->databasesPath();
    }
    return QDir(folder).absoluteFilePath(fileName);
}

QString DatabaseHelper::_initDB(DatabaseWorker& w, const QString& file) {
    DatabaseWorker::OpenOptions options;
    options.version = schemaVersion;
    options.onCreate = createDB;
    options.onUpgrade = upgradeDB;
    // The cache is fetched again from the backend: a damaged file is replaced.
    options.setAsideUnreadable = true;
    return w.openDatabase(file, options).connectionName();
}

QCoro::Task<QString> DatabaseHelper::database() {
    // The job and its task are locals: GCC 12 destroys temporaries of a
    // co_await expression twice when the awaited task throws.
    DatabaseWorker& w = worker();
    auto job = [&w, file = path()] { return _initDB(w, file); };
    auto task = w.run(std::move(job));
    QString name = co_await std::move(task);
    co_return name;
}

QCoro::Task<void> DatabaseHelper::cacheMovies(QList<MoviePtr> movies, QString type) {
    std::vector<CacheRow> rows;
    rows.reserve(movies.size());
    for (const MoviePtr& m : movies) {
        if (m && m->id()) rows.push_back(toRow(*m));
    }
    DatabaseWorker& w = worker();
    auto job = [&w, file = path(), rows = std::move(rows), type = std::move(type)] {
        QSqlDatabase db = QSqlDatabase::database(_initDB(w, file), false);
        if (!db.transaction())
            throw DatabaseError(DatabaseWorker::describe(QStringLiteral("cannot start the cache write"), db.lastError()));
        try {
            QSqlQuery remove = prepared(db, kDeleteType);
            remove.addBindValue(type);
            run(remove);
            QSqlQuery insert = prepared(db, kInsert);
            for (const CacheRow& r : rows) {
                insert.bindValue(0, r.id);
                insert.bindValue(1, r.titulo);
                insert.bindValue(2, r.descripcion);
                insert.bindValue(3, r.urlPelicula);
                insert.bindValue(4, r.urlImagen);
                insert.bindValue(5, r.generos);
                insert.bindValue(6, r.anio);
                insert.bindValue(7, r.vistas);
                insert.bindValue(8, type);
                insert.bindValue(9, r.status);
                insert.bindValue(10, r.createdAt);
                run(insert);
            }
            insert.finish();
            remove.finish();
            if (!db.commit())
                throw DatabaseError(DatabaseWorker::describe(QStringLiteral("cannot commit the cache write"), db.lastError()));
        } catch (...) {
            db.rollback();
            throw;
        }
    };
    auto task = w.run(std::move(job));
    co_await std::move(task);
}

QCoro::Task<QList<MoviePtr>> DatabaseHelper::getCachedMovies(QString type) {
    DatabaseWorker& w = worker();
    auto job = [&w, file = path(), type] {
        const QSqlDatabase db = QSqlDatabase::database(_initDB(w, file), false);
        StoredRows stored;
        const QString what = QStringLiteral("cannot read the cache");
        if (directReads(db)) {
            Statement select(handleOf(db), kSelectType);
            select.bind(1, type);
            while (select.next(what)) readRow(select, stored);
        } else {
            DriverRows select(db, type);
            while (select.next(what)) readRow(select, stored);
        }
        return stored;
    };
    auto task = w.run(std::move(job));
    const StoredRows stored = co_await std::move(task);
    QList<MoviePtr> movies;
    movies.reserve(qsizetype(stored.rows.size()));
    for (const StoredRows::Row& row : stored.rows) movies.append(fromRow(stored, row, type));
    co_return movies;
}
