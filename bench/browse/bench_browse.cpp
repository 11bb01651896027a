// Catalogue browsing on 10,000 titles: re-filtering a grid after a genre or
// year change and one search keystroke, each as the pure functions and as
// the whole step on the real screen (filter, model update, layout and the
// repaint, until the X server has it); scrolling a poster grid with a warm
// image cache against the same grid painting placeholders only; and what a
// notification of the catalogue store costs the grids and the home page
// (the same titles, and one title changed): the handlers, the layout and
// deletions they leave behind (the views' delayed layouts included), not the
// repaint.
//
// Run with --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// for medians.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>
#include <map>
#include <random>
#include <tuple>
#include <xcb/xcb.h>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/providers/download_provider.h"
#include "app/providers/movies_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/screens/anime_screen.h"
#include "app/screens/home_screen.h"
#include "app/screens/movies_screen.h"
#include "app/screens/search_screen.h"
#include "app/screens/series_screen.h"
#include "app/services/preferences.h"
#include "app/utils/catalogue_rules.h"
#include "app/utils/catalogue_search.h"
#include "app/widgets/poster_cell.h"
#include "testbackend/test_backend.h"
#include "ui/image_loader.h"
#include "ui/navigator.h"
#include "ui/timing.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kTitles = 10000;

// Poster addresses on a host that refuses at once (port 9 of this machine):
// a poster the screens ask for costs no name lookup or transfer beside a step.
QString imageHost() { return QStringLiteral("http://127.0.0.1:9"); }

const QStringList kGenres{QStringLiteral("Acción"),  QStringLiteral("Comedia"),  QStringLiteral("Drama"),
                          QStringLiteral("Terror"),  QStringLiteral("Romance"),  QStringLiteral("Animación"),
                          QStringLiteral("Misterio"), QStringLiteral("Fantasía"), QStringLiteral("Western")};

QList<MoviePtr> makeTitles(int count, int firstId, int addresses) {
    std::mt19937 random(11);
    const QDateTime base = QDateTime::currentDateTimeUtc();
    QList<MoviePtr> out;
    for (int i = 0; i < count; ++i) {
        MovieFields f;
        f.id = QString::number(firstId + i);
        f.titulo = (i % 97 == 0 ? QStringLiteral("Bleach parte %1") : QStringLiteral("Título de la acción %1")).arg(i);
        f.imagenUrl = QStringLiteral("%1/p/%2.png").arg(imageHost()).arg(i % addresses);
        f.vistas = std::uniform_int_distribution<int>(0, 5000)(random);
        f.anio = 2011 + std::uniform_int_distribution<int>(0, 15)(random);
        f.generos = QStringList{kGenres[i % kGenres.size()], kGenres[(i / 3) % kGenres.size()]};
        if (i % 4) f.status = i % 7 ? QStringLiteral("Finalizado") : QStringLiteral("En emision");
        if (i % 10) f.createdAt = Timestamp::fromDateTime(base.addSecs(-std::uniform_int_distribution<int>(0, 1 << 24)(random)));
        out << Movie::create(std::move(f));
    }
    return out;
}

const QList<MoviePtr>& titles() {
    static const QList<MoviePtr> list = makeTitles(kTitles, 1, 30);
    return list;
}

// The series grid after a genre or year change: filter, then the series order.
void GridRefilter(benchmark::State& state) {
    const QList<MoviePtr>& list = titles();
    int turn = 0;
    for (auto _ : state) {
        const QString genre = turn % 2 ? kGenres[turn % kGenres.size()] : catalogue::kAll;
        const QString year = turn % 3 ? QString::number(2012 + turn % 14) : catalogue::kAll;
        QList<MoviePtr> shown = catalogue::filterForGrid(list, genre, year);
        catalogue::sortForSeriesGrid(shown);
        benchmark::DoNotOptimize(shown.size());
        ++turn;
    }
}
BENCHMARK(GridRefilter)->Unit(benchmark::kMillisecond);

// The anime grid's order is the costlier one (priority titles).
void GridRefilterAnime(benchmark::State& state) {
    const QList<MoviePtr>& list = titles();
    for (auto _ : state) {
        QList<MoviePtr> shown = catalogue::filterForGrid(list, catalogue::kAll, catalogue::kAll);
        catalogue::sortForAnimeGrid(shown);
        benchmark::DoNotOptimize(shown.size());
    }
}
BENCHMARK(GridRefilterAnime)->Unit(benchmark::kMillisecond);

