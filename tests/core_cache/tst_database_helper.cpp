// The local cache of the catalogue lists, on real SQLite files in temp dirs.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSqlDatabase>
#include <QTest>

#include "app/services/database_helper.h"
#include "await_outcome.h"
#include "raw_sqlite.h"
#include "tests/support/test_main.h"

using cachetest::await;
using cachetest::RawSqlite;

Q_DECLARE_METATYPE(MoviePtr)

namespace {

// A cache in a fresh folder; restart() is a new process on the same folder.
struct Cache {
    QTemporaryDir dir;
    std::unique_ptr<DatabaseWorker> worker;
    std::unique_ptr<DatabaseHelper> helper;

    Cache() { restart(); }
    void restart() {
        helper.reset();
        worker = std::make_unique<DatabaseWorker>(dir.path());
        helper = std::make_unique<DatabaseHelper>(*worker);
    }
    QString file() const { return helper->path(); }

    bool write(const QList<MoviePtr>& movies, const QString& type) {
        const auto out = await(helper->cacheMovies(movies, type));
        if (!out.ok()) qWarning("cacheMovies failed: %s", qPrintable(out.error));
        return out.ok();
    }
    QList<MoviePtr> read(const QString& type) {
        auto out = await(helper->getCachedMovies(type));
        if (!out.ok()) qWarning("getCachedMovies failed: %s", qPrintable(out.error));
        return out.value.value_or(QList<MoviePtr>{});
    }
};

MoviePtr title(const QString& id, const QString& titulo = {}) {
    return Movie::create({.id = id, .titulo = titulo.isEmpty() ? QStringLiteral("Título ") + id : titulo,
                          .type = QStringLiteral("movie")});
}

QList<MoviePtr> titles(const QStringList& ids) {
    QList<MoviePtr> out;
    for (const QString& id : ids) out.append(title(id));
    return out;
}

QStringList sortedIds(const QList<MoviePtr>& movies) {
    QStringList ids;
    for (const MoviePtr& m : movies) ids.append(m->id().value_or(QStringLiteral("<none>")));
    ids.sort();
    return ids;
}

Timestamp stamp(const char* iso) { return *Timestamp::parse(QString::fromLatin1(iso)); }

const QString kCurrentTable = QStringLiteral(
    "CREATE TABLE movies (id TEXT, titulo TEXT, descripcion TEXT, url_pelicula TEXT, url_imagen TEXT, "
    "generos TEXT, anio INTEGER, vistas INTEGER, type TEXT, status TEXT, created_at TEXT, PRIMARY KEY (id, type))");

}  // namespace

class TstDatabaseHelper : public QObject {
    Q_OBJECT

private slots:
    void replacesOneTypeAtATime();
    void sameTitlesUnderTwoTypes();
    void fieldsRoundTrip_data();
    void fieldsRoundTrip();
    void storedForm();
    void createdAtStoredAsIsoText_data();
    void createdAtStoredAsIsoText();
    void storedFormsOfOtherWriters_data();
    void storedFormsOfOtherWriters();
    void keptAcrossRestarts();
    void versionHandling_data();
    void versionHandling();
    void unreadableRowFailsTheRead_data();
    void unreadableRowFailsTheRead();
    void failedBatchChangesNothing();
    void unopenableDatabaseFails_data();
    void unopenableDatabaseFails();
    void damagedFileIsSetAsideAndRebuilt_data();
    void damagedFileIsSetAsideAndRebuilt();
    void operationsRunInOrder();
    void driverSharesTheLinkedSqliteHere();
};

void TstDatabaseHelper::replacesOneTypeAtATime() {
    Cache cache;
    QVERIFY(cache.write(titles({"1", "2", "3"}), QStringLiteral("movie")));
    QVERIFY(cache.write(titles({"s1", "s2"}), QStringLiteral("series")));
    QCOMPARE(sortedIds(cache.read(QStringLiteral("movie"))), QStringList({"1", "2", "3"}));

    QVERIFY(cache.write(titles({"2", "4"}), QStringLiteral("movie")));
    QCOMPARE(sortedIds(cache.read(QStringLiteral("movie"))), QStringList({"2", "4"}));
    QCOMPARE(sortedIds(cache.read(QStringLiteral("series"))), QStringList({"s1", "s2"}));

    // An empty list removes every row of that type, and only of that type.
    QVERIFY(cache.write({}, QStringLiteral("movie")));
    QCOMPARE(cache.read(QStringLiteral("movie")).size(), 0);
    QCOMPARE(sortedIds(cache.read(QStringLiteral("series"))), QStringList({"s1", "s2"}));

    // A list that names a title twice keeps one row of it.
    QVERIFY(cache.write({title("7", "first"), title("7", "second")}, QStringLiteral("movie")));
    const auto twice = cache.read(QStringLiteral("movie"));
    QCOMPARE(twice.size(), 1);
    QCOMPARE(twice.first()->titulo(), std::optional<QString>(QStringLiteral("second")));
}

