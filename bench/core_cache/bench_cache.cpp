// Writing 10,000 titles to the local cache and reading them back, against a
// bare prepared insert and select of the same rows in one transaction on the
// calling thread. The cache should cost at most about 1.3 times the bare form.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <vector>

#include "app/services/database_helper.h"
#include "app/services/database_worker.h"

namespace {

// Every benchmark writes or expects exactly this many rows, and the two read benchmarks skip with
// an error when a read gives back any other count.
constexpr int kTitles = 10000;

// These three point at objects on main's stack; main sets them before RunSpecifiedBenchmarks, so
// they are only valid while the benchmarks run.
QTemporaryDir* folder = nullptr;
DatabaseWorker* worker = nullptr;
DatabaseHelper* cache = nullptr;

// Each call builds a fresh list, so the cache and bare forms get identical values.
QList<MoviePtr> makeTitles() {
    QList<MoviePtr> titles;
    titles.reserve(kTitles);
    // The parse result is dereferenced unchecked, so this literal must always parse.
    const Timestamp base = *Timestamp::parse(QStringLiteral("2026-01-01T00:00:00.000001+00:00"));
    for (int i = 0; i < kTitles; ++i) {
        MovieFields f;
        // Ids run 100000 to 109999, all distinct, so no row replaces another under the (id, type)
        // key.
        f.id = QString::number(100000 + i);
        f.titulo = QStringLiteral("Título de prueba número %1").arg(i);
        f.imagenUrl = QStringLiteral("https://image.tmdb.org/t/p/w500/poster_%1.jpg").arg(i);
        f.descripcion = QStringLiteral("Una descripción de la película %1 con algo de texto para que pese como una "
                                       "sinopsis real del catálogo, con acentos y eñes.")
                            .arg(i);
        // i % 35 keeps years in 1990..2024; for example, i = 40 gives 1995.
        f.anio = 1990 + i % 35;
        f.vistas = i * 37;
        f.iframeUrl = QStringLiteral("https://player.example/embed/%1").arg(i);
        f.generos = QStringList{QStringLiteral("Acción"), QStringLiteral("Drama"), QStringLiteral("Suspenso")};
        f.type = QStringLiteral("movie");
        f.status = QStringLiteral("published");
        // Titles are 1,000,123 µs apart, so timestamps strictly increase and keep a non-zero
        // microsecond part; for example, i = 2 is base plus 2,000,246 µs.
        f.createdAt = Timestamp::fromMicroseconds(base.microsecondsSinceEpoch() + qint64(i) * 1'000'123);
        titles.append(Movie::create(std::move(f)));
    }
    return titles;
}

// QCoro::waitFor runs a local event loop until the task completes, keeping each iteration
// synchronous while the cache works on its own thread.
template <typename T>
T wait(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

void CacheWrite(benchmark::State& state) {
    // The titles are built once before the loop, so only cacheMovies is timed; each iteration
    // rewrites the same 10,000 rows.
    const QList<MoviePtr> titles = makeTitles();
    for (auto _ : state) wait(cache->cacheMovies(titles, QStringLiteral("movie")));
    state.SetItemsProcessed(state.iterations() * kTitles);
}

void CacheRead(benchmark::State& state) {
    // The cache is filled before the loop, outside the timing.
    wait(cache->cacheMovies(makeTitles(), QStringLiteral("movie")));
    QList<MoviePtr> read;
    for (auto _ : state) {
        // The previous answer is dropped outside the timing, as in BareRead.
        state.PauseTiming();
        read = {};
        state.ResumeTiming();
        read = wait(cache->getCachedMovies(QStringLiteral("movie")));
        if (read.size() != kTitles) state.SkipWithError("the cache did not give all titles back");
        benchmark::DoNotOptimize(read.data());
    }
    state.SetItemsProcessed(state.iterations() * kTitles);
}

// The bare form: the stored values made beforehand, one connection on this
// thread, the same statements.
struct BareRow {
    // Values are converted to QVariant up front so the bare loop only binds; there is no type
    // field because bareWrite binds the type itself.
    QVariant id, titulo, descripcion, urlPelicula, urlImagen, generos, anio, vistas, status, createdAt;
};

std::vector<BareRow> bareRows() {
    std::vector<BareRow> rows;
    for (const MoviePtr& m : makeTitles()) {
        // The accessors are dereferenced unchecked, which relies on makeTitles setting every
        // field; generos is the fixed JSON text of the three genres every title gets.
        rows.push_back({*m->id(), *m->titulo(), *m->descripcion(), *m->iframeUrl(), *m->imagenUrl(),
                        QStringLiteral("[\"Acción\",\"Drama\",\"Suspenso\"]"), *m->anio(), m->vistas(), *m->status(),
                        m->createdAt()->toIsoString()});
    }
    return rows;
}

QSqlDatabase bareDatabase() {
    const QString name = QStringLiteral("bare");
    // Reusing the named connection lets BareRead see the table BareWrite created; it must stay on
    // the thread that opened it.
    if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(folder->filePath(QStringLiteral("bare.db")));
    db.open();
    // The (id, type) primary key is what lets INSERT OR REPLACE overwrite an existing title.
    QSqlQuery(db).exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS movies (id TEXT, titulo TEXT, descripcion TEXT, url_pelicula TEXT, url_imagen TEXT, "
        "generos TEXT, anio INTEGER, vistas INTEGER, type TEXT, status TEXT, created_at TEXT, PRIMARY KEY (id, type))"));
    return db;
}

void bareWrite(QSqlDatabase& db, const std::vector<BareRow>& rows) {
    const QString type = QStringLiteral("movie");
    // One transaction for the delete and all inserts, so the 10,000 rows commit once instead of
    // once per statement.
    db.transaction();
    QSqlQuery remove(db);
    // Removing every row of the type first makes each iteration start from the same empty set.
    remove.prepare(QStringLiteral("DELETE FROM movies WHERE type = ?"));
    remove.addBindValue(type);
    remove.exec();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO movies (id, titulo, descripcion, url_pelicula, url_imagen, generos, anio, vistas, "
        "type, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const BareRow& r : rows) {
        // Bind indices follow the placeholder order, not BareRow's field order; index 8 is the
        // type.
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
        insert.exec();
    }
    // Both statements are finished before commit, so none is still active on the connection when
    // the transaction ends.
    insert.finish();
    remove.finish();
    db.commit();
}

void BareWrite(benchmark::State& state) {
    const std::vector<BareRow> rows = bareRows();
    QSqlDatabase db = bareDatabase();
    for (auto _ : state) bareWrite(db, rows);
    state.SetItemsProcessed(state.iterations() * kTitles);
}

void BareRead(benchmark::State& state) {
    QSqlDatabase db = bareDatabase();
    bareWrite(db, bareRows());
    std::vector<BareRow> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = {};
        state.ResumeTiming();
        db.transaction();
        QSqlQuery select(db);
        // Forward-only lets the driver skip keeping rows for backward navigation.
        select.setForwardOnly(true);
        select.prepare(QStringLiteral(
            "SELECT id, titulo, descripcion, url_pelicula, url_imagen, generos, anio, vistas, type, status, created_at "
            "FROM movies WHERE type = ?"));
        select.addBindValue(QStringLiteral("movie"));
        select.exec();
        while (select.next()) {
            // Column 8 (type) is skipped, so columns 9 and 10 fill status and createdAt.
            rows.push_back({select.value(0), select.value(1), select.value(2), select.value(3), select.value(4),
                            select.value(5), select.value(6), select.value(7), select.value(9), select.value(10)});
        }
        select.finish();
        db.commit();
        if (rows.size() != size_t(kTitles)) state.SkipWithError("the bare select did not give all rows back");
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kTitles);
}

}  // namespace

// Wall time: the cache works on its own thread.
BENCHMARK(CacheWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CacheRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareRead)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    folder = &dir;
    // Declared in this order, so the helper is destroyed before the worker it wraps, and both
    // before the temporary folder is removed.
    DatabaseWorker databaseWorker(dir.path());
    DatabaseHelper helper(databaseWorker);
    worker = &databaseWorker;
    cache = &helper;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // database() returns a temporary that dies at the end of the statement, so no handle is left
    // when removeDatabase drops the connection before the folder goes.
    QSqlDatabase::database(QStringLiteral("bare")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    return 0;
}
