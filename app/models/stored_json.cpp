#include "app/models/stored_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace storedjson {

namespace {

QByteArray compactValue(const QJsonValue& value) {
    // QJsonDocument only writes arrays and objects: write [value] and unwrap it.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

}  // namespace

QByteArray orderedObject(const QList<QPair<QString, QJsonValue>>& members) {
    QByteArray out = "{";
    for (const auto& [key, value] : members) {
        if (out.size() > 1) out += ',';
        out += compactValue(key) + ':' + compactValue(value);
    }
    return out + '}';
}

std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    constexpr double kLimit = 9007199254740992.0;  // 2^53: every whole number below is exact
    if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) > kLimit) return std::nullopt;
    return qint64(d);
}

QByteArray array(const QList<QByteArray>& elements) { return '[' + elements.join(',') + ']'; }

}  // namespace storedjson
