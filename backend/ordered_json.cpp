#include "backend/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace backend {

namespace {

QByteArray compactValue(const QJsonValue& value) {
    // QJsonDocument only writes arrays and objects: write [value] and unwrap it.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

}  // namespace

QByteArray orderedJson(const JsonMembers& members) {
    QByteArray out = "{";
    for (const auto& [key, value] : members) {
        if (out.size() > 1) out += ',';
        out += compactValue(key) + ':' + compactValue(value);
    }
    return out + '}';
}

}  // namespace backend
