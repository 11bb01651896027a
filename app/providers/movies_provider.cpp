/*
 * Keeps the whole catalogue in memory and works out the home page rows from it. fetchMovies loads
 * the lists in a fixed order through a CatalogueSource and writes each one to a CatalogueCache;
 * when a required list fails, _loadFromCache reads the cached copies back instead.
 * _updateDynamicContent rebuilds the carousel mix, recently added and trending rows from
 * allTitles, both after loading and on a repeating timer. After a full fetch,
 * _checkAndNotifyNewReleases compares the catalogue with ids stored in Preferences. top10Global
 * and getRecommendations work on the lists as they stand each time they are called.
 */
#include "app/providers/movies_provider.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <random>
#include <stdexcept>
#include <unordered_set>

#include "app/models/json_values.h"
#include "app/services/api_service.h"
#include "app/services/database_helper.h"
#include "app/services/notification_service.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"

// Every message below is logged at debug level in this category, so it only shows when the
// category's debug output is enabled.
Q_LOGGING_CATEGORY(lcCatalogue, "reelvane.catalogue")

namespace {

// Set as errorMessage while the cached lists stand in for the backend's.
const QString kOfflineMessage = QStringLiteral("Modo Offline: Verificando conexión...");

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A title with no year sorts as year 0, so it goes after every dated title in the descending
// sorts.
int yearOf(const MoviePtr& m) { return m->anio().value_or(0); }

// A reference to a function-local static is returned, so a title without an id compares as the
// empty string without a temporary outliving the call.
const QString& idOf(const MoviePtr& m) {
    static const QString empty;
    return m->id() ? *m->id() : empty;
}

// Every item is stamped with the type of the list it arrived in, overriding whatever type the
// backend sent.
void retype(QList<MoviePtr>& list, const QString& type) {
    for (const MoviePtr& m : list) m->setType(type);
}

// Clamped so a short list is returned whole: n = 5 on 3 titles gives all 3.
QList<MoviePtr> firstN(const QList<MoviePtr>& list, qsizetype n) { return list.mid(0, std::min(n, list.size())); }

// Writes one list to the cache. A failed write is logged and leaves the
// fresh list in memory: the store stays online.
QCoro::Task<void> cacheList(std::shared_ptr<CatalogueCache> cache, QList<MoviePtr> list, QString type) {
    try {
        co_await cache->cacheMovies(list, type);
    } catch (const std::exception& e) {
        qCDebug(lcCatalogue).noquote() << "PROVIDER_ERROR: Failed to cache " + type + ": " + errorText(e);
    }
}

// The backend's list loaders: a failed request becomes an exception.
class ApiCatalogueSource : public CatalogueSource {
public:
    // Each loader awaits the matching ApiService call and passes its result through checked.
    QCoro::Task<QList<MoviePtr>> getMovies() override { co_return checked(co_await _api.getMovies()); }
    QCoro::Task<QList<MoviePtr>> getFeaturedMovies() override { co_return checked(co_await _api.getFeaturedMovies()); }
    QCoro::Task<QList<MoviePtr>> getAnime() override { co_return checked(co_await _api.getAnime()); }
    QCoro::Task<QList<MoviePtr>> getSeries() override { co_return checked(co_await _api.getSeries()); }
    QCoro::Task<QList<MoviePtr>> getPremiumMovies() override { co_return checked(co_await _api.getPremiumMovies()); }
    QCoro::Task<QList<MoviePtr>> getPremiumSeries() override { co_return checked(co_await _api.getPremiumSeries()); }

private:
    // When result.ok() is false, the result's error text is thrown as a runtime_error, so callers
    // see one failure path for every list.
    static QList<MoviePtr> checked(MovieListResult result) {
        if (!result.ok()) throw std::runtime_error(result.error->toStdString());
        return std::move(result.movies);
    }
    ApiService _api;
};

// Forwards both operations to the DatabaseHelper singleton, which stores one list per type string.
class DatabaseCatalogueCache : public CatalogueCache {
public:
    QCoro::Task<void> cacheMovies(QList<MoviePtr> list, QString type) override {
        co_await DatabaseHelper::instance().cacheMovies(std::move(list), std::move(type));
    }
    QCoro::Task<QList<MoviePtr>> getCachedMovies(QString type) override {
        co_return co_await DatabaseHelper::instance().getCachedMovies(std::move(type));
    }
};

}  // namespace

