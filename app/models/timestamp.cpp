/*
 * Parses ISO-8601 style text into a Timestamp, which is an instant in microseconds since the Unix
 * epoch plus the UTC offset it was written in, and writes it back at microsecond precision.
 * Parsing walks the text with a digit-field Scanner. It then turns the calendar fields into epoch
 * seconds through daysFromCivil when the text gives an offset, or through localWallTime when it
 * does not. Writing reverses this: it shifts the instant into the kept offset, splits it with
 * floorDiv so times before 1970 round down, and rebuilds the date with civilFromDays.
 */
#include "app/models/timestamp.h"

#include <chrono>

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(int y, int m, int d) {
    // Years are counted from March, so February and its leap day come last and January and
    // February belong to the previous year. For example, 1970-01-01 gives y 1969, doy 306, doe
    // 135080 and era 4, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, int* y, int* m, int* d) {
    // Moves day 0 from 1970-01-01 to 0000-03-01, the start of a March-based era, undoing the last
    // step of daysFromCivil.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return kDays[m - 1];
}

// Rounds toward minus infinity, which plain / does not do for negatives: floorDiv(-1, 1000000) is
// -1, not 0.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// A cursor over the text that reads fixed-width digit fields.
class Scanner {
public:
    explicit Scanner(QStringView text) : _text(text) {}

    bool atEnd() const { return _pos >= _text.size(); }
    QChar peek() const { return atEnd() ? QChar() : _text.at(_pos); }
    void skip() { ++_pos; }
    bool take(QChar c) {
        if (peek() != c) return false;
        ++_pos;
        return true;
    }
    bool isDigit() const { return !atEnd() && peek() >= u'0' && peek() <= u'9'; }

    // Exactly `width` decimal digits.
    bool digits(int width, int* out) {
        // The result is stored only when every digit is present, so a short field leaves *out
        // unchanged even though the cursor has moved past the digits it read.
        int value = 0;
        for (int i = 0; i < width; ++i) {
            if (!isDigit()) return false;
            value = value * 10 + (peek().unicode() - u'0');
            ++_pos;
        }
        *out = value;
        return true;
    }

private:
    QStringView _text;
    qsizetype _pos = 0;
};

}  // namespace

std::optional<Timestamp> Timestamp::parse(QStringView text) {
    // Surrounding whitespace is ignored. The date must be exactly four, two and two digits, so
    // negative or five-digit years are rejected.
    Scanner s(text.trimmed());
    int year = 0, month = 0, day = 0;
    if (!s.digits(4, &year) || !s.take(u'-') || !s.digits(2, &month) || !s.take(u'-') ||
        !s.digits(2, &day))
        return std::nullopt;
    // The day is checked against the real month length, so 2026-02-29 and 2026-04-31 give nothing.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    qint64 fractionMicros = 0;
    std::optional<int> offset;
    if (!s.atEnd()) {
        const QChar sep = s.peek();
        if (sep != u'T' && sep != u't' && sep != u' ') return std::nullopt;
        s.skip();
        if (!s.digits(2, &hour) || !s.take(u':') || !s.digits(2, &minute)) return std::nullopt;
        if (s.take(u':')) {
            if (!s.digits(2, &second)) return std::nullopt;
            if (s.peek() == u'.' || s.peek() == u',') {
                s.skip();
                if (!s.isDigit()) return std::nullopt;
                // Only the first six digits are kept, and the value is then scaled to
                // microseconds: ".5" gives 5 × 10^5 = 500000, and ".1234567" gives 123456.
                int count = 0;
                while (s.isDigit()) {
                    if (count < 6) fractionMicros = fractionMicros * 10 + (s.peek().unicode() - u'0');
                    ++count;
                    s.skip();
                }
                for (int i = count; i < 6; ++i) fractionMicros *= 10;
            }
        }
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;

        if (s.take(u'Z') || s.take(u'z')) {
            offset = 0;
        } else if (s.peek() == u'+' || s.peek() == u'-') {
            const int sign = s.peek() == u'-' ? -1 : 1;
            s.skip();
            int offHours = 0, offMinutes = 0;
            if (!s.digits(2, &offHours)) return std::nullopt;
            // The minutes are optional and may follow with or without a colon: "+05:30" and
            // "+0530" give 19800 seconds, "+05" gives 18000, and "-03" gives −10800.
            if (s.take(u':')) {
                if (!s.digits(2, &offMinutes)) return std::nullopt;
            } else if (s.isDigit()) {
                if (!s.digits(2, &offMinutes)) return std::nullopt;
            }
            if (offHours > 23 || offMinutes > 59) return std::nullopt;
            offset = sign * (offHours * 3600 + offMinutes * 60);
        }
        if (!s.atEnd()) return std::nullopt;
    }

    if (!offset) {
        // Wall time of this machine's zone.
        const QDateTime local = localWallTime(QDate(year, month, day), QTime(hour, minute, second));
        // The fraction is added after the local conversion, which counts whole seconds. The kept
        // offset is the one the local zone has at that instant.
        if (!local.isValid()) return std::nullopt;
        return fromMicroseconds(local.toSecsSinceEpoch() * kMicrosPerSecond + fractionMicros,
                                local.offsetFromUtc());
    }
    // For example, 2026-08-21T10:15:30+02:00 gives the wall seconds of 10:15:30 that day, and
    // subtracting 7200 gives the instant 08:15:30 UTC, kept with offset 7200.
    const qint64 wallSeconds =
        daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    return fromMicroseconds((wallSeconds - *offset) * kMicrosPerSecond + fractionMicros, *offset);
}

