#pragma once

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace testbackend {

// A PostgreSQL-style error, as PostgREST reports it.
struct PgError {
    int status = 400;
    QString code;
    QString message;
    QJsonValue details = QJsonValue::Null;
    QJsonValue hint = QJsonValue::Null;
};

// Column types, named after their PostgreSQL type. How each is kept in SQLite:
// integers and booleans as INTEGER, float8 as REAL, text and uuid as TEXT,
// timestamptz as INTEGER microseconds since the epoch (UTC), jsonb and text[]
// as compact JSON text.
enum class ColType { Int8, Int4, Float8, Bool, Text, Uuid, Timestamptz, Jsonb, TextArray };

QString pgTypeName(ColType t);      // "bigint", "timestamp with time zone", ...
QString realtimeTypeName(ColType t);  // "int8", "timestamptz", ...

enum class DefaultKind { None, Identity, Now, RandomUuid, Value };

struct ColumnDef {
    QString name;
    ColType type = ColType::Text;
    bool notNull = false;
    DefaultKind defaultKind = DefaultKind::None;
    QVariant defaultValue;  // stored form, for DefaultKind::Value
};

enum class OnDelete { NoAction, Cascade, SetNull };

struct ForeignKeyDef {
    QString name;        // e.g. "cuenta_perfiles_user_id_fkey"
    QString column;
    QString refTable;    // a table of the same project, or "auth_users"
    QString refColumn;
    OnDelete onDelete = OnDelete::NoAction;
};

struct UniqueDef {
    QString name;  // e.g. "anime_anime_id_key"
    QStringList columns;
};

struct CheckDef {
    QString name;
    std::function<bool(const QHash<QString, QVariant>& row)> holds;  // NULLs pass, as in SQL
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    QStringList primaryKey;
    QList<UniqueDef> uniques;  // not counting the primary key
    QList<ForeignKeyDef> foreignKeys;
    QList<CheckDef> checks;
    bool exposed = true;    // reachable through /rest/v1
    bool realtime = false;  // in the realtime publication

    int columnIndex(const QString& column) const;
    const ColumnDef* column(const QString& column) const;
    QString pkeyName() const { return name + QStringLiteral("_pkey"); }
};

struct ProjectSchema {
    QString project;  // "catalogue", "comments", "anime"
    QList<TableDef> tables;
    const TableDef* table(const QString& name) const;
};

// The three projects' tables, exactly as the app reads them.
const ProjectSchema& catalogueSchema();
const ProjectSchema& commentsSchema();
const ProjectSchema& animeSchema();
const ProjectSchema* schemaFor(const QString& project);

// Converting values between the wire and SQLite.
namespace values {

// Text from a query string (filter values) into the stored form.
std::optional<PgError> fromText(const ColumnDef& col, const QString& text, QVariant* out);
// A JSON body value into the stored form.
std::optional<PgError> fromJson(const ColumnDef& col, const QJsonValue& value, QVariant* out);
// The stored form as JSON text.
void appendJson(QByteArray& out, ColType type, const QVariant& stored);
QJsonValue toJson(ColType type, const QVariant& stored);
// The stored form as PostgreSQL prints it in error details ("Key (id)=(5) ...").
QString toPgText(ColType type, const QVariant& stored);

qint64 nowMicros();  // strictly increasing within the process
std::optional<qint64> parseTimestamp(const QString& text);
QString formatTimestamp(qint64 micros);  // "2026-08-21T10:15:30.123456+00:00"
QString formatTimestampMillisZ(qint64 micros);  // "2026-08-21T10:15:30.123Z"

}  // namespace values
}  // namespace testbackend
