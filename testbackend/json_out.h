#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace testbackend {

// Writes JSON text straight into a byte buffer. The REST layer uses it instead
// of QJsonObject because PostgREST keeps the column order of the select list
// and QJsonObject would sort the keys; it is also much faster for big lists.
void appendJsonString(QByteArray& out, QStringView text);
void appendJsonValue(QByteArray& out, const QJsonValue& value);
QByteArray compactJson(const QJsonValue& value);

}  // namespace testbackend
