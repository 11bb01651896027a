/*
 * Implements the access rules for the test backend's projects, keyed on project name and table
 * name. checkGrant decides whether a role may run an operation on a table at all, usingClause
 * gives the SQL row filter for reads and row-targeted writes, and checkRow vets each new row
 * before it is written. afterWrite runs after writes have been applied and returns the extra row
 * changes caused by server-side upkeep, so they can be handled like the client's own changes. The
 * helpers turn a denial into a PgError whose HTTP status depends on whether the caller is
 * anonymous.
 */
#include "testbackend/rules.h"

namespace testbackend::rules {

namespace {

using Role = AccessContext::Role;

// Title tables are the per-project catalogues that anyone may read; an unknown project has none.
bool isTitleTable(const QString& project, const QString& t) {
    if (project == QLatin1String("catalogue"))
        return t == QLatin1String("premium_movies") || t == QLatin1String("premium_series");
    if (project == QLatin1String("comments")) return t == QLatin1String("peliculas") || t == QLatin1String("series");
    if (project == QLatin1String("anime")) return t == QLatin1String("anime");
    return false;
}

// An empty column list passes, so an update that names no columns counts as touching only allowed
// ones.
bool onlyColumns(const QStringList& columns, const QStringList& allowed) {
    for (const auto& c : columns)
        if (!allowed.contains(c)) return false;
    return true;
}

// Anonymous callers get 401 and signed-in callers 403, matching the split between missing and
// insufficient credentials.
int status(const AccessContext& ctx) { return ctx.role == Role::Anon ? 401 : 403; }

// Builds a qualified column reference such as qualifier."user_id" for the row filters below.
QString q(const QString& qualifier, const char* column) {
    return qualifier + QLatin1Char('.') + ProjectDb::quoteIdent(QString::fromLatin1(column));
}

// A null id never matches. The id is compared as text, so integer and string ids both match, and a
// failed query counts as not owned.
bool ownsProfile(ProjectDb& db, const QString& uid, const QVariant& profileId) {
    if (profileId.isNull()) return false;
    const auto r = db.exec(QStringLiteral("SELECT 1 FROM \"cuenta_perfiles\" WHERE CAST(\"id\" AS TEXT) = ? AND \"user_id\" = ?"),
                           {profileId.toString(), uid});
    return r.ok && !r.rows.isEmpty();
}

}  // namespace

PgError permissionDenied(const QString& table, const AccessContext& ctx) {
    PgError e;
    e.status = status(ctx);
    e.code = QStringLiteral("42501");
    e.message = QStringLiteral("permission denied for table %1").arg(table);
    return e;
}

PgError rlsViolation(const QString& table, const AccessContext& ctx) {
    PgError e;
    e.status = status(ctx);
    e.code = QStringLiteral("42501");
    e.message = QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table);
    return e;
}

// Returns nullopt when the operation is granted. Any project or table not named below is denied,
// so a new table needs its own branch before clients can touch it. For example, an anonymous
// update of comentarios in the comments project gets a 42501 error with status 401.
std::optional<PgError> checkGrant(const QString& project, const QString& t, TableOp op, const AccessContext& ctx,
                                  const QStringList& columns) {
    if (ctx.bypassesRules()) return std::nullopt;
    const auto deny = [&] { return std::optional<PgError>(permissionDenied(t, ctx)); };
    if (isTitleTable(project, t)) {
        // Anyone reads the catalogue; the one write a client makes is the
        // view counter, so only "vistas" may be updated.
        if (op == TableOp::Select) return std::nullopt;
        if (op == TableOp::Update && onlyColumns(columns, {QStringLiteral("vistas")})) return std::nullopt;
        return deny();
    }
    if (project == QLatin1String("catalogue")) {
        if (t == QLatin1String("premium_episodes")) return op == TableOp::Select ? std::nullopt : deny();
        if (t == QLatin1String("cuenta_perfiles") || t == QLatin1String("user_favorites")) return std::nullopt;
        if (t == QLatin1String("recomendaciones_chat")) {
            // likes_count is the server's: no client writes it.
            if (op == TableOp::Insert && columns.contains(QStringLiteral("likes_count"))) return deny();
            if (op == TableOp::Update && !onlyColumns(columns, {QStringLiteral("mensaje")})) return deny();
            return std::nullopt;
        }
        // Likes may be inserted, read or deleted but never edited; ownership is enforced by
        // usingClause and checkRow.
        if (t == QLatin1String("recomendaciones_likes")) return op == TableOp::Update ? deny() : std::nullopt;
        if (t == QLatin1String("support_messages"))
            return op == TableOp::Insert || op == TableOp::Select ? std::nullopt : deny();
        return deny();
    }
    if (project == QLatin1String("comments")) {
        if (t == QLatin1String("comentarios"))
            return op == TableOp::Select || op == TableOp::Insert ? std::nullopt : deny();
        if (t == QLatin1String("seasons") || t == QLatin1String("episodes"))
            return op == TableOp::Select ? std::nullopt : deny();
        return deny();
    }
    if (project == QLatin1String("anime")) {
        if (t == QLatin1String("episodes") || t == QLatin1String("app_config"))
            return op == TableOp::Select ? std::nullopt : deny();
        if (t == QLatin1String("dispositivos_online"))
            return op == TableOp::Insert || op == TableOp::Update ? std::nullopt : deny();
        return deny();
    }
    return deny();
}