// Delegates with the backend source and the database cache, so only the second constructor holds
// setup logic.
MoviesProvider::MoviesProvider(StartFetch start, QObject* parent)
    : MoviesProvider(std::make_shared<ApiCatalogueSource>(), std::make_shared<DatabaseCatalogueCache>(), start,
                     parent) {}

MoviesProvider::MoviesProvider(std::shared_ptr<CatalogueSource> source, std::shared_ptr<CatalogueCache> cache,
                               StartFetch start, QObject* parent)
    : QObject(parent),
      genreOptions{QStringLiteral("Todos"),     QStringLiteral("Acción"),   QStringLiteral("Aventura"),
                   QStringLiteral("Animación"), QStringLiteral("Comedia"),  QStringLiteral("Crimen"),
                   QStringLiteral("Documental"), QStringLiteral("Drama"),   QStringLiteral("Familia"),
                   QStringLiteral("Fantasía"),  QStringLiteral("Historia"), QStringLiteral("Terror"),
                   QStringLiteral("Música"),    QStringLiteral("Misterio"), QStringLiteral("Romance"),
                   QStringLiteral("Ciencia ficción"), QStringLiteral("Suspense"), QStringLiteral("Bélica"),
                   QStringLiteral("Western")},
      _api(std::move(source)),
      _cache(std::move(cache)) {
    // The returned task is not kept; callers learn of progress only through changed().
    if (start == StartFetch::Yes) fetchMovies();
}

// The timer is a child of this object and is deleted with it; stopping it first keeps a timeout
// from firing during teardown.
MoviesProvider::~MoviesProvider() {
    if (_refreshTimer) _refreshTimer->stop();
}

QList<MoviePtr> MoviesProvider::allTitles() const {
    QList<MoviePtr> all;
    all.reserve(movieList.size() + seriesList.size() + animeList.size());
    // This order (movies, series, anime) decides the order of release announcements and is the
    // input order of every derived row.
    all << movieList << seriesList << animeList;
    return all;
}

// Most views first; equal views put the later year first, with no year counting as 0.
void MoviesProvider::sortAnime(QList<MoviePtr>& list) {
    std::sort(list.begin(), list.end(), [](const MoviePtr& a, const MoviePtr& b) {
        if (a->vistas() != b->vistas()) return a->vistas() > b->vistas();
        return yearOf(a) > yearOf(b);
    });
}

void MoviesProvider::sortSeries(QList<MoviePtr>& list) {
    std::sort(list.begin(), list.end(), [](const MoviePtr& a, const MoviePtr& b) {
        if (yearOf(a) != yearOf(b)) return yearOf(a) > yearOf(b);
        // Ids compare as text, so within one year "9" comes before "10", and a missing id (empty)
        // comes last.
        return QString::compare(idOf(a), idOf(b)) > 0;
    });
}

