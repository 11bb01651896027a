#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "testbackend/project_db.h"
#include "testbackend/schema.h"

namespace testbackend {

// Who a request runs as, taken from its verified token.
struct AccessContext {
    enum class Role { Anon, Authenticated, Service };
    Role role = Role::Anon;
    QString uid;         // the token's "sub" (users only)
    QJsonObject claims;
    bool bypassesRules() const { return role == Role::Service; }
};

enum class TableOp { Select, Insert, Update, Delete };

struct SqlFragment {
    QString sql = QStringLiteral("1");
    QVariantList binds;
};

using RowValues = QHash<QString, QVariant>;  // column -> stored value

// A change that the realtime service may publish.
struct RowChange {
    QString table;
    QString type;  // INSERT, UPDATE, DELETE
    RowValues record;
    RowValues oldRecord;
};

// The row rights a real deployment would put on these tables (grants, row
// policies and the triggers that keep derived columns), written out in C++.
namespace rules {

// Table and column privileges: an error (42501) when the role may not do it.
std::optional<PgError> checkGrant(const QString& project, const QString& table, TableOp op,
                                  const AccessContext& ctx, const QStringList& columns);
// The row filter of a policy (USING) as SQL over the given table alias.
SqlFragment usingClause(const QString& project, const QString& table, TableOp op, const AccessContext& ctx,
                        const QString& qualifier);
// WITH CHECK on a new or changed row, and the table's triggers that refuse rows.
std::optional<PgError> checkRow(ProjectDb& db, const QString& table, TableOp op, const AccessContext& ctx,
                                const RowValues& row, const RowValues* oldRow);
// Work triggers do after a write, inside its transaction (counts kept by the server).
QList<RowChange> afterWrite(ProjectDb& db, const QList<RowChange>& changes);

PgError permissionDenied(const QString& table, const AccessContext& ctx);
PgError rlsViolation(const QString& table, const AccessContext& ctx);

}  // namespace rules
}  // namespace testbackend
