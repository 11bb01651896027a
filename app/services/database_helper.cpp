#include "app/services/database_helper.h"

#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <limits>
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
const QString kSelectType = QStringLiteral(
    "SELECT id, titulo, descripcion, url_pelicula, url_imagen, generos, anio, vistas, type, status, created_at "
    "FROM movies WHERE type = ?");
enum Column { Id, Titulo, Descripcion, UrlPelicula, UrlImagen, Generos, Anio, Vistas, Type, Status, CreatedAt };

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

// The stored creation time: ISO-8601 with six fraction digits and the offset,
// as Timestamp::toIsoString writes it, built without temporaries.
QString createdAtText(const Timestamp& t) {
    constexpr qint64 perSecond = 1'000'000;
    constexpr qint64 perDay = 86'400;
    const qint64 wall = t.microsecondsSinceEpoch() + qint64(t.offsetSeconds()) * perSecond;
    const qint64 seconds = wall >= 0 ? wall / perSecond : -((-wall + perSecond - 1) / perSecond);
    const qint64 fraction = wall - seconds * perSecond;
    const qint64 days = seconds >= 0 ? seconds / perDay : -((-seconds + perDay - 1) / perDay);
    const qint64 secondOfDay = seconds - days * perDay;
    const QDate date = QDate::fromJulianDay(days + 2440588);  // 1970-01-01
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) return t.toIsoString();
    const int offset = t.offsetSeconds() < 0 ? -t.offsetSeconds() : t.offsetSeconds();
    char16_t buf[32];
    int n = 0;
    const auto digits = [&](qint64 value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) buf[n + i] = char16_t(u'0' + value % 10);
        n += width;
    };
    digits(date.year(), 4);
    buf[n++] = u'-';
    digits(date.month(), 2);
    buf[n++] = u'-';
    digits(date.day(), 2);
    buf[n++] = u'T';
    digits(secondOfDay / 3600, 2);
    buf[n++] = u':';
    digits(secondOfDay / 60 % 60, 2);
    buf[n++] = u':';
    digits(secondOfDay % 60, 2);
    buf[n++] = u'.';
    digits(fraction, 6);
    buf[n++] = t.offsetSeconds() < 0 ? u'-' : u'+';
    digits(offset / 3600, 2);
    buf[n++] = u':';
    digits(offset / 60 % 60, 2);
    return QString(reinterpret_cast<const QChar*>(buf), n);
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
    if (m.createdAt()) row.createdAt = createdAtText(*m.createdAt());
    return row;
}

std::optional<QString> textColumn(const QSqlQuery& query, int column) {
    const QVariant v = query.value(column);
    if (v.isNull()) return std::nullopt;
    return v.toString();
}

[[noreturn]] void unreadable(const QString& id, const QString& why) {
    throw DatabaseError(QStringLiteral("cached title %1 cannot be read: %2").arg(id, why));
}

// The common stored form, an array of plain texts such as ["Acción","Drama"]
// with no escapes and no spaces, read without the document classes. Anything
// else answers nothing and goes through the full JSON reader.
std::optional<QStringList> plainGenres(QStringView text) {
    if (text.size() < 2 || text.front() != u'[' || text.back() != u']') return std::nullopt;
    QStringList genres;
    qsizetype i = 1;
    const qsizetype end = text.size() - 1;
    if (i == end) return genres;
    while (true) {
        if (text[i] != u'"') return std::nullopt;
        const qsizetype start = ++i;
        while (i < end && text[i] != u'"') {
            if (text[i] == u'\\' || text[i].unicode() < 0x20) return std::nullopt;
            ++i;
        }
        if (i == end) return std::nullopt;
        genres.append(text.mid(start, i - start).toString());
        ++i;
        if (i == end) return genres;
        if (text[i] != u',') return std::nullopt;
        ++i;
    }
}

QStringList genresFrom(const QVariant& value, const QString& id) {
    if (value.isNull()) return {};
    const QString text = value.toString();
    if (auto plain = plainGenres(text)) return std::move(*plain);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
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

std::optional<qint64> integerColumn(const QSqlQuery& query, int column, const QString& id, const char* name) {
    const QVariant v = query.value(column);
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok) unreadable(id, QStringLiteral("its %1 is not a whole number").arg(QLatin1String(name)));
    return n;
}

MoviePtr fromRow(const QSqlQuery& query) {
    const std::optional<QString> id = textColumn(query, Id);
    if (!id) throw DatabaseError(QStringLiteral("a cached title has no id"));
    MovieFields f;
    f.id = id;
    f.titulo = textColumn(query, Titulo);
    f.descripcion = textColumn(query, Descripcion);
    f.iframeUrl = textColumn(query, UrlPelicula);
    f.imagenUrl = textColumn(query, UrlImagen);
    f.generos = genresFrom(query.value(Generos), *id);
    if (const auto anio = integerColumn(query, Anio, *id, "year")) {
        if (*anio < std::numeric_limits<int>::min() || *anio > std::numeric_limits<int>::max())
            unreadable(*id, QStringLiteral("its year is out of range"));
        f.anio = static_cast<int>(*anio);
    }
    f.vistas = integerColumn(query, Vistas, *id, "view count").value_or(0);
    f.type = textColumn(query, Type).value_or(QStringLiteral("movie"));
    f.status = textColumn(query, Status);
    if (const auto created = textColumn(query, CreatedAt)) f.createdAt = Timestamp::parse(*created);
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
    auto job = [&w, file = path(), type = std::move(type)] {
        QSqlDatabase db = QSqlDatabase::database(_initDB(w, file), false);
        QSqlQuery select = prepared(db, kSelectType);
        select.addBindValue(type);
        run(select);
        QList<MoviePtr> movies;
        while (select.next()) movies.append(fromRow(select));
        if (select.lastError().isValid())
            throw DatabaseError(DatabaseWorker::describe(QStringLiteral("cannot read the cache"), select.lastError()));
        return movies;
    };
    auto task = w.run(std::move(job));
    QList<MoviePtr> movies = co_await std::move(task);
    co_return movies;
}