// Movies, featured, anime and series must all succeed, or the whole fetch falls back to the cache;
// the two premium lists fail on their own. The refresh timer and the release check start only
// after a fetch that reached the end.
QCoro::Task<void> MoviesProvider::fetchMovies() {
    // The provider may be destroyed while suspended, so self is checked after every await before
    // any member is touched.
    QPointer<MoviesProvider> self(this);
    // Local copies keep the source and cache alive across suspensions even if the provider goes
    // away.
    std::shared_ptr<CatalogueSource> api = _api;
    std::shared_ptr<CatalogueCache> cache = _cache;
    // Loading state is reset and announced before the first request, so screens can show a spinner
    // and drop an old offline banner.
    isLoading = true;
    errorMessage.reset();
    isOffline = false;
    emit changed();

    QString failure;
    bool failed = false;
    try {
        qCDebug(lcCatalogue).noquote() << "PROVIDER: Fetching data from API...";
        if (!api || !cache) throw std::runtime_error("the catalogue has no source or cache");

        // Each list is published and announced as soon as it arrives, so screens fill in step by
        // step.
        QList<MoviePtr> movies = co_await api->getMovies();
        if (!self) co_return;
        retype(movies, QStringLiteral("movie"));
        movieList = movies;
        co_await cacheList(cache, movies, QStringLiteral("movie"));
        if (!self) co_return;
        // Run right after the movies so the home rows appear before the other lists load.
        _updateDynamicContent();
        emit changed();

        // The featured list is not cached; offline, it is rebuilt from the first movies.
        QList<MoviePtr> featured = co_await api->getFeaturedMovies();
        if (!self) co_return;
        retype(featured, QStringLiteral("movie"));
        featuredMovies = featured;
        emit changed();

        QList<MoviePtr> anime = co_await api->getAnime();
        if (!self) co_return;
        retype(anime, QStringLiteral("anime"));
        sortAnime(anime);
        animeList = anime;
        co_await cacheList(cache, anime, QStringLiteral("anime"));
        if (!self) co_return;
        emit changed();

        QList<MoviePtr> series = co_await api->getSeries();
        if (!self) co_return;
        retype(series, QStringLiteral("series"));
        sortSeries(series);
        seriesList = series;
        co_await cacheList(cache, series, QStringLiteral("series"));
        if (!self) co_return;

        // The catalogue project's own two lists fail on their own.
        try {
            // A failed cache write here is caught by the same handler, after premiumMovies has
            // already been replaced.
            QList<MoviePtr> premium = co_await api->getPremiumMovies();
            if (!self) co_return;
            premiumMovies = premium;
            co_await cache->cacheMovies(premium, QStringLiteral("premium_movie"));
        } catch (const std::exception& e) {
            qCDebug(lcCatalogue).noquote() << "PROVIDER_ERROR: Failed to fetch premium movies: " + errorText(e);
        }
        if (!self) co_return;
        try {
            QList<MoviePtr> premium = co_await api->getPremiumSeries();
            if (!self) co_return;
            premiumSeries = premium;
            co_await cache->cacheMovies(premium, QStringLiteral("premium_series"));
        } catch (const std::exception& e) {
            qCDebug(lcCatalogue).noquote() << "PROVIDER_ERROR: Failed to fetch premium series: " + errorText(e);
        }
        if (!self) co_return;

        // The rows are rebuilt once more now that series and anime are in memory.
        _updateDynamicContent();
        // Only the first successful fetch creates the timer; later fetches keep the running one.
        if (!_refreshTimer) _startDynamicRefreshTimer();
        emit changed();
        // The release check runs on after the fetch has settled.
        QTimer::singleShot(0, this, [this] { _checkAndNotifyNewReleases(); });
    } catch (const std::exception& e) {
        // Lists assigned before the failure stay until _loadFromCache replaces them.
        failed = true;
        failure = errorText(e);
    }
    if (!self) co_return;

    // The offline flag and message are set before the cache read, so _loadFromCache can replace
    // the message with its own error text.
    if (failed) {
        qCDebug(lcCatalogue).noquote() << "PROVIDER_ERROR: API failed, trying offline cache. Error: " + failure;
        isOffline = true;
        errorMessage = kOfflineMessage;
        co_await _loadFromCache();
        if (!self) co_return;
    }

    // Loading ends on both paths, including after a cache read that also failed.
    isLoading = false;
    emit changed();
}