CatalogueSearch::Lists searchLists() {
    // 6,000 movies, 2,500 series (ids overlapping the movies') and 1,500 anime.
    CatalogueSearch::Lists lists;
    const QList<MoviePtr>& all = titles();
    lists.movieList = all.mid(0, 6000);
    lists.seriesList = makeTitles(2500, 1, 30);
    lists.animeList = all.mid(6000, 1500);
    lists.featuredMovies = all.mid(0, 5);
    return lists;
}

// A keystroke on the kept index: fold the query, filter, order.
void SearchKeystroke(benchmark::State& state) {
    CatalogueSearch index;
    index.rebuild(searchLists());
    const QStringList queries{QStringLiteral("a"), QStringLiteral("ac"), QStringLiteral("acc"),
                              QStringLiteral("acci"), QStringLiteral("Acción"), QStringLiteral("drama")};
    int turn = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.search(queries[turn++ % queries.size()]).size());
    }
}
BENCHMARK(SearchKeystroke)->Unit(benchmark::kMillisecond);

// The keys of the whole step below on the kept index alone.
void SearchKeystrokeSameKeys(benchmark::State& state) {
    CatalogueSearch index;
    index.rebuild(searchLists());
    const QStringList queries{QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("123"), QStringLiteral("1234")};
    int turn = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.search(queries[turn++ % queries.size()]).size());
    }
}
BENCHMARK(SearchKeystrokeSameKeys)->Unit(benchmark::kMillisecond);

// A keystroke worked out from scratch: merge, fold every title, filter, order.
void SearchFromScratch(benchmark::State& state) {
    const CatalogueSearch::Lists lists = searchLists();
    for (auto _ : state) benchmark::DoNotOptimize(searchCatalogue(lists, QStringLiteral("acci")).size());
}
BENCHMARK(SearchFromScratch)->Unit(benchmark::kMillisecond);

// Every poster address of the titles in the memory cache at `view`'s cell
// size, as after a first look at them: the step then paints posters, and no
// poster still loading keeps the view drawing its shimmer meanwhile.
void warmPosters(PosterGridView* view) {
    auto* delegate = qobject_cast<PosterDelegate*>(view->itemDelegate());
    if (!delegate) return;
    const QSize cell = view->cellSize();
    const qreal dpr = view->devicePixelRatioF();
    const QSize device(int(std::ceil(cell.width() * dpr)),
                       int(std::ceil((cell.height() - poster::textHeight(delegate->style())) * dpr)));
    ui::ImageMemoryCache& memory = ui::ImageLoader::shared()->memoryCache();
    for (int i = 0; i < 30; ++i) {
        QImage img(device, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor::fromHsv(i * 12, 200, 200));
        memory.insert(ui::ImageLoader::cacheKey(QStringLiteral("%1/p/%2.png").arg(imageHost()).arg(i), device,
                                                ui::ImageFit::Cover),
                      img);
    }
    view->viewport()->update();
    QTest::qWait(200);
}

// Scrolling a six-column grid of 10,000 titles, one repaint per frame.
void scrollGrid(benchmark::State& state, bool placeholdersOnly) {
    PosterStyle style;
    style.badges = PosterStyle::Badges::AiringOrNewRelease;
    style.viewsBadge = true;
    style.missingTitle = QStringLiteral("Sin Título");
    auto* delegate = new PosterDelegate(style);
    delegate->setPlaceholdersOnly(placeholdersOnly);
    PosterGridView view(delegate, true);
    TitleListModel model;
    model.setTitles(titles());
    view.setModel(&model);
    view.setColumns(6);
    view.resize(1280, 800);
    view.show();
    QCoreApplication::processEvents();

    // A warm cache: every poster address decoded at the cell's size.
    warmPosters(&view);
    view.viewport()->repaint();

    QScrollBar* bar = view.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value += 37;
        if (value > bar->maximum()) value = 0;
        bar->setValue(value);
        view.viewport()->repaint();
    }
}

void ScrollWarmPosters(benchmark::State& state) { scrollGrid(state, false); }
void ScrollPlaceholdersOnly(benchmark::State& state) { scrollGrid(state, true); }
BENCHMARK(ScrollWarmPosters)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollPlaceholdersOnly)->Unit(benchmark::kMillisecond);

// ---- store notifications -------------------------------------------------------

// A detached copy: the same titles in a list of its own (what the store
// holds after it worked a row out again).
QList<MoviePtr> anew(const QList<MoviePtr>& list) {
    QList<MoviePtr> out;
    out.reserve(list.size());
    for (const MoviePtr& m : list) out << m;
    return out;
}

