/*
 * Writes compact JSON text, either an object with its keys in a fixed order or an array of already
 * written elements, and reads a JSON number as a 64-bit integer only when the double holds it
 * exactly.
 */
#include "app/models/stored_json.h"

#include <cmath>

#include "backend/ordered_json.h"

namespace storedjson {

QByteArray orderedObject(const QList<QPair<QString, QJsonValue>>& members) { return backend::orderedJson(members); }

std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    constexpr double kLimit = 9007199254740992.0;  // 2^53: every whole number below is exact
    if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) > kLimit) return std::nullopt;
    return qint64(d);
}

// Elements are joined exactly as given, so an empty list gives "[]".
QByteArray array(const QList<QByteArray>& elements) { return '[' + elements.join(',') + ']'; }

}  // namespace storedjson