// Reads movies, anime and series in turn; a failure in any of them stops the read and keeps what
// was already loaded. The premium lists fail on their own and are only logged.
QCoro::Task<void> MoviesProvider::_loadFromCache() {
    QPointer<MoviesProvider> self(this);
    QString failure;
    bool failed = false;
    try {
        std::shared_ptr<CatalogueCache> cache = _cache;
        if (!cache) throw std::runtime_error("the catalogue has no cache");
        // Cached lists are used as stored; only anime and series are sorted again.
        QList<MoviePtr> movies = co_await cache->getCachedMovies(QStringLiteral("movie"));
        if (!self) co_return;
        movieList = movies;
        QList<MoviePtr> anime = co_await cache->getCachedMovies(QStringLiteral("anime"));
        if (!self) co_return;
        sortAnime(anime);
        animeList = anime;
        QList<MoviePtr> series = co_await cache->getCachedMovies(QStringLiteral("series"));
        if (!self) co_return;
        sortSeries(series);
        seriesList = series;

        // With no cached movies the previous featured list is kept.
        if (!movieList.isEmpty()) featuredMovies = firstN(movieList, kFeaturedCount);

        try {
            QList<MoviePtr> pm = co_await cache->getCachedMovies(QStringLiteral("premium_movie"));
            if (!self) co_return;
            premiumMovies = pm;
            QList<MoviePtr> ps = co_await cache->getCachedMovies(QStringLiteral("premium_series"));
            if (!self) co_return;
            premiumSeries = ps;
        } catch (const std::exception& e) {
            qCDebug(lcCatalogue).noquote() << "PROVIDER_ERROR: Failed to load premium cache: " + errorText(e);
        }
        if (!self) co_return;

        qCDebug(lcCatalogue).noquote() << QStringLiteral(
                                              "PROVIDER: Loaded from cache: %1 movies, %2 anime, %3 series, "
                                              "%4 premium movies, %5 premium series")
                                              .arg(movieList.size())
                                              .arg(animeList.size())
                                              .arg(seriesList.size())
                                              .arg(premiumMovies.size())
                                              .arg(premiumSeries.size());
        // Runs only when the three required lists were read.
        _updateDynamicContent();
    } catch (const std::exception& e) {
        failed = true;
        failure = errorText(e);
    }
    // On success, or when the provider is gone, errorMessage is left as it was (the offline
    // message when called from fetchMovies).
    if (!self || !failed) co_return;
    errorMessage = QStringLiteral("Error cargando caché: ") + failure;
    qCDebug(lcCatalogue).noquote() << "PROVIDER_ERROR: Cache load failed: " + failure;
}

// trending is every title by views, highest first. carouselMix takes up to kCarouselSize distinct
// titles from the shuffled union of the most viewed and the newest. recentlyAdded puts titles with
// a creation time first, newest to oldest.
void MoviesProvider::_updateDynamicContent() {
    const QList<MoviePtr> all = allTitles();
    if (all.isEmpty()) return;

    QList<MoviePtr> byViews = all;
    std::sort(byViews.begin(), byViews.end(),
              [](const MoviePtr& a, const MoviePtr& b) { return a->vistas() > b->vistas(); });

    // The list starts with null entries that partial_sort_copy overwrites with the kNewestCount
    // titles of the largest year.
    QList<MoviePtr> newest(std::min<qsizetype>(kNewestCount, all.size()));
    std::partial_sort_copy(all.begin(), all.end(), newest.begin(), newest.end(),
                           [](const MoviePtr& a, const MoviePtr& b) { return yearOf(a) > yearOf(b); });

    QList<MoviePtr> mix = firstN(byViews, kMostViewedCount);
    mix << newest;
    // Seeded anew on each call, so each refresh of the timer gives a different carousel.
    std::mt19937 random(std::random_device{}());
    std::shuffle(mix.begin(), mix.end(), random);
    QList<MoviePtr> carousel;
    // A title can be in both the most viewed and the newest halves; pointer identity keeps it
    // once. With 3 titles the mix holds 6 entries and the carousel gets 3.
    std::unordered_set<const Movie*> taken;
    for (const MoviePtr& m : mix) {
        if (carousel.size() == kCarouselSize) break;
        if (taken.insert(m.get()).second) carousel << m;
    }
    carouselMix = carousel;

    QList<MoviePtr> recent = all;
    std::sort(recent.begin(), recent.end(), [](const MoviePtr& a, const MoviePtr& b) {
        const auto& ca = a->createdAt();
        const auto& cb = b->createdAt();
        // Titles with a creation time come before those without; the next line then compares two
        // present values, because both sides agree on presence.
        if (ca.has_value() != cb.has_value()) return ca.has_value();
        if (ca && *ca != *cb) return *ca > *cb;
        if (yearOf(a) != yearOf(b)) return yearOf(a) > yearOf(b);
        return QString::compare(idOf(a), idOf(b)) > 0;
    });
    recentlyAdded = recent;
    trending = byViews;
    emit changed();
}

// Deleting a previous timer (or null) first keeps only one timer running; the interval is read
// here, so a new interval applies only when a timer is started.
void MoviesProvider::_startDynamicRefreshTimer() {
    delete _refreshTimer;
    _refreshTimer = new QTimer(this);
    _refreshTimer->setInterval(_refreshInterval);
    connect(_refreshTimer, &QTimer::timeout, this, [this] {
        qCDebug(lcCatalogue).noquote() << "PROVIDER: Refreshing dynamic content (3m cycle)...";
        _updateDynamicContent();
    });
    _refreshTimer->start();
}