// `list` with the title at `index` renamed.
QList<MoviePtr> oneRenamed(const QList<MoviePtr>& list, qsizetype index) {
    QList<MoviePtr> out = anew(list);
    MovieFields f = out[index]->fields();
    f.titulo = *f.titulo + QStringLiteral(" (nuevo)");
    out[index] = Movie::create(std::move(f));
    return out;
}

// The work a notification leaves for the event loop: posted events, the
// views' delayed item layouts (zero-time timers), deletions. The window's
// updates are off while measuring, so nothing is painted.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<MoviePtr> typed(const QList<MoviePtr>& list, const QString& type) {
    QList<MoviePtr> out;
    for (const MoviePtr& m : list) {
        MovieFields f = m->fields();
        f.type = type;
        out << Movie::create(std::move(f));
    }
    return out;
}

enum class GridKind { Movies, Series, Anime };

QWidget* makeGrid(GridKind kind, MoviesProvider& store) {
    switch (kind) {
    case GridKind::Movies: return new MoviesScreen(store);
    case GridKind::Series: return new SeriesScreen(store);
    case GridKind::Anime: return new AnimeScreen(store);
    }
    return nullptr;
}

QList<MoviePtr>& gridList(GridKind kind, MoviesProvider& store) {
    return kind == GridKind::Movies ? store.movieList : kind == GridKind::Series ? store.seriesList : store.animeList;
}

// A grid of 10,000 titles on screen, scrolled; each iteration is one
// notification: one title renamed (back and forth), the same titles (the
// store notifying for its other rows), or the same titles as new objects
// in a new list (what a fetch that found nothing new leaves).
enum class Notice { Same, SameAnew, OneChanged };

void gridNotification(benchmark::State& state, GridKind kind, Notice notice) {
    MoviesProvider store(MoviesProvider::StartFetch::No);
    const QString type = kind == GridKind::Movies ? QStringLiteral("movie")
                         : kind == GridKind::Series ? QStringLiteral("series")
                                                    : QStringLiteral("anime");
    const QList<MoviePtr> a = typed(titles(), type);
    const QList<MoviePtr> b = notice == Notice::OneChanged ? oneRenamed(a, 5000) : typed(a, type);
    gridList(kind, store) = a;
    QWidget window;
    window.resize(1280, 800);
    auto* navigator = new ui::Navigator(&window);
    navigator->resize(window.size());
    navigator->push(makeGrid(kind, store), ui::Transition::None);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    if (auto* grid = window.findChild<QListView*>(QStringLiteral("grid"))) grid->verticalScrollBar()->setValue(3000);
    QCoreApplication::processEvents();
    bool flip = false;
    window.setUpdatesEnabled(false);
    for (auto _ : state) {
        if (notice != Notice::Same) gridList(kind, store) = flip ? a : b;
        flip = !flip;
        emit store.changed();
        settle();
    }
    window.setUpdatesEnabled(true);
}

void GridNotifySameTitles(benchmark::State& state) { gridNotification(state, GridKind(state.range(0)), Notice::Same); }
void GridNotifySameTitlesAnew(benchmark::State& state) {
    gridNotification(state, GridKind(state.range(0)), Notice::SameAnew);
}
void GridNotifyOneChanged(benchmark::State& state) {
    gridNotification(state, GridKind(state.range(0)), Notice::OneChanged);
}
BENCHMARK(GridNotifySameTitles)->Arg(0)->Arg(1)->Arg(2)->ArgName("movies0_series1_anime2")->Unit(benchmark::kMillisecond);
BENCHMARK(GridNotifySameTitlesAnew)->Arg(0)->Arg(1)->Arg(2)->ArgName("movies0_series1_anime2")->Unit(benchmark::kMillisecond);
BENCHMARK(GridNotifyOneChanged)->Arg(0)->Arg(1)->Arg(2)->ArgName("movies0_series1_anime2")->Unit(benchmark::kMillisecond);

// The home page over a store of 10,000 titles (6,000 movies, 2,500 series,
// 1,500 anime) with its rows worked out: each iteration is one notification,
// the rows holding the same titles in lists of their own (as after the
// store's periodic recomputation), or with one title renamed in all of them.
struct HomeStage {
    testbackend::TestBackend backend{[] {
        testbackend::TestBackend::Options o;
        o.sampleData = false;
        return o;
    }()};
    QTemporaryDir dir;
    std::unique_ptr<WatchHistoryProvider> history;
    std::unique_ptr<DownloadProvider> downloads;
    std::unique_ptr<MyApp> root;
    bool ready = false;

