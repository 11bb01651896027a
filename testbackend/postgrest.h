#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "testbackend/http_server.h"
#include "testbackend/project_db.h"
#include "testbackend/rules.h"

namespace testbackend {

// The PostgREST subset one project speaks at /rest/v1, over its SQLite
// database. Every value from a request is bound as a parameter; table and
// column names are looked up in the schema and only the schema's own names
// reach the SQL text.
class RestEngine {
public:
    using ChangeSink = std::function<void(const QString& project, const QList<RowChange>&)>;

    RestEngine(ProjectDb& db, ChangeSink sink);

    // `resource` is the path after /rest/v1/ ("premium_movies", "rpc/fn"), decoded.
    HttpResponse handle(const HttpRequest& req, const QString& resource, const AccessContext& ctx);

    // Used by the in-process API and the sample data: inserts with the rules of
    // `ctx`, runs the triggers and publishes the changes. Returns the rows as
    // JSON objects, or sets `error`.
    QJsonArray insert(const QString& table, const QJsonArray& rows, const AccessContext& ctx, PgError* error);
    // Runs a PostgREST query string ("select=*&id=eq.5") against a table.
    QByteArray select(const QString& table, const QByteArray& rawQuery, const AccessContext& ctx, PgError* error);

    static HttpResponse errorResponse(const PgError& e);

private:
    struct Impl;
    ProjectDb& m_db;
    ChangeSink m_sink;
    friend struct Impl;
};

// Splits a raw query string into decoded (key, value) pairs the way PostgREST
// reads it: percent-decoding, and '+' as a space.
QList<QPair<QString, QString>> decodeQuery(const QByteArray& raw);

}  // namespace testbackend