// The whole days since local midnight of 1 January are divided by 7: 8 January at noon is 7 days
// in, giving week 1; 1 January gives 0.
int MoviesProvider::weekOfYear(const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    const QDateTime yearStart(QDate(local.date().year(), 1, 1), QTime(0, 0));
    const qint64 days = yearStart.secsTo(local) / 86400;
    return int(days / 7);
}

QList<MoviePtr> MoviesProvider::top10Global() const { return top10Global(weekOfYear(QDateTime::currentDateTime())); }

// Ties in views are broken by id XOR week, larger first: ids 12 and 13 in week 3 give keys 15 and
// 14, so 12 leads; in week 0, 13 leads. The tie order therefore changes from week to week.
QList<MoviePtr> MoviesProvider::top10Global(int week) const {
    struct Ranked {
        qint64 views;
        qint64 key;
        const MoviePtr* movie;
    };
    const qsizetype total = movieList.size() + seriesList.size() + animeList.size();
    if (total == 0) return {};
    std::vector<Ranked> ranked;
    ranked.reserve(size_t(total));
    auto add = [&](const QList<MoviePtr>& list) {
        for (const MoviePtr& m : list) {
            // An id that json::parseInteger rejects, or a missing id, gives 0, so its key is the
            // week itself.
            const qint64 numericId = m->id() ? json::parseInteger(*m->id()).value_or(0) : 0;
            // The stored address points into the member lists, which are not changed during this
            // call.
            ranked.push_back({m->vistas(), numericId ^ qint64(week), &m});
        }
    };
    add(movieList);
    add(seriesList);
    add(animeList);
    // With fewer than ten titles all of them are ranked and returned.
    const size_t n = std::min<size_t>(kTop10Size, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + qsizetype(n), ranked.end(),
                      [](const Ranked& a, const Ranked& b) {
                          if (a.views != b.views) return a.views > b.views;
                          return a.key > b.key;
                      });
    QList<MoviePtr> top;
    top.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i) top << *ranked[i].movie;
    return top;
}

// The most frequent genre of items is chosen, then catalogue titles are scanned for that genre
// after _normalize, skipping the items themselves. Items with no genres do not count, and when
// none has any the result is empty.
QList<MoviePtr> MoviesProvider::getRecommendations(const QList<MoviePtr>& items) const {
    if (items.isEmpty()) return {};
    QHash<QString, int> counts;
    QStringList firstMet;
    for (const MoviePtr& item : items) {
        if (!item->generos()) continue;
        for (const QString& genre : *item->generos()) {
            auto it = counts.find(genre);
            if (it == counts.end()) {
                counts.insert(genre, 1);
                firstMet << genre;
            } else {
                ++*it;
            }
        }
    }
    if (firstMet.isEmpty()) return {};
    // Of the genres with the highest count, the one first met latest.
    QString top;
    int best = 0;
    for (const QString& genre : firstMet) {
        // Using >= means a later entry in firstMet wins a tie: items with genres [Drama, Comedia]
        // and [Comedia, Drama] count both as 2, and Comedia is picked.
        if (counts.value(genre) >= best) {
            best = counts.value(genre);
            top = genre;
        }
    }
    const QString wanted = _normalize(top);

    // A title is excluded by id; if any item lacks an id, every catalogue title without an id is
    // excluded as well.
    QSet<QString> itemIds;
    bool anItemHasNoId = false;
    for (const MoviePtr& item : items) {
        if (item->id())
            itemIds.insert(*item->id());
        else
            anItemHasNoId = true;
    }

    QList<MoviePtr> picked;
    // Movies are scanned before anime and series, so matching movies fill the ten places first.
    for (const QList<MoviePtr>* list : {&movieList, &animeList, &seriesList}) {
        for (const MoviePtr& m : *list) {
            // Checked before each title, so at most kRecommendationCount are returned.
            if (picked.size() == kRecommendationCount) return picked;
            if (m->id() ? itemIds.contains(*m->id()) : anItemHasNoId) continue;
            if (!m->generos()) continue;
            const bool matches = std::any_of(m->generos()->begin(), m->generos()->end(),
                                             [&](const QString& g) { return _normalize(g) == wanted; });
            if (matches) picked << m;
        }
    }
    return picked;
}