    HomeStage() {
        if (!backend.start()) return;
        AppConfig config;
        for (auto [project, slot] : {std::pair{"catalogue", &config.catalogueProject},
                                     std::pair{"comments", &config.commentsProject},
                                     std::pair{"anime", &config.animeProject}}) {
            slot->baseUrl = backend.projectUrl(QString::fromLatin1(project)).toString();
            slot->key = backend.anonKey(QString::fromLatin1(project));
        }
        config.siteBaseUrl = backend.siteUrl().toString();
        config.webBackendBaseUrl = backend.webUrl().toString();
        config.placeholderImageUrl = backend.siteUrl().toString() + QStringLiteral("/placeholder/300x450.png");
        AppConfig::setCurrent(config);
        Preferences::setStorePath(dir.filePath(QStringLiteral("prefs.ini")));
        Preferences::resetInstance();
        ui::ImageLoader::shared()->setDiskCacheDirectory(dir.filePath(QStringLiteral("images")));
        history = std::make_unique<WatchHistoryProvider>();
        downloads = std::make_unique<DownloadProvider>(dir.filePath(QStringLiteral("downloads")));
        root = std::make_unique<MyApp>(*history, *downloads);
        root->resize(1280, 800);
        root->navigator()->push(new HomeTab, ui::Transition::None);
        root->show();
        (void)QTest::qWaitForWindowExposed(root.get());
        MoviesProvider& store = root->moviesProvider();
        ready = QTest::qWaitFor([&] { return !store.isLoading; }, 20000);
    }
};

std::unique_ptr<HomeStage>& homeStage() {
    static std::unique_ptr<HomeStage> stage;
    return stage;
}

void homeNotification(benchmark::State& state, bool changed) {
    if (!homeStage()) homeStage() = std::make_unique<HomeStage>();
    HomeStage& stage = *homeStage();
    if (!stage.ready) {
        state.SkipWithError("the local backend or the first fetch failed");
        return;
    }
    MoviesProvider& store = stage.root->moviesProvider();
    const QList<MoviePtr>& all = titles();
    store.movieList = typed(all.mid(0, 6000), QStringLiteral("movie"));
    store.seriesList = typed(all.mid(6000, 2500), QStringLiteral("series"));
    store.animeList = typed(all.mid(8500, 1500), QStringLiteral("anime"));
    store.isLoading = false;
    store.errorMessage.reset();
    store._updateDynamicContent();
    settle();
    QCoreApplication::processEvents();
    // Two states of the rows: as they are, and with one title renamed everywhere.
    struct Rows {
        QList<MoviePtr> movies, trending, recent, carousel;
    };
    const Rows first{anew(store.movieList), anew(store.trending), anew(store.recentlyAdded), store.carouselMix};
    Rows second = first;
    if (changed) {
        const MoviePtr target = first.trending[20];
        const MoviePtr renamed = oneRenamed({target}, 0).first();
        for (QList<MoviePtr>* list : {&second.movies, &second.trending, &second.recent}) {
            *list = anew(*list);
            for (MoviePtr& m : *list)
                if (m == target) m = renamed;
        }
    } else {
        second = Rows{anew(first.movies), anew(first.trending), anew(first.recent), first.carousel};
    }
    bool flip = false;
    stage.root->setUpdatesEnabled(false);
    for (auto _ : state) {
        const Rows& r = flip ? first : second;
        flip = !flip;
        store.movieList = r.movies;
        store.trending = r.trending;
        store.recentlyAdded = r.recent;
        store.carouselMix = r.carousel;
        emit store.changed();
        settle();
    }
    stage.root->setUpdatesEnabled(true);
}

void HomeNotifySameTitles(benchmark::State& state) { homeNotification(state, false); }
void HomeNotifyOneChanged(benchmark::State& state) { homeNotification(state, true); }
BENCHMARK(HomeNotifySameTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(HomeNotifyOneChanged)->Unit(benchmark::kMillisecond);

// ---- whole steps on the real screens ---------------------------------------

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Until `counter` has seen a paint and a pass of the event loop brings no
// further one; then until the X server has taken what was drawn.
void waitPaintedAndFlushed(const PaintCounter& counter, int before) {
    QElapsedTimer clock;
    clock.start();
    int seen = before;
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        if (counter.paints > before && counter.paints == seen) break;
        seen = counter.paints;
    }
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* connection = x11->connection();
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
}

