#pragma once

// Reading backend rows: the same fact arrives under several keys and as
// several JSON kinds (an id as 12 or "12", a year as "2020"). These helpers
// give one reading of each, shared by the records and the REST client.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>

namespace json {

// True for a missing key's value and for JSON null.
inline bool isAbsent(const QJsonValue& value) { return value.isNull() || value.isUndefined(); }

// The value of the first key whose value is present (not null); Undefined when none is.
QJsonValue firstPresent(const QJsonObject& object, std::initializer_list<QLatin1StringView> keys);

// The value as text: strings unchanged, whole numbers as their digits (12,
// never 12.0 or 1.2e+07), other numbers in their shortest form, booleans as
// true/false, lists and objects as compact JSON. Null and Undefined give "".
QString valueText(const QJsonValue& value);

// A decimal integer with an optional sign, blanks around it allowed; nothing
// when the text is not one or does not fit in 64 bits.
std::optional<qint64> parseInteger(QStringView text);

// valueText(value) read by parseInteger; nothing for an absent value.
std::optional<qint64> integerOf(const QJsonValue& value);
// The same, nothing when the integer does not fit in an int.
std::optional<int> intOf(const QJsonValue& value);

// The JSON kind of a value, for error texts ("number", "list", ...).
QString kindName(const QJsonValue& value);

// Reads an optional text field from the first present key. A present value
// that is not a JSON string fails: returns false and sets `error` to a line
// naming `field`.
bool readText(const QJsonObject& object, std::initializer_list<QLatin1StringView> keys,
              QLatin1StringView field, std::optional<QString>* out, QString* error);

// One value of a row as the record readers see it: a text held as QString
// (as read from a QJsonObject, or straight from the answer's bytes), any
// other kind as a QJsonValue. The readings are those of the functions above.
class RowValue {
public:
    RowValue() = default;  // a missing key
    explicit RowValue(const QJsonValue& value);
    static RowValue fromText(QString text);

    bool isAbsent() const { return !_isText && json::isAbsent(_value); }
    bool isText() const { return _isText; }
    const QString& text() const { return _text; }  // "" unless isText()
    // The value as a QJsonValue (a text becomes a JSON string).
    QJsonValue toJsonValue() const { return _isText ? QJsonValue(_text) : _value; }

    QString valueText() const { return _isText ? _text : json::valueText(_value); }
    std::optional<qint64> integer() const;
    std::optional<int> toInt() const;
    QString kindName() const { return _isText ? QStringLiteral("text") : json::kindName(_value); }

private:
    bool _isText = false;
    QString _text;
    QJsonValue _value{QJsonValue::Undefined};
};

// readText's rule for one value: absent gives nothing, a text is taken,
// another kind fails with "<field> must be text, not <kind>".
bool readText(const RowValue& value, QLatin1StringView field, std::optional<QString>* out, QString* error);

}  // namespace json
