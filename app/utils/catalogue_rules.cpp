/*
 * Holds the rules shared by the catalogue grids and search. Priority tests fold the title and
 * fragments to lower case and cache each answer per exact title text. The grid sorts compute one
 * key per title, then stable-sort the keys, so equal keys keep their input order. The same-place
 * checks compare the same key fields that the sorts order by.
 */
#include "app/utils/catalogue_rules.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace catalogue {

const QStringList& priorityTitles() {
    static const QStringList list{
        QStringLiteral("Jujutsu Kaisen"),   QStringLiteral("Dr. Stone: Science Future"),
        QStringLiteral("Golden Kamuy"),     QStringLiteral("Sakamoto Days"),
        QStringLiteral("Solo Leveling"),    QStringLiteral("Frieren"),
        QStringLiteral("Oshi no Ko"),       QStringLiteral("Hell's Paradise"),
        QStringLiteral("Fire Force"),       QStringLiteral("My Hero Academia"),
        QStringLiteral("Fate"),             QStringLiteral("Medalist"),
        QStringLiteral("Darwin Jihen"),     QStringLiteral("Mato Seihei no Slave"),
        QStringLiteral("Blue Lock"),        QStringLiteral("Bleach"),
        QStringLiteral("Kuroiwa Medaka"),   QStringLiteral("Hana wa Saku, Shura no Gotoku"),
        QStringLiteral("Honey Lemon Soda"), QStringLiteral("Magic Maker"),
        QStringLiteral("Douse, Koishite Shimaunda."),
    };
    return list;
}

bool isPriorityTitle(const QString& titulo) {
    // Built on the first call and reused afterwards.
    static const QStringList lowered = [] {
        QStringList out;
        for (const QString& f : priorityTitles()) out << f.toLower();
        return out;
    }();
    // The answer depends on the text alone and a grid asks it for thousands
    // of titles at every redraw: remember it per text (UI thread only; the
    // memory is dropped when it outgrows any catalogue).
    static QHash<QString, bool> known;
    constexpr qsizetype kMaxKnown = 100000;
    const auto hit = known.constFind(titulo);
    if (hit != known.constEnd()) return *hit;
    // The cache key is the unfolded text, so "Frieren" and "frieren" are cached separately, though
    // they give the same answer.
    const QString title = titulo.toLower();
    const bool priority =
        std::any_of(lowered.begin(), lowered.end(), [&](const QString& f) { return title.contains(f); });
    // The whole cache is dropped at the limit rather than trimmed, so the next lookups start
    // fresh.
    if (known.size() >= kMaxKnown) known.clear();
    known.insert(titulo, priority);
    return priority;
}

// A title with no text is tested as "", which contains none of the fragments and so is never a
// priority.
bool isPriorityTitle(const Movie& movie) { return isPriorityTitle(movie.titulo().value_or(QString())); }

bool isAiring(const Movie& movie) { return movie.status() && *movie.status() == kAiringStatus; }

qint64 wholeDaysSince(const QDateTime& then, const QDateTime& now) {
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    // Integer division truncates: 1.9 days gives 1, and half a day in the future gives 0.
    return (now.toMSecsSinceEpoch() - then.toMSecsSinceEpoch()) / kDayMs;  // truncates toward zero
}

bool isNewRelease(const Movie& movie, const QDateTime& now) {
    if (!movie.createdAt()) return false;
    // Microseconds are cut to milliseconds, which is all wholeDaysSince measures.
    const qint64 createdMs = movie.createdAt()->microsecondsSinceEpoch() / 1000;
    // Created 10 days and 23 hours before `now` gives 10, a new release; 11 full days gives 11,
    // not one.
    return wholeDaysSince(QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC), now) <= kNewReleaseDays;
}

bool passesGridFilter(const Movie& movie, const QString& genre, const QString& year) {
    if (genre != kAll) {
        if (!movie.generos() || !movie.generos()->contains(genre)) return false;
    }
    if (year != kAll) {
        // The year is compared as decimal text, so the filter value must be written exactly as
        // QString::number gives it (no padding or sign).
        if (!movie.anio() || QString::number(*movie.anio()) != year) return false;
    }
    return true;
}

