#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/models/movie.h"

// The rules the catalogue grids and the search share: the priority titles,
// the airing status, the new-release rule, the grids' filter and orders,
// the grids' column count and the year filter's values.
namespace catalogue {

// The filter value meaning "no filter".
inline const QString kAll = QStringLiteral("Todos");
// The status of a title still being broadcast, exactly as the backend writes it.
inline const QString kAiringStatus = QStringLiteral("En emision");
// A title created at most this many whole days ago is a new release.
inline constexpr qint64 kNewReleaseDays = 10;
// How many years the year filter offers, the current one included.
inline constexpr int kYearOptionCount = 15;

// The 21 title fragments that put a title ahead in the anime grid and in the
// search results, in their stored order.
const QStringList& priorityTitles();
// Whether the title, in lower case, contains one of the fragments in lower case.
bool isPriorityTitle(const QString& titulo);
bool isPriorityTitle(const Movie& movie);
// The status is exactly "En emision" (no accent).
bool isAiring(const Movie& movie);

// Whole days from `then` to `now`, any fraction of a day dropped (toward
// zero, so a time in the future gives 0 or less).
qint64 wholeDaysSince(const QDateTime& then, const QDateTime& now);
// The title has a creation time at most kNewReleaseDays whole days before `now`.
bool isNewRelease(const Movie& movie, const QDateTime& now);

// The grids' filter: `genre` is kAll or exactly one of the title's genres
// (case and accents count), and `year` is kAll or the title's year in decimal.
bool passesGridFilter(const Movie& movie, const QString& genre, const QString& year);
// The titles of `list` that pass, in list order. `list` is not changed.
QList<MoviePtr> filterForGrid(const QList<MoviePtr>& list, const QString& genre, const QString& year);

// The series grid's order: airing first; then the later creation time (a
// title with one before one without); then the larger year; then more views.
void sortForSeriesGrid(QList<MoviePtr>& list);
// The anime grid's order: airing first; then priority titles; then more
// views; then the larger year.
void sortForAnimeGrid(QList<MoviePtr>& list);
// Whether two titles compare equal in the series (anime) grid's order: a
// title replaced by one of the same place keeps its place in a sorted list
// (the sorts are stable).
bool sameSeriesGridPlace(const Movie& a, const Movie& b);
bool sameAnimeGridPlace(const Movie& a, const Movie& b);

// Columns of a catalogue grid for a window `width` logical pixels wide:
// 6 above 1200, 4 above 800, else 2.
int gridColumnCount(int width);

// The year filter's values: kAll, then the year of `today` and the 14 before
// it, newest first.
QStringList yearOptions(const QDate& today);

}  // namespace catalogue