void TstDatabaseHelper::sameTitlesUnderTwoTypes() {
    Cache cache;
    const QList<MoviePtr> movies = titles({"10", "11", "12"});
    QVERIFY(cache.write(movies, QStringLiteral("movie")));
    QVERIFY(cache.write(movies, QStringLiteral("premium_movie")));

    const auto plain = cache.read(QStringLiteral("movie"));
    const auto premium = cache.read(QStringLiteral("premium_movie"));
    QCOMPARE(sortedIds(plain), QStringList({"10", "11", "12"}));
    QCOMPARE(sortedIds(premium), QStringList({"10", "11", "12"}));
    // The type read back is the one the list was cached under.
    for (const MoviePtr& m : plain) QCOMPARE(m->type(), std::optional<QString>(QStringLiteral("movie")));
    for (const MoviePtr& m : premium) QCOMPARE(m->type(), std::optional<QString>(QStringLiteral("premium_movie")));
    // Titles come back as new objects, never as the cached ones.
    QVERIFY(premium.first() != movies.first() && premium.first() != movies.at(1) && premium.first() != movies.at(2));
    QCOMPARE(cache.read(QStringLiteral("series")).size(), 0);
}

void TstDatabaseHelper::fieldsRoundTrip_data() {
    QTest::addColumn<MoviePtr>("written");
    QTest::addColumn<MoviePtr>("expected");

    Episode episode;
    episode.number = 1;
    episode.title = QStringLiteral("Piloto");
    const MovieFields full{.id = QStringLiteral("42"),
                           .titulo = QStringLiteral("El Niño: acción"),
                           .imagenUrl = QStringLiteral("https://image.tmdb.org/t/p/w500/a.jpg"),
                           .descripcion = QStringLiteral("Línea 1\nLínea 2 \"citada\""),
                           .anio = 2024,
                           .vistas = 3'000'000'000LL,
                           .iframeUrl = QStringLiteral("https://player.example/e/42"),
                           .generos = QStringList{QStringLiteral("Acción"), QStringLiteral("Drama")},
                           .episodes = {episode},
                           .type = QStringLiteral("series"),
                           .slug = QStringLiteral("el-nino"),
                           .status = QStringLiteral("En emisión"),
                           .createdAt = stamp("2026-08-21T10:15:30.123456+00:00")};
    MovieFields back = full;
    back.episodes = {};
    back.slug = std::nullopt;
    back.type = QStringLiteral("movie");  // the list's type, not the title's
    QTest::newRow("every field") << Movie::create(full) << Movie::create(back);

    QTest::newRow("nothing but an id")
        << Movie::create({.id = QStringLiteral("7")})
        << Movie::create({.id = QStringLiteral("7"), .generos = QStringList{}, .type = QStringLiteral("movie")});

    MovieFields offset = back;
    offset.createdAt = stamp("2026-01-02T03:04:05.000001+05:30");
    offset.generos = QStringList{};
    QTest::newRow("time in another offset, empty genre list") << Movie::create(offset) << Movie::create(offset);

    MovieFields hostile = back;
    hostile.id = QStringLiteral("x'); DROP TABLE movies; --");
    hostile.titulo = QStringLiteral("'; DELETE FROM movies WHERE '1'='1");
    hostile.generos = QStringList{QStringLiteral("a\",\"b"), QStringLiteral("]"), QString(),
                                  QStringLiteral("back\\slash\nline\ttab\u0001")};
    hostile.anio = std::nullopt;
    hostile.vistas = 0;
    QTest::newRow("values that look like SQL or JSON") << Movie::create(hostile) << Movie::create(hostile);
}

