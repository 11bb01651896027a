#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <optional>

// Which table a title comes from. Movies, series and anime are kept in
// different tables whose ids overlap, so a title is only known by its kind
// and its id together: movie 12 and series 12 are different titles.
enum class TitleKind { Movie, Series, Anime };

// "movie", "series", "anime".
QString titleKindName(TitleKind kind);
// The kind a content type names ("movie", "series", "anime"); anything else
// gives nothing.
std::optional<TitleKind> titleKindFromName(QStringView name);

struct TitleKey {
    TitleKind kind = TitleKind::Movie;
    QString id;

    friend bool operator==(const TitleKey& a, const TitleKey& b) { return a.kind == b.kind && a.id == b.id; }
    friend bool operator!=(const TitleKey& a, const TitleKey& b) { return !(a == b); }
    // "series/12": one text per title, for sets and maps keyed by text.
    QString toString() const;
};

inline size_t qHash(const TitleKey& key, size_t seed = 0) {
    return qHashMulti(seed, int(key.kind), key.id);
}

class Movie;

// Lists on screen follow the store's lists title by title. A title of a list
// is known by its type text and its id ("premium_movie" and "movie" are
// different rows of one list); a title without an id by its type and its
// titulo.
bool sameListTitle(const Movie& a, const Movie& b);
// The same as text, for maps keyed by title.
QString listTitleKey(const Movie& movie);
// Whether two titles show the same: every field but the episodes (a row of a
// list draws no episode).
bool sameTitleFacts(const Movie& a, const Movie& b);
