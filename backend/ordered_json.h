#pragma once

// JSON objects written with their keys in the order given. QJsonObject sorts
// its keys; request bodies and stored records that must keep an order of
// their own are written through this.
//
//   QByteArray body = backend::orderedJson({{"newPassword", p}, {"currentPassword", QJsonValue()}});

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace backend {

// The members of one object, in the order they are written.
using JsonMembers = QList<QPair<QString, QJsonValue>>;

// A compact JSON object of `members`, in their order.
QByteArray orderedJson(const JsonMembers& members);

}  // namespace backend