void TstDatabaseHelper::fieldsRoundTrip() {
    QFETCH(MoviePtr, written);
    QFETCH(MoviePtr, expected);
    Cache cache;
    QVERIFY(cache.write({written, title("other")}, QStringLiteral("movie")));
    const auto read = cache.read(QStringLiteral("movie"));
    QCOMPARE(read.size(), 2);
    const auto it = std::find_if(read.begin(), read.end(), [&](const MoviePtr& m) { return m->id() == written->id(); });
    QVERIFY(it != read.end());
    const Movie& got = **it;
    const MovieFields& want = expected->fields();
    QCOMPARE(got.id(), want.id);
    QCOMPARE(got.titulo(), want.titulo);
    QCOMPARE(got.imagenUrl(), want.imagenUrl);
    QCOMPARE(got.descripcion(), want.descripcion);
    QCOMPARE(got.anio(), want.anio);
    QCOMPARE(got.vistas(), want.vistas);
    QCOMPARE(got.iframeUrl(), want.iframeUrl);
    QCOMPARE(got.generos(), want.generos);
    QCOMPARE(got.episodes().size(), 0);
    QCOMPARE(got.type(), want.type);
    QCOMPARE(got.slug(), want.slug);
    QCOMPARE(got.status(), want.status);
    QCOMPARE(got.createdAt().has_value(), want.createdAt.has_value());
    if (want.createdAt) {
        QCOMPARE(got.createdAt()->microsecondsSinceEpoch(), want.createdAt->microsecondsSinceEpoch());
        QCOMPARE(got.createdAt()->toIsoString(), want.createdAt->toIsoString());
    }
}

void TstDatabaseHelper::storedForm() {
    Cache cache;
    QVERIFY(cache.write({Movie::create({.id = QStringLiteral("1"),
                                        .anio = 1999,
                                        .generos = QStringList{QStringLiteral("Acción"), QStringLiteral("Drama")},
                                        .createdAt = stamp("2026-08-21T10:15:30.123456Z")}),
                         Movie::create({.id = QStringLiteral("2")})},
                        QStringLiteral("anime")));
    RawSqlite raw(cache.file());
    QVERIFY(raw.isOpen());
    QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 2);

    const auto columns = raw.rows(QStringLiteral("PRAGMA table_info(movies)"));
    QStringList names, types, keys;
    for (const QVariantList& c : columns) {
        names.append(c.at(1).toString());
        types.append(c.at(2).toString());
        keys.append(c.at(5).toString());
    }
    QCOMPARE(names, QStringList({"id", "titulo", "descripcion", "url_pelicula", "url_imagen", "generos", "anio", "vistas",
                                 "type", "status", "created_at"}));
    QCOMPARE(types, QStringList({"TEXT", "TEXT", "TEXT", "TEXT", "TEXT", "TEXT", "INTEGER", "INTEGER", "TEXT", "TEXT",
                                 "TEXT"}));
    QCOMPARE(keys, QStringList({"1", "0", "0", "0", "0", "0", "0", "0", "2", "0", "0"}));

    const auto rows = raw.rows(QStringLiteral(
        "SELECT id, generos, anio, vistas, type, created_at, typeof(anio), typeof(vistas) FROM movies ORDER BY id"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][1].toString(), QStringLiteral("[\"Acción\",\"Drama\"]"));
    QCOMPARE(rows[0][2].toInt(), 1999);
    QCOMPARE(rows[0][4].toString(), QStringLiteral("anime"));
    QCOMPARE(*Timestamp::parse(rows[0][5].toString()), stamp("2026-08-21T10:15:30.123456Z"));
    QCOMPARE(rows[0][6].toString(), QStringLiteral("integer"));
    QCOMPARE(rows[0][7].toString(), QStringLiteral("integer"));
    QVERIFY(rows[1][1].isNull());  // no genre list
    QVERIFY(rows[1][2].isNull());  // no year
    QCOMPARE(rows[1][3].toInt(), 0);
    QVERIFY(rows[1][5].isNull());  // no creation time
}