// Runs after toLower, so only the lower-case accented letters need cases; "Acción" and " accion "
// both become "accion".
QString MoviesProvider::_normalize(const QString& text) {
    QString out = text.toLower();
    for (QChar& c : out) {
        switch (c.unicode()) {
        case 0x00E1: case 0x00E0: case 0x00E4: case 0x00E2: c = QLatin1Char('a'); break;
        case 0x00E9: case 0x00E8: case 0x00EB: case 0x00EA: c = QLatin1Char('e'); break;
        case 0x00ED: case 0x00EC: case 0x00EF: case 0x00EE: c = QLatin1Char('i'); break;
        case 0x00F3: case 0x00F2: case 0x00F6: case 0x00F4: c = QLatin1Char('o'); break;
        case 0x00FA: case 0x00F9: case 0x00FC: case 0x00FB: c = QLatin1Char('u'); break;
        default: break;
        }
    }
    // Trimming comes last and removes blanks at both ends only.
    return out.trimmed();
}

// The first run only records the ids in the catalogue. Later runs announce titles whose id is
// unknown and whose creation time is after the previous check, then add every unknown id to the
// known set. Any failure is logged and ends the check.
void MoviesProvider::_checkAndNotifyNewReleases() {
    try {
        QString error;
        Preferences* prefs = Preferences::instance(&error);
        if (!prefs) throw std::runtime_error(error.toStdString());
        const std::optional<QString> earlier = prefs->getString(prefkeys::lastReleasesCheck);
        // The new check time is stored before any comparison, so a failure further on still moves
        // the check time forward.
        if (!prefs->setString(prefkeys::lastReleasesCheck, releaseCheckTimeText(QDateTime::currentDateTime()), &error))
            throw std::runtime_error(error.toStdString());

        const QList<MoviePtr> all = allTitles();
        // Duplicate ids across lists are stored once; nothing is announced.
        if (!earlier) {
            // The first check of the installation only records what exists.
            QStringList ids;
            QSet<QString> seen;
            for (const MoviePtr& m : all)
                if (m->id() && !seen.contains(*m->id())) {
                    seen.insert(*m->id());
                    ids << *m->id();
                }
            if (!prefs->setStringList(prefkeys::knownReleaseIds, ids, &error))
                throw std::runtime_error(error.toStdString());
            return;
        }

        // The stored text is turned back into a Timestamp; if that conversion fails, the check
        // ends without announcing anything.
        const QDateTime earlierTime = parseReleaseCheckTime(*earlier);
        const std::optional<Timestamp> since = Timestamp::fromDateTime(earlierTime);
        if (!since) throw std::runtime_error(("the last check time is unreadable: " + *earlier).toStdString());
        QStringList known = prefs->getStringList(prefkeys::knownReleaseIds).value_or(QStringList());
        QSet<QString> knownSet(known.begin(), known.end());

        QList<MoviePtr> fresh;
        for (const MoviePtr& m : all)
            if (m->id() && !knownSet.contains(*m->id()) && m->createdAt() && *m->createdAt() > *since) fresh << m;
        if (fresh.isEmpty()) return;

        qCDebug(lcCatalogue).noquote()
            << QStringLiteral("PROVIDER: Found %1 new releases since %2!").arg(fresh.size()).arg(*earlier);
        NotificationService& notifications = NotificationService::instance();
        notifications.initialize();
        // Only the first kAnnouncedPerCheck fresh titles, in allTitles order, get a notification;
        // each notification id is derived from the title's id.
        for (qsizetype i = 0; i < fresh.size() && i < kAnnouncedPerCheck; ++i) {
            const MoviePtr& m = fresh[i];
            notifications.showNotification(
                NotificationService::releaseBody(m->type().value_or(QString()), m->titulo().value_or(QString())),
                NotificationService::notificationIdFor(*m->id()));
        }

        // Every unknown id is recorded, including fresh titles past the first three, so those are
        // never announced later.
        for (const MoviePtr& m : all)
            if (m->id() && !knownSet.contains(*m->id())) {
                knownSet.insert(*m->id());
                known << *m->id();
            }
        if (!prefs->setStringList(prefkeys::knownReleaseIds, known, &error))
            throw std::runtime_error(error.toStdString());
    } catch (const std::exception& e) {
        qCDebug(lcCatalogue).noquote() << "Error checking new releases for notifications: " + errorText(e);
    }
}
