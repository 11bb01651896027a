/*
 * Carries out the readings declared in json_values.h. Numbers and booleans are first turned into
 * text by valueText, and parseInteger then reads integers from that text; integerOf takes a
 * shortcut for doubles that already hold a whole number. RowValue keeps a JSON string as a QString
 * and any other kind as a QJsonValue, and each of its readings passes the value to the matching
 * free function. Both readText overloads apply the RowValue rule, so rows held as objects and rows
 * scanned from bytes fail the same way.
 */
#include "app/models/json_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <limits>

namespace json {

QJsonValue firstPresent(const QJsonObject& object, std::initializer_list<QLatin1StringView> keys) {
    for (const QLatin1StringView key : keys) {
        const auto it = object.constFind(key);
        // A null under an earlier key counts as missing, so the search moves on to the next key.
        if (it != object.constEnd() && !isAbsent(it.value())) return it.value();
    }
    return QJsonValue(QJsonValue::Undefined);
}

QString valueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        constexpr qint64 kSentinel = std::numeric_limits<qint64>::min();
        const qint64 whole = value.toInteger(kSentinel);
        if (whole != kSentinel || value.toDouble() == double(kSentinel)) return QString::number(whole);
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

std::optional<qint64> parseInteger(QStringView text) {
    // Blanks are trimmed only at the ends; a blank inside the digits is refused as a non-digit.
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        text = text.mid(1);
        if (text.isEmpty()) return std::nullopt;
    }
    // Accumulate negatively so that the smallest 64-bit value fits too.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c.unicode() - u'0';
        // This is value*10 - digit >= kMin after dividing by 10; truncation toward zero rounds the
        // bound up. For example, with value -922337203685477580, the digit 8 passes and reaches
        // kMin, while 9 gives nothing.
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // Without a sign, the text "9223372036854775808" reaches kMin, which has no positive
    // counterpart.
    if (value == kMin) return std::nullopt;
    return -value;
}

std::optional<qint64> integerOf(const QJsonValue& value) {
    if (isAbsent(value)) return std::nullopt;
    if (value.isDouble()) {
        constexpr qint64 kSentinel = std::numeric_limits<qint64>::min();
        // Fractions, out-of-range doubles and the kMin double fall through to their text. That
        // text gives "1.5", which is refused, and "-9223372036854775808", which is read.
        const qint64 whole = value.toInteger(kSentinel);
        if (whole != kSentinel) return whole;
    }
    // Strings are parsed ("12" gives 12); booleans, lists and objects give nothing because their
    // text is not digits.
    return parseInteger(valueText(value));
}

namespace {

std::optional<int> narrowed(std::optional<qint64> n) {
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

}  // namespace

std::optional<int> intOf(const QJsonValue& value) { return narrowed(integerOf(value)); }

QString kindName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("boolean");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("text");
    case QJsonValue::Array: return QStringLiteral("list");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

bool readText(const QJsonObject& object, std::initializer_list<QLatin1StringView> keys,
              QLatin1StringView field, std::optional<QString>* out, QString* error) {
    return readText(RowValue(firstPresent(object, keys)), field, out, error);
}

bool readText(const RowValue& value, QLatin1StringView field, std::optional<QString>* out, QString* error) {
    // Absent leaves `out` empty, not "", and counts as success.
    if (value.isAbsent()) {
        out->reset();
        return true;
    }
    if (!value.isText()) {
        // For example, "titulo must be text, not number"; `error` may be null.
        if (error) *error = QStringLiteral("%1 must be text, not %2").arg(field, value.kindName());
        return false;
    }
    *out = value.text();
    return true;
}

RowValue::RowValue(const QJsonValue& value) {
    // A string lives only in _text; _value stays Undefined, and _isText keeps isAbsent false.
    if (value.isString()) {
        _isText = true;
        _text = value.toString();
    } else {
        _value = value;
    }
}

RowValue RowValue::fromText(QString text) {
    RowValue v;
    v._isText = true;
    v._text = std::move(text);
    return v;
}

std::optional<qint64> RowValue::integer() const { return _isText ? parseInteger(_text) : integerOf(_value); }

std::optional<int> RowValue::toInt() const { return narrowed(integer()); }

}  // namespace json