void TstDatabaseHelper::createdAtStoredAsIsoText_data() {
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<int>("offset");
    QTest::newRow("epoch") << qint64(0) << 0;
    QTest::newRow("microseconds, UTC") << qint64(1'787'307'330'123'456) << 0;
    QTest::newRow("east of UTC") << qint64(1'787'307'330'000'001) << 19800;
    QTest::newRow("west of UTC across midnight") << qint64(1'787'270'400'000'000) << -18000;
    QTest::newRow("before 1970") << qint64(-1'000'001) << 0;
    QTest::newRow("year 1") << qint64(-62'135'596'800'000'000) << 0;
    QTest::newRow("year 9999 end") << qint64(253'402'300'799'999'999) << 0;
}

void TstDatabaseHelper::createdAtStoredAsIsoText() {
    QFETCH(qint64, micros);
    QFETCH(int, offset);
    const Timestamp when = Timestamp::fromMicroseconds(micros, offset);
    Cache cache;
    QVERIFY(cache.write({Movie::create({.id = QStringLiteral("1"), .createdAt = when})}, QStringLiteral("movie")));
    {
        RawSqlite raw(cache.file());
        QCOMPARE(raw.scalar(QStringLiteral("SELECT created_at FROM movies")).toString(), when.toIsoString());
    }
    const auto read = cache.read(QStringLiteral("movie"));
    QCOMPARE(read.size(), 1);
    QVERIFY(read.first()->createdAt());
    QCOMPARE(read.first()->createdAt()->toIsoString(), when.toIsoString());
}

void TstDatabaseHelper::storedFormsOfOtherWriters_data() {
    QTest::addColumn<QString>("generos");
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QStringList>("genres");
    QTest::addColumn<QString>("time");  // empty: none
    QTest::newRow("spaced genres, backend time")
        << QStringLiteral("[ \"Acción\" , \"Drama\" ]") << QStringLiteral("2026-08-21 10:15:30+00")
        << QStringList{"Acción", "Drama"} << QStringLiteral("2026-08-21T10:15:30.000000+00:00");
    QTest::newRow("escaped genres, milliseconds")
        << QStringLiteral("[\"A\\u0041\",\"x\\\"y\"]") << QStringLiteral("2026-08-21T10:15:30.5Z")
        << QStringList{"AA", "x\"y"} << QStringLiteral("2026-08-21T10:15:30.500000+00:00");
    QTest::newRow("empty array, unreadable time") << QStringLiteral("[]") << QStringLiteral("ayer") << QStringList{}
                                                  << QString();
}

void TstDatabaseHelper::storedFormsOfOtherWriters() {
    QFETCH(QString, generos);
    QFETCH(QString, createdAt);
    QFETCH(QStringList, genres);
    QFETCH(QString, time);
    Cache cache;
    QVERIFY(cache.write(titles({"1"}), QStringLiteral("movie")));
    {
        RawSqlite raw(cache.file());
        QVERIFY(raw.exec(QStringLiteral("UPDATE movies SET generos = ?, created_at = ?"), {generos, createdAt}));
    }
    const auto read = cache.read(QStringLiteral("movie"));
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first()->generos(), std::optional<QStringList>(genres));
    QCOMPARE(read.first()->createdAt().has_value(), !time.isEmpty());
    if (!time.isEmpty()) QCOMPARE(read.first()->createdAt()->toIsoString(), time);
}

void TstDatabaseHelper::keptAcrossRestarts() {
    Cache cache;
    QVERIFY(cache.write(titles({"a", "b"}), QStringLiteral("series")));
    cache.restart();
    QCOMPARE(sortedIds(cache.read(QStringLiteral("series"))), QStringList({"a", "b"}));
}

void TstDatabaseHelper::versionHandling_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("table");  // the table the file holds
    QTest::addColumn<QStringList>("keptIds");

    // The first release's table: another layout, one row per id.
    const QString versionOne = QStringLiteral(
        "CREATE TABLE movies (id TEXT PRIMARY KEY, titulo TEXT, url_imagen TEXT, type TEXT)");
    QTest::newRow("version 1 is emptied and made anew") << 1 << versionOne << QStringList{};
    QTest::newRow("version 1 without the table") << 1 << QString() << QStringList{};
    QTest::newRow("version 2 is used as it is") << 2 << kCurrentTable << QStringList{"old"};
    QTest::newRow("a newer version is used as it is") << 3 << kCurrentTable << QStringList{"old"};
}

void TstDatabaseHelper::versionHandling() {
    QFETCH(int, version);
    QFETCH(QString, table);
    QFETCH(QStringList, keptIds);
    Cache cache;
    {
        RawSqlite raw(cache.file());
        QVERIFY(raw.isOpen());
        if (!table.isEmpty()) {
            QVERIFY2(raw.exec(table), qPrintable(raw.lastError()));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO movies (id, titulo, type) VALUES ('old', 'Vieja', 'movie')")));
        }
        QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
    }

    QCOMPARE(sortedIds(cache.read(QStringLiteral("movie"))), keptIds);
    QVERIFY(cache.write(titles({"new"}), QStringLiteral("series")));
    QCOMPARE(sortedIds(cache.read(QStringLiteral("series"))), QStringList({"new"}));

    RawSqlite raw(cache.file());
    QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 2);
    QCOMPARE(raw.rows(QStringLiteral("PRAGMA table_info(movies)")).size(), 11);
}

void TstDatabaseHelper::unreadableRowFailsTheRead_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("genres not JSON") << QStringLiteral("generos") << QVariant(QStringLiteral("Acción, Drama"));
    QTest::newRow("genres an object") << QStringLiteral("generos") << QVariant(QStringLiteral("{\"a\":1}"));
    QTest::newRow("genres a JSON text") << QStringLiteral("generos") << QVariant(QStringLiteral("\"Acción\""));
    QTest::newRow("genres not all texts") << QStringLiteral("generos") << QVariant(QStringLiteral("[\"Drama\",3]"));
    QTest::newRow("no id") << QStringLiteral("id") << QVariant();
    QTest::newRow("year not a number") << QStringLiteral("anio") << QVariant(QStringLiteral("dos mil"));
    QTest::newRow("view count a fraction") << QStringLiteral("vistas") << QVariant(2.5);
}

void TstDatabaseHelper::unreadableRowFailsTheRead() {
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    Cache cache;
    QVERIFY(cache.write(titles({"1", "2"}), QStringLiteral("movie")));
    QVERIFY(cache.write(titles({"3"}), QStringLiteral("series")));
    {
        RawSqlite raw(cache.file());
        QVERIFY2(raw.exec(QStringLiteral("UPDATE movies SET %1 = ? WHERE id = '2'").arg(column), {value}),
                 qPrintable(raw.lastError()));
    }
    const auto out = await(cache.helper->getCachedMovies(QStringLiteral("movie")));
    QVERIFY(out.finished);
    QVERIFY2(!out.error.isEmpty(), "an unreadable row must fail the read");
    QVERIFY(!out.value);
    // The other types are still readable.
    QCOMPARE(sortedIds(cache.read(QStringLiteral("series"))), QStringList({"3"}));
}

void TstDatabaseHelper::failedBatchChangesNothing() {
    Cache cache;
    QVERIFY(cache.write(titles({"1", "2"}), QStringLiteral("movie")));
    {
        RawSqlite raw(cache.file());
        QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON movies WHEN NEW.id = 'boom' "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }
    const auto out = await(cache.helper->cacheMovies(titles({"3", "boom", "4"}), QStringLiteral("movie")));
    QVERIFY(out.finished);
    QVERIFY2(out.error.contains(QStringLiteral("refused")), qPrintable(out.error));
    // The delete and the first insert were rolled back with the rest.
    QCOMPARE(sortedIds(cache.read(QStringLiteral("movie"))), QStringList({"1", "2"}));
    // The next batch goes through.
    QVERIFY(cache.write(titles({"5"}), QStringLiteral("movie")));
    QCOMPARE(sortedIds(cache.read(QStringLiteral("movie"))), QStringList({"5"}));
}

void TstDatabaseHelper::unopenableDatabaseFails_data() {
    QTest::addColumn<QString>("blocker");
    QTest::newRow("folder is a file") << QStringLiteral("folder");
    QTest::newRow("file is a folder") << QStringLiteral("directory");
}

void TstDatabaseHelper::unopenableDatabaseFails() {
    QFETCH(QString, blocker);
    QTemporaryDir dir;
    QString folder = dir.path();
    const QString file = QDir(folder).filePath(DatabaseHelper::fileName);
    if (blocker == QLatin1String("folder")) {
        QFile f(QDir(folder).filePath(QStringLiteral("blocked")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        folder = f.fileName();
    } else {
        QVERIFY(QDir().mkpath(file));
    }
    DatabaseWorker worker(dir.path());
    DatabaseHelper helper(worker, folder);

    const auto opened = await(helper.database());
    QVERIFY2(!opened.error.isEmpty(), "opening must fail");
    const auto written = await(helper.cacheMovies(titles({"1"}), QStringLiteral("movie")));
    QVERIFY2(!written.error.isEmpty(), "writing must fail");
    const auto read = await(helper.getCachedMovies(QStringLiteral("movie")));
    QVERIFY2(!read.error.isEmpty(), "reading must fail");
    QVERIFY(!read.value);
}

void TstDatabaseHelper::damagedFileIsSetAsideAndRebuilt_data() {
    QTest::addColumn<bool>("wasCache");  // a cache whose pages were overwritten, else other bytes
    QTest::newRow("not a database") << false;
    QTest::newRow("damaged pages") << true;
}

void TstDatabaseHelper::damagedFileIsSetAsideAndRebuilt() {
    QFETCH(bool, wasCache);
    Cache cache;
    QByteArray bytes(64 * 1024, 'x');
    if (wasCache) {
        QList<MoviePtr> many;
        for (int i = 0; i < 2000; ++i) many.append(title(QString::number(i), QString(200, QLatin1Char('t'))));
        QVERIFY(cache.write(many, QStringLiteral("movie")));
        cache.restart();
        QFile f(cache.file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
        QVERIFY(bytes.size() > 64 * 1024);
        bytes.replace(4096, 16 * 1024, QByteArray(16 * 1024, '\xA5'));  // past the header page
    }
    {
        QFile f(cache.file());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
        "quorrel_cache\\.db: the database could not be read \\(.+\\); it was kept as .*quorrel_cache\\.db\\.unreadable-")));
    QCOMPARE(sortedIds(cache.read(QStringLiteral("movie"))), QStringList());
    QVERIFY(cache.write(titles({"1"}), QStringLiteral("movie")));
    QCOMPARE(sortedIds(cache.read(QStringLiteral("movie"))), QStringList({"1"}));

    // The damaged bytes are kept beside, untouched.
    const QFileInfoList aside = QFileInfo(cache.file()).dir().entryInfoList(
        {DatabaseHelper::fileName + QStringLiteral(".unreadable-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(aside.first().filePath());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll() == bytes);
}

void TstDatabaseHelper::operationsRunInOrder() {
    Cache cache;
    // Neither is awaited before the next starts: the read sees the second write.
    auto first = cache.helper->cacheMovies(titles({"1", "2", "3"}), QStringLiteral("movie"));
    auto second = cache.helper->cacheMovies(titles({"4"}), QStringLiteral("movie"));
    auto read = cache.helper->getCachedMovies(QStringLiteral("movie"));
    QVERIFY(await(std::move(first)).ok());
    QVERIFY(await(std::move(second)).ok());
    const auto out = await(std::move(read));
    QVERIFY(out.ok());
    QCOMPARE(sortedIds(*out.value), QStringList({"4"}));
}

void TstDatabaseHelper::driverSharesTheLinkedSqliteHere() {
    // This platform's driver uses the system's shared SQLite, so the direct
    // path is taken; a driver with a copy of its own would answer false.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QString why;
        QVERIFY2(DatabaseHelper::sharesDriverSqlite(db, &why), qPrintable(why));
        db.close();
        // Not open: no handle to compare.
        QVERIFY(!DatabaseHelper::sharesDriverSqlite(db, &why));
        QVERIFY(!why.isEmpty());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
}

// Every case runs twice: reading through the linked SQLite, and through the
// SQL driver (the path taken when the driver carries its own SQLite). Both
// must give the same titles and the same failures.
REELVANE_TEST_PROGRAM(tst_database_helper) {
    QCoreApplication app(argc, argv);
    TstDatabaseHelper direct;
    int failures = QTest::qExec(&direct, argc, argv);
    DatabaseHelper::setDirectReadsAllowed(false);
    TstDatabaseHelper throughDriver;
    failures += QTest::qExec(&throughDriver, argc, argv);
    return failures;
}
#include "tst_database_helper.moc"
