// The catalogue store's derived rows on 10,000 titles: the carousel mix with
// recently added and trending, the Top 10 (worked out at every read), and
// recommendations for a handful of favourites.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <random>

#include "app/providers/movies_provider.h"

namespace {

// Split 6,000 / 2,500 / 1,500 among movies, series and anime in store().
constexpr int kTitles = 10000;

const QStringList kGenres{QStringLiteral("Acción"),  QStringLiteral("Comedia"),  QStringLiteral("Drama"),
                          QStringLiteral("Terror"),  QStringLiteral("Romance"),  QStringLiteral("Animación"),
                          QStringLiteral("Misterio"), QStringLiteral("Fantasía"), QStringLiteral("Western")};

// Both genres come from the index: i % 9 and (i / 3) % 9; for example, i = 4 gives Romance and
// Comedia, while i = 0 gives Acción twice.
MoviePtr makeTitle(int i, std::mt19937& random, const QDateTime& base) {
    MovieFields f;
    f.id = QString::number(100000 + i);
    f.titulo = QStringLiteral("Título %1").arg(i);
    f.vistas = std::uniform_int_distribution<int>(0, 5000)(random);
    f.anio = 1970 + std::uniform_int_distribution<int>(0, 55)(random);
    f.generos = QStringList{kGenres[i % kGenres.size()], kGenres[(i / 3) % kGenres.size()]};
    // Every tenth title has no creation time; the rest lie up to 2^24 seconds (about 194 days)
    // before base.
    if (i % 10 != 0) f.createdAt = Timestamp::fromDateTime(base.addSecs(-std::uniform_int_distribution<int>(0, 1 << 24)(random)));
    return Movie::create(std::move(f));
}

// 6,000 movies, 2,500 series and 1,500 anime (no views, no creation time).
MoviesProvider& store() {
    // Built once on first use and never deleted; the first benchmark pays the build before its
    // timed loop.
    static MoviesProvider* s = [] {
        auto* p = new MoviesProvider(nullptr, nullptr, MoviesProvider::StartFetch::No);
        // The fixed seed repeats views, years and offsets between runs, but creation times still
        // move with the current clock in base.
        std::mt19937 random(7);
        const QDateTime base = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < kTitles; ++i) {
            MoviePtr m = makeTitle(i, random, base);
            if (i < 6000) {
                m->setType(QStringLiteral("movie"));
                p->movieList << m;
            } else if (i < 8500) {
                m->setType(QStringLiteral("series"));
                p->seriesList << m;
            } else {
                // Anime are rebuilt from the fields with views zeroed and the creation time
                // cleared.
                MovieFields f = m->fields();
                f.vistas = 0;
                f.createdAt.reset();
                f.type = QStringLiteral("anime");
                p->animeList << Movie::create(std::move(f));
            }
        }
        return p;
    }();
    return *s;
}

void UpdateDynamicContent(benchmark::State& state) {
    MoviesProvider& s = store();
    for (auto _ : state) {
        s._updateDynamicContent();
        benchmark::DoNotOptimize(s.recentlyAdded.constData());
    }
}
BENCHMARK(UpdateDynamicContent)->Unit(benchmark::kMillisecond);

void Top10Global(benchmark::State& state) {
    MoviesProvider& s = store();
    for (auto _ : state) {
        auto top = s.top10Global();
        benchmark::DoNotOptimize(top.constData());
    }
}
BENCHMARK(Top10Global)->Unit(benchmark::kMillisecond);

void GetRecommendations(benchmark::State& state) {
    MoviesProvider& s = store();
    // The first 20 movies stand as favourites, so their genres match many titles.
    const QList<MoviePtr> favourites = s.movieList.mid(0, 20);
    for (auto _ : state) {
        auto picked = s.getRecommendations(favourites);
        benchmark::DoNotOptimize(picked.constData());
    }
}
BENCHMARK(GetRecommendations)->Unit(benchmark::kMillisecond);

// The worst case: a top genre that no title has, so every genre of every
// title is compared.
void GetRecommendationsNoMatch(benchmark::State& state) {
    MoviesProvider& s = store();
    MovieFields f;
    f.id = QStringLiteral("fav");
    f.generos = QStringList{QStringLiteral("Documental")};
    const QList<MoviePtr> favourites{Movie::create(std::move(f))};
    for (auto _ : state) {
        auto picked = s.getRecommendations(favourites);
        benchmark::DoNotOptimize(picked.constData());
    }
}
BENCHMARK(GetRecommendationsNoMatch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