QList<MoviePtr> filterForGrid(const QList<MoviePtr>& list, const QString& genre, const QString& year) {
    QList<MoviePtr> out;
    out.reserve(list.size());
    for (const MoviePtr& m : list)
        if (passesGridFilter(*m, genre, year)) out << m;
    return out;
}

namespace {

// Sorts `list` by keys worked out once per title rather than once per
// comparison (the priority test alone is 21 substring searches).
template <typename Key, typename MakeKey, typename Less>
void sortByKeys(QList<MoviePtr>& list, MakeKey makeKey, Less less) {
    std::vector<std::pair<Key, MoviePtr>> keyed;
    keyed.reserve(list.size());
    for (const MoviePtr& m : list) keyed.emplace_back(makeKey(*m), m);
    // stable_sort keeps titles with equal keys in their input order, which the same-place checks
    // rely on.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    // Pointers are moved back into the original list in sorted order; only the order changes.
    for (qsizetype i = 0; i < list.size(); ++i) list[i] = std::move(keyed[size_t(i)].second);
}

}  // namespace

namespace {

// `created` is 0 when the title has no creation time; `hasCreated` tells that case apart from a
// real zero.
struct SeriesKey {
    bool airing;
    bool hasCreated;
    qint64 created;
    int year;
    qint64 views;
    // The defaulted equality compares every field, matching the tie rules of sortForSeriesGrid.
    bool operator==(const SeriesKey&) const = default;
};

SeriesKey seriesKey(const Movie& m) {
    return SeriesKey{isAiring(m), bool(m.createdAt()), m.createdAt() ? m.createdAt()->microsecondsSinceEpoch() : 0,
                     m.anio().value_or(0), m.vistas()};
}

struct AnimeKey {
    bool airing;
    bool priority;
    qint64 views;
    int year;
};

AnimeKey animeKey(const Movie& m) { return AnimeKey{isAiring(m), isPriorityTitle(m), m.vistas(), m.anio().value_or(0)}; }

}  // namespace

void sortForSeriesGrid(QList<MoviePtr>& list) {
    // Each comparator returns true when `a` goes before `b`; true sorts ahead at every step.
    sortByKeys<SeriesKey>(list, seriesKey, [](const SeriesKey& a, const SeriesKey& b) {
        if (a.airing != b.airing) return a.airing;
        if (a.hasCreated != b.hasCreated) return a.hasCreated;
        // Reached with hasCreated equal, so creation times are compared only when both titles have
        // one.
        if (a.hasCreated && a.created != b.created) return a.created > b.created;
        // A missing year counts as 0, so such titles go after any title with a year.
        if (a.year != b.year) return a.year > b.year;
        return a.views > b.views;
    });
}

void sortForAnimeGrid(QList<MoviePtr>& list) {
    sortByKeys<AnimeKey>(list, animeKey, [](const AnimeKey& a, const AnimeKey& b) {
        if (a.airing != b.airing) return a.airing;
        if (a.priority != b.priority) return a.priority;
        if (a.views != b.views) return a.views > b.views;
        return a.year > b.year;
    });
}

bool sameSeriesGridPlace(const Movie& a, const Movie& b) { return seriesKey(a) == seriesKey(b); }
// Equal title text gives equal priority, so only differing titles cost the fragment test; the
// other three fields are the anime key's.
bool sameAnimeGridPlace(const Movie& a, const Movie& b) {
    // The same title text is the same priority without asking the list.
    return isAiring(a) == isAiring(b) && a.vistas() == b.vistas() && a.anio().value_or(0) == b.anio().value_or(0) &&
           (a.titulo() == b.titulo() || isPriorityTitle(a) == isPriorityTitle(b));
}

int gridColumnCount(int width) {
    // The bounds are strict: exactly 1200 gives 4 columns and exactly 800 gives 2.
    if (width > 1200) return 6;
    if (width > 800) return 4;
    return 2;
}

QStringList yearOptions(const QDate& today) {
    QStringList out{kAll};
    // For a current year Y the list is kAll, Y, Y-1, …, Y-14.
    for (int i = 0; i < kYearOptionCount; ++i) out << QString::number(today.year() - i);
    return out;
}

}  // namespace catalogue
