/*
 * Stores one watch-history entry as JSON and reads it back. Writing builds the object text with
 * storedjson::orderedObject, so the keys stay in field order and absent optional values appear as
 * null. Reading runs one checked reader per key, chained with &&, so the first bad key stops the
 * read and its message is the one left in `error`. The date is read through Timestamp, and
 * progress is derived from the two second counts.
 */
#include "app/models/watch_history_item.h"

#include "app/models/stored_json.h"
#include "app/models/timestamp.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

template <typename T>
QJsonValue orNull(const std::optional<T>& value) {
    // Absent values are written as null rather than left out, so every stored object carries every
    // key.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

bool fail(QString* error, const QString& text) {
    // The error pointer may be null, in which case the message is dropped.
    if (error) *error = text;
    return false;
}

bool readString(const QJsonObject& object, const QString& key, QString* out, QString* error) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) return fail(error, QStringLiteral("\"%1\" is not a text").arg(key));
    *out = value.toString();
    return true;
}

bool readOptionalString(const QJsonObject& object, const QString& key, std::optional<QString>* out,
                        QString* error) {
    const QJsonValue value = object.value(key);
    // A missing key and an explicit null both read as absent.
    if (value.isNull() || value.isUndefined()) {
        out->reset();
        return true;
    }
    if (!value.isString()) return fail(error, QStringLiteral("\"%1\" is not a text or null").arg(key));
    *out = value.toString();
    return true;
}

// Adds an int range check to storedjson::wholeNumber: 3e9 and 10.5 are rejected, and so is a
// number written as a string such as "10".
std::optional<int> wholeNumber(const QJsonValue& value) {
    const std::optional<qint64> number = storedjson::wholeNumber(value);
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

bool readInt(const QJsonObject& object, const QString& key, int* out, QString* error) {
    const auto number = wholeNumber(object.value(key));
    if (!number) return fail(error, QStringLiteral("\"%1\" is not an integer").arg(key));
    *out = *number;
    return true;
}

bool readOptionalInt(const QJsonObject& object, const QString& key, std::optional<int>* out,
                     QString* error) {
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined()) {
        out->reset();
        return true;
    }
    const auto number = wholeNumber(value);
    if (!number) return fail(error, QStringLiteral("\"%1\" is not an integer or null").arg(key));
    *out = *number;
    return true;
}

bool readId(const QJsonObject& object, const QString& key, QString* out, QString* error) {
    const QJsonValue value = object.value(key);
    // Null, a missing key, an array and an object all fail with the same "is missing" message.
    switch (value.type()) {
    case QJsonValue::String: *out = value.toString(); return true;
    case QJsonValue::Bool: *out = value.toBool() ? QStringLiteral("true") : QStringLiteral("false"); return true;
    // A number that is not whole uses the shortest text that reads back as the same double, so 1.5
    // gives "1.5".
    case QJsonValue::Double:
        // Whole numbers through an integer path: 42, never 42.0 or 4.2e+01.
        if (const auto whole = storedjson::wholeNumber(value)) *out = QString::number(*whole);
        else *out = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return true;
    default: return fail(error, QStringLiteral("\"%1\" is missing").arg(key));
    }
}

}  // namespace

double WatchHistoryItem::progressPercentage() const {
    // A zero duration gives 0 instead of dividing by zero. A negative result clamps to 0, and a
    // position past the end clamps to 100, e.g. 7000 of 6000 seconds.
    if (totalDuration == 0) return 0;
    return std::clamp(double(lastPosition) / double(totalDuration) * 100.0, 0.0, 100.0);
}

// For example, 5400 of 6000 seconds is exactly 90 % and does not count.
bool WatchHistoryItem::isAlmostFinished() const { return progressPercentage() > 90.0; }

bool WatchHistoryItem::matches(const QString& otherMovieId, std::optional<int> otherSeason,
                               std::optional<int> otherEpisode) const {
    // This uses std::optional equality: absent equals absent, and absent never equals a number.
    return movieId == otherMovieId && seasonNumber == otherSeason && episodeNumber == otherEpisode;
}

QString WatchHistoryItem::toString() const {
    return QStringLiteral("WatchHistoryItem(movieId: %1, title: %2, progress: %3%)")
        .arg(movieId, title, QString::number(progressPercentage(), 'f', 1));
}

QByteArray WatchHistoryItem::toJsonText() const {
    // lastWatched is written with milliseconds, a form that Timestamp::parse accepts when the
    // entry is read back.
    return storedjson::orderedObject({
        {QStringLiteral("movieId"), movieId},
        {QStringLiteral("title"), title},
        {QStringLiteral("imageUrl"), imageUrl},
        {QStringLiteral("lastPosition"), lastPosition},
        {QStringLiteral("totalDuration"), totalDuration},
        {QStringLiteral("lastWatched"), lastWatched.toString(Qt::ISODateWithMs)},
        {QStringLiteral("type"), type},
        {QStringLiteral("seasonNumber"), orNull(seasonNumber)},
        {QStringLiteral("episodeNumber"), orNull(episodeNumber)},
        {QStringLiteral("episodeTitle"), orNull(episodeTitle)},
        {QStringLiteral("videoUrl"), orNull(videoUrl)},
    });
}

QJsonObject WatchHistoryItem::toJson() const {
    // Parsing the written text back gives an object with the same values, but QJsonObject does not
    // keep the key order.
    return QJsonDocument::fromJson(toJsonText()).object();
}

std::optional<WatchHistoryItem> WatchHistoryItem::fromJson(const QJsonObject& object, QString* error) {
    WatchHistoryItem item;
    QString watched;
    // Fields filled before a failing key are discarded together with the item.
    const bool ok = readId(object, QStringLiteral("movieId"), &item.movieId, error) &&
                    readString(object, QStringLiteral("title"), &item.title, error) &&
                    readString(object, QStringLiteral("imageUrl"), &item.imageUrl, error) &&
                    readInt(object, QStringLiteral("lastPosition"), &item.lastPosition, error) &&
                    readInt(object, QStringLiteral("totalDuration"), &item.totalDuration, error) &&
                    readString(object, QStringLiteral("lastWatched"), &watched, error) &&
                    readString(object, QStringLiteral("type"), &item.type, error) &&
                    readOptionalInt(object, QStringLiteral("seasonNumber"), &item.seasonNumber, error) &&
                    readOptionalInt(object, QStringLiteral("episodeNumber"), &item.episodeNumber, error) &&
                    readOptionalString(object, QStringLiteral("episodeTitle"), &item.episodeTitle, error) &&
                    readOptionalString(object, QStringLiteral("videoUrl"), &item.videoUrl, error);
    if (!ok) return std::nullopt;
    // Through Timestamp: QDateTime::fromString answers invalid for a local
    // time that falls in a gap of the current zone (a text written in another
    // zone, or under older zone rules), and one such entry would cost the
    // whole history.
    if (const auto parsed = Timestamp::parse(watched)) item.lastWatched = parsed->toDateTime().toLocalTime();
    // Text that Timestamp cannot parse leaves lastWatched as the default invalid QDateTime, which
    // is caught here. A parsed value has already been brought into this machine's local time at
    // millisecond precision.
    if (!item.lastWatched.isValid()) {
        fail(error, QStringLiteral("\"lastWatched\" is not an ISO-8601 date and time: ") + watched);
        return std::nullopt;
    }
    return item;
}