// An empty fragment means no row restriction, and the fragment "0" is a condition that matches no
// rows. Parameters bind to the '?' marks in order, so user_favorites passes the uid twice.
SqlFragment usingClause(const QString& project, const QString& t, TableOp op, const AccessContext& ctx,
                        const QString& qualifier) {
    if (ctx.bypassesRules()) return {};
    // An authenticated role with an empty uid is treated like an anonymous one and sees nothing in
    // the owned tables.
    const bool user = ctx.role == Role::Authenticated && !ctx.uid.isEmpty();
    const SqlFragment none{QStringLiteral("0"), {}};
    if (project == QLatin1String("catalogue")) {
        if (t == QLatin1String("cuenta_perfiles")) {
            if (!user) return none;
            return {q(qualifier, "user_id") + QStringLiteral(" = ?"), {ctx.uid}};
        }
        if (t == QLatin1String("user_favorites")) {
            if (!user) return none;
            return {q(qualifier, "user_id") + QStringLiteral(" = ? AND ") + q(qualifier, "profile_id") +
                        QStringLiteral(" IN (SELECT \"id\" FROM \"cuenta_perfiles\" WHERE \"user_id\" = ?)"),
                    {ctx.uid, ctx.uid}};
        }
        if (t == QLatin1String("recomendaciones_chat")) {
            // Chat messages are readable by all; only writes are limited to the sender's own rows.
            if (op == TableOp::Select) return {};
            if (!user) return none;
            return {q(qualifier, "user_id") + QStringLiteral(" = ?"), {ctx.uid}};
        }
        if (t == QLatin1String("recomendaciones_likes")) {
            if (!user) return none;
            return {q(qualifier, "profile_id") +
                        QStringLiteral(" IN (SELECT CAST(\"id\" AS TEXT) FROM \"cuenta_perfiles\" WHERE \"user_id\" = ?)"),
                    {ctx.uid}};
        }
        if (t == QLatin1String("support_messages")) {
            if (!user) return none;
            return {q(qualifier, "user_id") + QStringLiteral(" = ?"), {ctx.uid}};
        }
    }
    // Comment readers only see rows whose visible column is 1; other operations on comentarios are
    // already refused by checkGrant.
    if (project == QLatin1String("comments") && t == QLatin1String("comentarios") && op == TableOp::Select)
        return {q(qualifier, "visible") + QStringLiteral(" = 1"), {}};
    return {};
}

