#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <compare>
#include <optional>

// A point in time to the microsecond, with the UTC offset it was written in.
// The backend writes creation times with microseconds ("...30.123456+00:00");
// QDateTime keeps milliseconds only, so records and the local cache use this
// type to give back exactly what they were given.
//
// Equality and ordering compare instants: 10:00+00:00 equals 11:00+01:00.
class Timestamp {
public:
    // The Unix epoch in UTC.
    Timestamp() = default;

    // Accepts the forms the backend and ISO-8601 writers use:
    //   2026-08-21T10:15:30.123456+00:00   "T" or a space between date and time
    //   2026-08-21 10:15:30+00             an offset of hours only
    //   2026-08-21T10:15:30.123Z           "Z" for UTC; 1 to 9 fraction digits
    //   2026-08-21T10:15:30+0530           an offset without a colon
    //   2026-08-21T10:15:30.5              no offset: local time of this machine
    //   2026-08-21T10:15 / 2026-08-21      seconds, or the whole time, left out
    // Digits past the sixth of a fraction are dropped. Anything else, including
    // an impossible date or time, gives nothing.
    static std::optional<Timestamp> parse(QStringView text);

    // Now, in this machine's local offset.
    static Timestamp now();

    static Timestamp fromMicroseconds(qint64 microsecondsSinceEpoch, int offsetSeconds = 0);
    // An invalid QDateTime gives nothing.
    static std::optional<Timestamp> fromDateTime(const QDateTime& dateTime);

    qint64 microsecondsSinceEpoch() const { return _micros; }
    int offsetSeconds() const { return _offsetSeconds; }

    // The same instant shown in another offset.
    Timestamp withOffset(int offsetSeconds) const { return fromMicroseconds(_micros, offsetSeconds); }

    // "2026-08-21T10:15:30.123456+00:00": the wall time in the kept offset,
    // six fraction digits, always an offset. parse() reads it back exactly.
    QString toIsoString() const;

    // Millisecond precision, in the kept offset (for display and arithmetic).
    QDateTime toDateTime() const;

    friend bool operator==(const Timestamp& a, const Timestamp& b) { return a._micros == b._micros; }
    friend std::strong_ordering operator<=>(const Timestamp& a, const Timestamp& b) {
        return a._micros <=> b._micros;
    }

private:
    qint64 _micros = 0;
    int _offsetSeconds = 0;
};

// The instant a wall-clock reading of this machine's zone stands for. A
// reading inside a gap (the hour skipped when clocks go forward, which a
// text written before a change of zone or of zone rules can hold) is read
// with the offset in force just before the gap, as the clock would have
// shown it had it not jumped: 02:30 on a night that skips 02:00-03:00
// becomes 03:30. An invalid date or time gives an invalid QDateTime.
QDateTime localWallTime(QDate date, QTime time);

