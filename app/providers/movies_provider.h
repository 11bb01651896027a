#pragma once

#include <QDate>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/movie.h"

Q_DECLARE_LOGGING_CATEGORY(lcCatalogue)

class QTimer;

// Where the catalogue store reads its lists: the backend's list loaders. A
// failed request throws.
class CatalogueSource {
public:
    virtual ~CatalogueSource() = default;
    virtual QCoro::Task<QList<MoviePtr>> getMovies() = 0;
    virtual QCoro::Task<QList<MoviePtr>> getFeaturedMovies() = 0;
    virtual QCoro::Task<QList<MoviePtr>> getAnime() = 0;
    virtual QCoro::Task<QList<MoviePtr>> getSeries() = 0;
    virtual QCoro::Task<QList<MoviePtr>> getPremiumMovies() = 0;
    virtual QCoro::Task<QList<MoviePtr>> getPremiumSeries() = 0;
};

// Where it keeps them for offline use: one list per type. Failures throw.
class CatalogueCache {
public:
    virtual ~CatalogueCache() = default;
    virtual QCoro::Task<void> cacheMovies(QList<MoviePtr> list, QString type) = 0;
    virtual QCoro::Task<QList<MoviePtr>> getCachedMovies(QString type) = 0;
};

// The whole catalogue in memory: the movie, series and anime lists, the
// catalogue project's own two lists, and the rows the home page derives from
// them. Screens read the fields directly and redraw on changed().
//
// The lists come from the backend; each is written to the local cache, and
// when the backend fails the cache is read back instead (offline mode).
class MoviesProvider : public QObject {
    Q_OBJECT
public:
    // The derived rows (the carousel mix among them) are worked out again
    // this often from the lists in memory.
    static constexpr std::chrono::milliseconds kDynamicRefreshInterval{std::chrono::seconds(180)};
    static constexpr int kMostViewedCount = 15;
    static constexpr int kNewestCount = 15;
    static constexpr int kCarouselSize = 6;
    static constexpr int kFeaturedCount = 5;
    static constexpr int kTop10Size = 10;
    static constexpr int kRecommendationCount = 10;
    static constexpr int kAnnouncedPerCheck = 3;

    enum class StartFetch { Yes, No };

    // Starts the first fetch at once (without waiting for it) unless told not
    // to (benchmarks and tests that fill the lists themselves). By default
    // the lists come from one ApiService and are cached by DatabaseHelper.
    explicit MoviesProvider(StartFetch start = StartFetch::Yes, QObject* parent = nullptr);
    MoviesProvider(std::shared_ptr<CatalogueSource> source, std::shared_ptr<CatalogueCache> cache,
                   StartFetch start = StartFetch::Yes, QObject* parent = nullptr);
    ~MoviesProvider() override;

    QList<MoviePtr> movieList;      // newest first, as the backend answers
    QList<MoviePtr> animeList;      // by views, then year, largest first
    QList<MoviePtr> seriesList;     // by year largest first, then id descending
    QList<MoviePtr> premiumMovies;  // typed "premium_movie"
    QList<MoviePtr> premiumSeries;  // typed "premium_series"
    QList<MoviePtr> featuredMovies;
    QList<MoviePtr> carouselMix;
    QList<MoviePtr> recentlyAdded;
    QList<MoviePtr> trending;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    bool isOffline = false;
    // "Todos" (all) first, then the genres of the grids' filter.
    const QStringList genreOptions;

    // Reloads everything; completes when the store has settled.
    QCoro::Task<void> fetchMovies();

    // Up to ten titles, most viewed first; equal views are ordered by
    // (numeric id XOR week of the year), largest first. Worked out anew.
    QList<MoviePtr> top10Global() const;
    QList<MoviePtr> top10Global(int week) const;
    // Whole days since local midnight of 1 January of `now`'s year, over 7.
    static int weekOfYear(const QDateTime& now);

    // Up to ten titles sharing the most frequent genre of `items`, never one
    // of the items themselves.
    QList<MoviePtr> getRecommendations(const QList<MoviePtr>& items) const;

    // Lower case, accents of a e i o u folded, blanks at both ends removed
    // ("ñ" and every other character stay).
    static QString _normalize(const QString& text);

    // movieList, then seriesList, then animeList.
    QList<MoviePtr> allTitles() const;

    // Works the derived rows out again (carousel mix, recently added,
    // trending) and notifies; with no titles at all nothing changes.
    void _updateDynamicContent();

    // Compares the catalogue with the titles seen before and announces up
    // to three new ones.
    void _checkAndNotifyNewReleases();

    // Tests shorten the refresh period; takes effect at the next start.
    void setDynamicRefreshInterval(std::chrono::milliseconds interval) { _refreshInterval = interval; }
    bool hasRefreshTimer() const { return _refreshTimer != nullptr; }

    static void sortAnime(QList<MoviePtr>& list);
    static void sortSeries(QList<MoviePtr>& list);

signals:
    void changed();

private:
    QCoro::Task<void> _loadFromCache();
    void _startDynamicRefreshTimer();

    std::shared_ptr<CatalogueSource> _api;
    std::shared_ptr<CatalogueCache> _cache;
    QTimer* _refreshTimer = nullptr;
    std::chrono::milliseconds _refreshInterval = kDynamicRefreshInterval;
};