// Returns an RLS violation when the row would not belong to the caller. Only the catalogue project
// has row checks; other projects pass every row.
std::optional<PgError> checkRow(ProjectDb& db, const QString& t, TableOp op, const AccessContext& ctx,
                                const RowValues& row, const RowValues* oldRow) {
    Q_UNUSED(oldRow);
    const bool service = ctx.bypassesRules();
    const QString uid = ctx.role == Role::Authenticated ? ctx.uid : QString();
    const auto violation = [&] { return std::optional<PgError>(rlsViolation(t, ctx)); };
    if (db.project() != QLatin1String("catalogue")) return std::nullopt;

    // This branch comes before the service-role return so that the profile limit also applies to
    // the service role, which only skips the ownership test.
    if (t == QLatin1String("cuenta_perfiles")) {
        if (!service && (uid.isEmpty() || row.value(QStringLiteral("user_id")).toString() != uid)) return violation();
        if (op == TableOp::Insert) {
            // A trigger on the table: an account holds at most four profiles.
            const auto r = db.exec(QStringLiteral("SELECT count(*) FROM \"cuenta_perfiles\" WHERE \"user_id\" = ?"),
                                   {row.value(QStringLiteral("user_id"))});
            // The count is taken before the insert, so with four profiles already present, count 4
            // rejects the fifth. A failed count lets the insert through.
            if (r.ok && !r.rows.isEmpty() && r.rows[0][0].toLongLong() >= 4) {
                PgError e;
                e.status = 400;
                e.code = QStringLiteral("P0001");
                e.message = QStringLiteral("Una cuenta no puede tener más de 4 perfiles");
                return e;
            }
        }
        return std::nullopt;
    }
    if (service) return std::nullopt;
    if (t == QLatin1String("user_favorites")) {
        if (uid.isEmpty() || row.value(QStringLiteral("user_id")).toString() != uid ||
            !ownsProfile(db, uid, row.value(QStringLiteral("profile_id"))))
            return violation();
        return std::nullopt;
    }
    if (t == QLatin1String("recomendaciones_chat")) {
        if (uid.isEmpty() || row.value(QStringLiteral("user_id")).toString() != uid) return violation();
        const QVariant profile = row.value(QStringLiteral("profile_id"));
        // A message speaks for one of the sender's own profiles.
        if (profile.isNull() || !ownsProfile(db, uid, profile)) return violation();
        return std::nullopt;
    }
    if (t == QLatin1String("recomendaciones_likes")) {
        if (uid.isEmpty() || !ownsProfile(db, uid, row.value(QStringLiteral("profile_id")))) return violation();
        return std::nullopt;
    }
    if (t == QLatin1String("support_messages")) {
        const QString sender = row.value(QStringLiteral("user_id")).toString();
        // A caller without a uid may only post as "anonymous"; a signed-in user must post under
        // their own uid.
        if (uid.isEmpty() ? sender != QLatin1String("anonymous") : sender != uid) return violation();
        return std::nullopt;
    }
    return std::nullopt;
}

// Produces nothing outside the catalogue project. The returned changes are not part of the input
// list.
QList<RowChange> afterWrite(ProjectDb& db, const QList<RowChange>& changes) {
    QList<RowChange> extra;
    if (db.project() != QLatin1String("catalogue")) return extra;
    QStringList messageIds;
    for (const RowChange& c : changes) {
        if (c.table != QLatin1String("recomendaciones_likes")) continue;
        // Both the new and old records are scanned, so inserts and deletes of likes both trigger a
        // recount. Inserts leave the old record without an id, and that empty id is skipped.
        for (const RowValues* r : {&c.record, &c.oldRecord}) {
            const QString id = r->value(QStringLiteral("recomendacion_id")).toString();
            if (!id.isEmpty() && !messageIds.contains(id)) messageIds << id;
        }
    }
    // The server keeps likes_count equal to the number of like rows, and the
    // change reaches realtime subscribers as an update of the message.
    const TableDef* chat = db.schema().table(QStringLiteral("recomendaciones_chat"));
    for (const QString& id : messageIds) {
        const auto before = db.exec(QStringLiteral("SELECT * FROM \"recomendaciones_chat\" WHERE CAST(\"id\" AS TEXT) = ?"), {id});
        // Reading the message first skips likes whose message no longer exists and keeps its id
        // for the old record of the change.
        if (!before.ok || before.rows.isEmpty()) continue;
        db.exec(QStringLiteral("UPDATE \"recomendaciones_chat\" SET \"likes_count\" = (SELECT count(*) FROM "
                               "\"recomendaciones_likes\" WHERE \"recomendacion_id\" = ?) WHERE CAST(\"id\" AS TEXT) = ?"),
                {id, id});
        const auto after = db.exec(QStringLiteral("SELECT * FROM \"recomendaciones_chat\" WHERE CAST(\"id\" AS TEXT) = ?"), {id});
        if (!after.ok || after.rows.isEmpty()) continue;
        RowChange ch;
        ch.table = chat->name;
        ch.type = QStringLiteral("UPDATE");
        // Maps the SELECT * result by the schema's column order, so the record carries every
        // column of the message, including the recounted likes_count.
        for (int i = 0; i < chat->columns.size(); ++i) ch.record.insert(chat->columns[i].name, after.rows[0][i]);
        // The old record holds only the id, which is enough for subscribers to identify the
        // updated message.
        ch.oldRecord.insert(QStringLiteral("id"), before.rows[0][chat->columnIndex(QStringLiteral("id"))]);
        extra.append(ch);
    }
    return extra;
}

}  // namespace testbackend::rules