// The store the screens read, with 10,000 series and the search's lists.
struct ScreenFixture {
    QTemporaryDir dir;
    MoviesProvider store{MoviesProvider::StartFetch::No};
    QWidget window;

    ScreenFixture() {
        ui::ImageLoader::shared()->setDiskCacheDirectory(dir.filePath(QStringLiteral("images")));
        const CatalogueSearch::Lists lists = searchLists();
        store.movieList = lists.movieList;
        store.animeList = lists.animeList;
        store.featuredMovies = lists.featuredMovies;
        store.seriesList = titles();
        MoviesProvider::sortSeries(store.seriesList);
        store.isLoading = false;
        window.resize(1280, 720);
    }
    void show(QWidget* screen) {
        screen->setParent(&window);
        screen->resize(window.size());
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QTest::qWait(200);
    }
};

// A genre or year change on the series grid: the pickers' choice to the
// repainted grid on the screen.
void GridRefilterWholeStep(benchmark::State& state) {
    ScreenFixture f;
    auto* screen = new SeriesScreen(f.store);
    f.show(screen);
    warmPosters(screen->grid());
    PaintCounter counter(screen->grid()->viewport());

    int turn = 1;  // turn 0 is what the grid shows already
    for (auto _ : state) {
        const QString genre = turn % 2 ? kGenres[turn % kGenres.size()] : catalogue::kAll;
        const QString year = turn % 3 ? QString::number(2012 + turn % 14) : catalogue::kAll;
        ++turn;
        const int before = counter.paints;
        QElapsedTimer clock;
        clock.start();
        screen->setSelectedYear(year);
        screen->setSelectedGenre(genre);
        waitPaintedAndFlushed(counter, before);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(GridRefilterWholeStep)->Unit(benchmark::kMillisecond)->UseManualTime();

// One key typed into the search field to the repainted results on the screen.
void SearchKeystrokeWholeStep(benchmark::State& state) {
    ScreenFixture f;
    auto* screen = new SearchScreen(f.store);
    f.show(screen);
    emit f.store.changed();
    QTest::qWait(100);
    warmPosters(screen->resultsGrid());
    screen->searchField()->setFocus();
    // Each of its prefixes finds fewer titles than the one before, and others
    // first: every keystroke changes what the results show.
    const QString word = QStringLiteral("1234");
    int turn = 0;
    for (auto _ : state) {
        // "1", "12", "123", "1234", then the same keys again from an empty field.
        if (turn % word.size() == 0) {
            screen->searchField()->clear();
            QTest::qWait(50);
        }
        const QChar key = word.at(turn % word.size());
        ++turn;
        PaintCounter counter(screen->resultsGrid()->viewport());
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(screen->searchField(), key.toLatin1());
        waitPaintedAndFlushed(counter, 0);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(SearchKeystrokeWholeStep)->Unit(benchmark::kMillisecond)->UseManualTime();

// The console's table, and the times of the runs kept by name (the median
// of repetitions where there are any) for the pairs printed after it.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration && m_times.count(name)) continue;  // the first repetition
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            m_times[name] = run.GetAdjustedRealTime();  // in the run's unit (ms here)
        }
    }
    double time(const std::string& name) const {
        const auto it = m_times.find(name);
        return it == m_times.end() ? -1 : it->second;
    }

private:
    std::map<std::string, double> m_times;
};

double load1() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::timing::setScale(0.0);
    benchmark::Initialize(&argc, argv);
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    homeStage().reset();  // before the application goes
    // Each whole step beside the pure functions it starts with.
    std::printf("\n%-58s %10s %10s %8s %6s\n", "10,000 titles, ms", "whole", "functions", "ratio", "load");
    for (const auto& [what, whole, functions] :
         {std::tuple{"grid re-filter (series grid, genre and year)", "GridRefilterWholeStep", "GridRefilter"},
          std::tuple{"search keystroke (kept index, the same keys)", "SearchKeystrokeWholeStep", "SearchKeystrokeSameKeys"}}) {
        const double a = reporter.time(whole), b = reporter.time(functions);
        if (a < 0 && b < 0) continue;  // filtered out
        std::printf("%-58s %10.2f %10.2f %7.2fx %6.2f\n", what, a, b, b > 0 && a > 0 ? a / b : 0.0, load1());
    }
    benchmark::Shutdown();
    return 0;
}
