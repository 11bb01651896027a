/*
 * Writes JSON values as compact text into a byte buffer. Strings are escaped byte by byte over
 * their UTF-8 form, numbers that hold a whole value are written without a fraction, and objects
 * and arrays are serialised by QJsonDocument. appendJsonValue and compactJson call each other, one
 * for scalars and one for containers.
 */
#include "testbackend/json_out.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace testbackend {

void appendJsonString(QByteArray& out, QStringView text) {
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    // Reserves the unescaped length plus the two quotes, a lower bound.
    out.reserve(out.size() + utf8.size() + 2);
    out.append('"');
    // Bytes 0x80 and above pass through unchanged, so multibyte UTF-8 characters stay intact.
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        default:
            if (c < 0x20) {
                out.append("\\u00", 4);
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xf]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

QByteArray compactJson(const QJsonValue& value) {
    // QJsonDocument can only wrap an object or an array; scalars take the hand-written path.
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    QByteArray out;
    appendJsonValue(out, value);
    return out;
}

void appendJsonValue(QByteArray& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out.append("null"); break;
    case QJsonValue::Bool: out.append(value.toBool() ? "true" : "false"); break;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const qint64 i = value.toInteger();
        // A double equal to its integer conversion is written as an integer, e.g. 3.0 gives "3";
        // otherwise 17 significant digits keep the value exact, e.g. 2.5 stays "2.5".
        if (static_cast<double>(i) == d) out.append(QByteArray::number(i));
        else out.append(QByteArray::number(d, 'g', 17));
        break;
    }
    case QJsonValue::String: appendJsonString(out, value.toString()); break;
    case QJsonValue::Array:
    case QJsonValue::Object: out.append(compactJson(value)); break;
    }
}

}  // namespace testbackend