Timestamp Timestamp::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime);
    return fromMicroseconds(micros, local.offsetFromUtc());
}

Timestamp Timestamp::fromMicroseconds(qint64 microsecondsSinceEpoch, int offsetSeconds) {
    Timestamp t;
    t._micros = microsecondsSinceEpoch;
    t._offsetSeconds = offsetSeconds;
    return t;
}

std::optional<Timestamp> Timestamp::fromDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return std::nullopt;
    return fromMicroseconds(dateTime.toMSecsSinceEpoch() * 1000, dateTime.offsetFromUtc());
}

QString Timestamp::toIsoString() const {
    // The work is done on wall-clock microseconds in the kept offset, so the written fields show
    // that local reading, not UTC.
    const qint64 wallMicros = _micros + qint64(_offsetSeconds) * kMicrosPerSecond;
    const qint64 wallSeconds = floorDiv(wallMicros, kMicrosPerSecond);
    const qint64 fraction = wallMicros - wallSeconds * kMicrosPerSecond;
    const qint64 days = floorDiv(wallSeconds, kSecondsPerDay);
    const qint64 secondOfDay = wallSeconds - days * kSecondsPerDay;
    int y = 0, m = 0, d = 0;
    civilFromDays(days, &y, &m, &d);
    const int absOffset = _offsetSeconds < 0 ? -_offsetSeconds : _offsetSeconds;
    // Written digit by digit into one buffer: the cache writes one of these
    // for every title it stores.
    char16_t buf[32];
    // The longest form, with a four-digit year, fills all 32 slots: 10 for the date, 1 for the
    // separator, 15 for the time with its fraction, and 6 for the offset.
    int n = 0;
    const auto put = [&](qint64 value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) buf[n + i] = char16_t(u'0' + value % 10);
        n += width;
    };
    // Years outside 0..9999 are left out of the buffer and put in front afterwards, so 12345 is
    // written in full.
    const bool plainYear = y >= 0 && y <= 9999;
    if (plainYear) put(y, 4);
    buf[n++] = u'-';
    put(m, 2);
    buf[n++] = u'-';
    put(d, 2);
    buf[n++] = u'T';
    put(secondOfDay / 3600, 2);
    buf[n++] = u':';
    put(secondOfDay / 60 % 60, 2);
    buf[n++] = u':';
    put(secondOfDay % 60, 2);
    buf[n++] = u'.';
    put(fraction, 6);
    buf[n++] = _offsetSeconds < 0 ? u'-' : u'+';
    put(absOffset / 3600, 2);
    buf[n++] = u':';
    put(absOffset / 60 % 60, 2);
    const QString rest(reinterpret_cast<const QChar*>(buf), n);
    return plainYear ? rest : QString::number(y).rightJustified(4, u'0') + rest;
}

QDateTime Timestamp::toDateTime() const {
    // floorDiv makes times before the epoch round down: −1 microsecond becomes −1 millisecond, so
    // the date stays 1969-12-31.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(_micros, 1000), Qt::OffsetFromUTC, _offsetSeconds);
}

QDateTime localWallTime(QDate date, QTime time) {
    if (!date.isValid() || !time.isValid()) return {};
    const QDateTime local(date, time, Qt::LocalTime);
    // The local reading is taken only when it is valid and keeps the same date and time. Any other
    // reading is treated as falling inside a gap.
    if (local.isValid() && local.date() == date && local.time() == time) return local;
    // Inside a gap: take the reading as UTC, then shift it by the offset of
    // a day earlier (gaps are an hour or two; zones change rarely).
    const QDateTime asUtc(date, time, Qt::UTC);
    const qint64 wallMs = asUtc.toMSecsSinceEpoch();
    // The offset one day earlier stands for the offset in force before the gap. Subtracting it
    // from the reading taken as UTC gives the instant.
    const int before = QDateTime::fromMSecsSinceEpoch(wallMs - kSecondsPerDay * 1000, Qt::LocalTime).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(wallMs - qint64(before) * 1000, Qt::LocalTime);
}
