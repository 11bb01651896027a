#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// How far the viewer got in one title, episode or tutorial video.
//
// Two entries are the same entry when their movieId texts are equal and
// their season and episode numbers are each equal; an absent number equals
// only an absent number.
struct WatchHistoryItem {
    QString movieId;  // a title id, "<titleId>_ep_<n>" or "tutorial_0"
    QString title;
    QString imageUrl;
    int lastPosition = 0;   // whole seconds
    int totalDuration = 0;  // whole seconds
    QDateTime lastWatched;  // local time of the save
    QString type;
    std::optional<int> seasonNumber;
    std::optional<int> episodeNumber;
    std::optional<QString> episodeTitle;
    std::optional<QString> videoUrl;

    // lastPosition / totalDuration × 100, clamped to 0..100; 0 without a duration.
    double progressPercentage() const;
    // Strictly above 90 %.
    bool isAlmostFinished() const;

    bool matches(const QString& otherMovieId, std::optional<int> otherSeason,
                 std::optional<int> otherEpisode) const;

    // "WatchHistoryItem(movieId: ..., title: ..., progress: 12.5%)", for the debug log.
    QString toString() const;

    // The stored object: all eleven keys in field order, absent optional
    // values as null, the positions as JSON integers.
    QByteArray toJsonText() const;
    QJsonObject toJson() const;

    // Reads a stored object. Texts must be strings, the positions integers,
    // season and episode integers or null, episodeTitle and videoUrl strings
    // or null, lastWatched an ISO-8601 date and time; movieId may be any
    // scalar (the number 42 reads as "42"). Anything else fails with `error`.
    static std::optional<WatchHistoryItem> fromJson(const QJsonObject& object, QString* error = nullptr);
};
