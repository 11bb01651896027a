#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace storedjson {

// A compact JSON object with its keys in the given order (QJsonObject sorts them).
QByteArray orderedObject(const QList<QPair<QString, QJsonValue>>& members);

// A JSON number that is a whole number within ±2^53 (10.5 and 1e300 are not).
std::optional<qint64> wholeNumber(const QJsonValue& value);

// A compact JSON array of already written elements.
QByteArray array(const QList<QByteArray>& elements);

}  // namespace storedjson
