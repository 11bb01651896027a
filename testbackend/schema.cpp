/*
 * Describes three projects' tables as static schema data and converts column values between
 * request text or JSON, the stored SQLite form, and JSON or PostgreSQL-style text for responses.
 * Private helpers (col, idCol, createdAt, table, fk, titleColumns) build the TableDefs. Each make*
 * function fills one ProjectSchema, and the public accessors build each one once and return the
 * same reference after that. The values namespace holds the per-type conversions: fromText and
 * fromJson check input and produce the stored form or a PgError, and appendJson, toJson and
 * toPgText turn a stored value back into output. Timestamps are kept as integer UTC microseconds
 * throughout.
 */
#include "testbackend/schema.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>
#include <atomic>

#include "testbackend/json_out.h"

namespace testbackend {

// Gives the name that invalidInput puts in its messages, e.g. "invalid input syntax for type
// bigint: ...".
QString pgTypeName(ColType t) {
    switch (t) {
    case ColType::Int8: return QStringLiteral("bigint");
    case ColType::Int4: return QStringLiteral("integer");
    case ColType::Float8: return QStringLiteral("double precision");
    case ColType::Bool: return QStringLiteral("boolean");
    case ColType::Text: return QStringLiteral("text");
    case ColType::Uuid: return QStringLiteral("uuid");
    case ColType::Timestamptz: return QStringLiteral("timestamp with time zone");
    case ColType::Jsonb: return QStringLiteral("json");
    case ColType::TextArray: return QStringLiteral("text[]");
    }
    return {};
}

// Gives the short type spellings; text[] is written with a leading underscore as "_text".
QString realtimeTypeName(ColType t) {
    switch (t) {
    case ColType::Int8: return QStringLiteral("int8");
    case ColType::Int4: return QStringLiteral("int4");
    case ColType::Float8: return QStringLiteral("float8");
    case ColType::Bool: return QStringLiteral("bool");
    case ColType::Text: return QStringLiteral("text");
    case ColType::Uuid: return QStringLiteral("uuid");
    case ColType::Timestamptz: return QStringLiteral("timestamptz");
    case ColType::Jsonb: return QStringLiteral("jsonb");
    case ColType::TextArray: return QStringLiteral("_text");
    }
    return {};
}

// Linear scan over columns; the first column with that exact, case-sensitive name wins, and -1
// means the table has no such column.
int TableDef::columnIndex(const QString& c) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name == c) return i;
    return -1;
}

// Returns a pointer into this table's columns list, or nullptr when the name is unknown. The
// pointer is good only while the list is not changed; for the static schemas below that means the
// whole process.
const ColumnDef* TableDef::column(const QString& c) const {
    const int i = columnIndex(c);
    return i < 0 ? nullptr : &columns[i];
}

// Exact-name scan over tables that returns a pointer into the list, or nullptr when no table has
// that name.
const TableDef* ProjectSchema::table(const QString& name) const {
    for (const auto& t : tables)
        if (t.name == name) return &t;
    return nullptr;
}

namespace {

// The default value must already be in stored form, e.g. 1 rather than true for a Bool column,
// because appendJson and toJson read it as stored.
ColumnDef col(const QString& name, ColType type, bool notNull = false, DefaultKind d = DefaultKind::None,
              QVariant value = {}) {
    return ColumnDef{name, type, notNull, d, std::move(value)};
}
// The standard surrogate key: a non-null int8 whose value comes from an identity default.
ColumnDef idCol() { return col(QStringLiteral("id"), ColType::Int8, true, DefaultKind::Identity); }
ColumnDef createdAt() { return col(QStringLiteral("created_at"), ColType::Timestamptz, true, DefaultKind::Now); }

// The primary key defaults to the single column "id"; tables without an id column must pass their
// own key.
TableDef table(const QString& name, QList<ColumnDef> columns, QStringList pk = {QStringLiteral("id")}) {
    TableDef t;
    t.name = name;
    t.columns = std::move(columns);
    t.primaryKey = std::move(pk);
    return t;
}

// Builds the constraint name as table_column_fkey, e.g. ("premium_episodes", "series_id") gives
// "premium_episodes_series_id_fkey". Deletion cascades unless another OnDelete is given.
ForeignKeyDef fk(const QString& table, const QString& column, const QString& refTable, const QString& refColumn,
                 OnDelete onDelete = OnDelete::Cascade) {
    return ForeignKeyDef{table + QLatin1Char('_') + column + QStringLiteral("_fkey"), column, refTable, refColumn,
                         onDelete};
}

using T = ColType;
using D = DefaultKind;

// The title columns every catalogue table carries; there is deliberately no
// "slug" column, because the app takes a slug before the id.
QList<ColumnDef> titleColumns(const QString& defaultType) {
    // Each call builds fresh ColumnDefs. Tables that share this layout differ only in the default
    // of "type" (e.g. "movie" versus "series"). "vistas" is non-null and starts at 0.
    return {idCol(),
            col(QStringLiteral("titulo"), T::Text, true),
            col(QStringLiteral("descripcion"), T::Text),
            col(QStringLiteral("imagen_url"), T::Text),
            col(QStringLiteral("poster"), T::Text),
            col(QStringLiteral("anio"), T::Int4),
            col(QStringLiteral("vistas"), T::Int8, true, D::Value, 0),
            col(QStringLiteral("iframe_url"), T::Text),
            col(QStringLiteral("generos"), T::Text),
            col(QStringLiteral("type"), T::Text, false, D::Value, defaultType),
            col(QStringLiteral("status"), T::Text),
            createdAt()};
}

// The catalogue project: two title tables, episodes, profiles, favorites, chat with likes, support
// messages, and the unexposed auth_users. Foreign keys name their target only by table and column
// string, so profiles can name auth_users before that table is appended.
ProjectSchema makeCatalogue() {
    ProjectSchema s;
    s.project = QStringLiteral("catalogue");

    s.tables.append(table(QStringLiteral("premium_movies"), titleColumns(QStringLiteral("movie"))));
    s.tables.append(table(QStringLiteral("premium_series"), titleColumns(QStringLiteral("series"))));

    TableDef episodes = table(QStringLiteral("premium_episodes"),
                              {idCol(), col(QStringLiteral("series_id"), T::Int8, true),
                               col(QStringLiteral("season_number"), T::Int4), col(QStringLiteral("number"), T::Int4),
                               col(QStringLiteral("title"), T::Text), col(QStringLiteral("url"), T::Text),
                               createdAt()});
    // Uses fk's default OnDelete::Cascade, so episodes go with their series.
    episodes.foreignKeys.append(fk(episodes.name, QStringLiteral("series_id"), QStringLiteral("premium_series"),
                                   QStringLiteral("id")));
    s.tables.append(episodes);

    TableDef profiles = table(QStringLiteral("cuenta_perfiles"),
                              {idCol(), col(QStringLiteral("user_id"), T::Uuid, true),
                               col(QStringLiteral("nombre"), T::Text, true), col(QStringLiteral("avatar_url"), T::Text),
                               createdAt()});
    profiles.foreignKeys.append(
        fk(profiles.name, QStringLiteral("user_id"), QStringLiteral("auth_users"), QStringLiteral("id")));
    s.tables.append(profiles);

    TableDef favorites = table(QStringLiteral("user_favorites"),
                               {idCol(), col(QStringLiteral("user_id"), T::Uuid, true),
                                col(QStringLiteral("profile_id"), T::Int8, true),
                                col(QStringLiteral("content_id"), T::Text, true),
                                col(QStringLiteral("content_type"), T::Text), createdAt()});
    favorites.foreignKeys.append(
        fk(favorites.name, QStringLiteral("user_id"), QStringLiteral("auth_users"), QStringLiteral("id")));
    favorites.foreignKeys.append(
        fk(favorites.name, QStringLiteral("profile_id"), QStringLiteral("cuenta_perfiles"), QStringLiteral("id")));
    // Together with the table name, this three-column unique lets a profile favorite the same
    // content_id once per content_type.
    favorites.uniques.append({QStringLiteral("user_favorites_profile_id_content_id_content_type_key"),
                              {QStringLiteral("profile_id"), QStringLiteral("content_id"),
                               QStringLiteral("content_type")}});
    s.tables.append(favorites);

    TableDef chat = table(QStringLiteral("recomendaciones_chat"),
                          {idCol(), col(QStringLiteral("user_id"), T::Uuid, true),
                           col(QStringLiteral("profile_id"), T::Int8), col(QStringLiteral("user_name"), T::Text),
                           col(QStringLiteral("avatar_url"), T::Text),
                           col(QStringLiteral("mensaje"), T::Text, true, D::Value, QString()),
                           col(QStringLiteral("referenced_content_id"), T::Text),
                           col(QStringLiteral("referenced_content_type"), T::Text),
                           col(QStringLiteral("parent_id"), T::Int8),
                           col(QStringLiteral("likes_count"), T::Int4, true, D::Value, 0), createdAt()});
    chat.foreignKeys.append(
        fk(chat.name, QStringLiteral("user_id"), QStringLiteral("auth_users"), QStringLiteral("id")));
    // Unlike the other keys here, removing a profile keeps its chat rows and sets profile_id to
    // NULL.
    chat.foreignKeys.append(
        fk(chat.name, QStringLiteral("profile_id"), QStringLiteral("cuenta_perfiles"), QStringLiteral("id"),
           OnDelete::SetNull));
    // A self-reference: replies point at another row of the same table through parent_id, and they
    // cascade when that row is deleted.
    chat.foreignKeys.append(fk(chat.name, QStringLiteral("parent_id"), QStringLiteral("recomendaciones_chat"),
                               QStringLiteral("id")));
    // The only table in the three schemas that is marked for the realtime publication.
    chat.realtime = true;
    s.tables.append(chat);

    TableDef likes = table(QStringLiteral("recomendaciones_likes"),
                           {idCol(), col(QStringLiteral("recomendacion_id"), T::Text, true),
                            col(QStringLiteral("profile_id"), T::Text, true), createdAt()});
    likes.uniques.append({QStringLiteral("recomendaciones_likes_recomendacion_id_profile_id_key"),
                          {QStringLiteral("recomendacion_id"), QStringLiteral("profile_id")}});
    s.tables.append(likes);

    TableDef support = table(QStringLiteral("support_messages"),
                             {idCol(), col(QStringLiteral("user_id"), T::Text, true),
                              col(QStringLiteral("user_email"), T::Text), col(QStringLiteral("user_name"), T::Text),
                              col(QStringLiteral("message_type"), T::Text, true),
                              col(QStringLiteral("message"), T::Text, true),
                              col(QStringLiteral("status"), T::Text, true, D::Value, QStringLiteral("pending")),
                              createdAt()});
    // As in SQL, a NULL message_type passes. Otherwise the value must equal one of the three words
    // exactly; QStringList::contains compares case-sensitively here. The static list is built once
    // on first use.
    support.checks.append({QStringLiteral("support_messages_message_type_check"), [](const QHash<QString, QVariant>& r) {
                               const QVariant v = r.value(QStringLiteral("message_type"));
                               static const QStringList allowed{QStringLiteral("sugerencia"), QStringLiteral("queja"),
                                                                QStringLiteral("pregunta")};
                               return v.isNull() || allowed.contains(v.toString());
                           }});
    s.tables.append(support);

    // The accounts of the authentication service (schema "auth" on the real
    // service): never reachable through /rest/v1.
    TableDef users = table(QStringLiteral("auth_users"),
                           {col(QStringLiteral("id"), T::Uuid, true, D::RandomUuid),
                            col(QStringLiteral("email"), T::Text, true),
                            col(QStringLiteral("password_hash"), T::Text),
                            col(QStringLiteral("email_confirmed_at"), T::Timestamptz),
                            col(QStringLiteral("confirmation_sent_at"), T::Timestamptz),
                            col(QStringLiteral("last_sign_in_at"), T::Timestamptz),
                            col(QStringLiteral("user_metadata"), T::Jsonb),
                            col(QStringLiteral("app_metadata"), T::Jsonb),
                            col(QStringLiteral("identities"), T::Jsonb), createdAt(),
                            col(QStringLiteral("updated_at"), T::Timestamptz, true, D::Now)});
    // The key is still the default "id", but here id is a uuid from D::RandomUuid rather than an
    // identity, and email must be unique.
    users.uniques.append({QStringLiteral("users_email_key"), {QStringLiteral("email")}});
    users.exposed = false;
    s.tables.append(users);
    return s;
}

// The comments project: a comentarios table with a rating check, two title tables, and series,
// seasons and episodes linked by cascading keys.
ProjectSchema makeComments() {
    ProjectSchema s;
    s.project = QStringLiteral("comments");
    // visible defaults to 1, the stored form of boolean true, and usuario defaults to a fixed text
    // when it is omitted.
    TableDef comments = table(QStringLiteral("comentarios"),
                              {idCol(), col(QStringLiteral("pelicula_id"), T::Text, true),
                               col(QStringLiteral("usuario"), T::Text, false, D::Value, QStringLiteral("Anónimo")),
                               col(QStringLiteral("comentario"), T::Text, true),
                               col(QStringLiteral("calificacion"), T::Int4),
                               col(QStringLiteral("fecha"), T::Timestamptz, true, D::Now),
                               col(QStringLiteral("visible"), T::Bool, true, D::Value, 1)});
    // NULL passes. Otherwise the integer value must lie in 1..5, so 0 or 6 fail this check.
    comments.checks.append({QStringLiteral("comentarios_calificacion_check"), [](const QHash<QString, QVariant>& r) {
                                const QVariant v = r.value(QStringLiteral("calificacion"));
                                return v.isNull() || (v.toLongLong() >= 1 && v.toLongLong() <= 5);
                            }});
    s.tables.append(comments);

    QList<ColumnDef> movieCols = titleColumns(QStringLiteral("movie"));
    s.tables.append(table(QStringLiteral("peliculas"), movieCols));
    s.tables.append(table(QStringLiteral("series"), titleColumns(QStringLiteral("series"))));

    TableDef seasons = table(QStringLiteral("seasons"),
                             {idCol(), col(QStringLiteral("series_id"), T::Int8, true),
                              col(QStringLiteral("season_number"), T::Int4, true),
                              col(QStringLiteral("season_name"), T::Text), createdAt()});
    // This key targets this project's own "series" table, not the catalogue's premium_series.
    seasons.foreignKeys.append(fk(seasons.name, QStringLiteral("series_id"), QStringLiteral("series"), QStringLiteral("id")));
    s.tables.append(seasons);

    TableDef episodes = table(QStringLiteral("episodes"),
                              {idCol(), col(QStringLiteral("season_id"), T::Int8, true),
                               col(QStringLiteral("episode_number"), T::Int4), col(QStringLiteral("title"), T::Text),
                               col(QStringLiteral("img_url"), T::Text), col(QStringLiteral("iframe_url"), T::Text),
                               createdAt()});
    episodes.foreignKeys.append(
        fk(episodes.name, QStringLiteral("season_id"), QStringLiteral("seasons"), QStringLiteral("id")));
    s.tables.append(episodes);
    return s;
}

// The anime project. Episodes are keyed to anime by its text anime_id, and two tables use a
// natural primary key instead of id.
ProjectSchema makeAnime() {
    ProjectSchema s;
    s.project = QStringLiteral("anime");
    TableDef anime = table(QStringLiteral("anime"),
                           {idCol(), col(QStringLiteral("anime_id"), T::Text, true),
                            col(QStringLiteral("title"), T::Text, true), col(QStringLiteral("description"), T::Text),
                            col(QStringLiteral("image_url"), T::Text), col(QStringLiteral("poster_url"), T::Text),
                            col(QStringLiteral("genres"), T::TextArray), col(QStringLiteral("year"), T::Int4),
                            col(QStringLiteral("status"), T::Text),
                            col(QStringLiteral("vistas"), T::Int8, true, D::Value, 0), createdAt()});
    // Makes anime_id unique, so the episodes foreign key below can point at it.
    anime.uniques.append({QStringLiteral("anime_anime_id_key"), {QStringLiteral("anime_id")}});
    s.tables.append(anime);

    TableDef episodes = table(QStringLiteral("episodes"),
                              {idCol(), col(QStringLiteral("anime_id"), T::Text, true),
                               col(QStringLiteral("episode_number"), T::Int4), col(QStringLiteral("title"), T::Text),
                               col(QStringLiteral("iframe_url"), T::Text), col(QStringLiteral("url"), T::Text),
                               createdAt()});
    // The key points at anime.anime_id, a unique text column, not at the numeric id; an episode
    // with anime_id "x" belongs to the anime row whose anime_id is "x".
    episodes.foreignKeys.append(
        fk(episodes.name, QStringLiteral("anime_id"), QStringLiteral("anime"), QStringLiteral("anime_id")));
    s.tables.append(episodes);

    // Keyed by "key" alone, with no id column; updated_at is set to the current time when omitted.
    s.tables.append(table(QStringLiteral("app_config"),
                          {col(QStringLiteral("key"), T::Text, true), col(QStringLiteral("value"), T::Jsonb),
                           col(QStringLiteral("updated_at"), T::Timestamptz, true, D::Now)},
                          {QStringLiteral("key")}));
    // Keyed by device_uuid, which has no default, so every insert must supply it.
    s.tables.append(table(QStringLiteral("dispositivos_online"),
                          {col(QStringLiteral("device_uuid"), T::Uuid, true), col(QStringLiteral("tipo"), T::Text),
                           col(QStringLiteral("modelo"), T::Text),
                           col(QStringLiteral("ultima_conexion"), T::Timestamptz),
                           col(QStringLiteral("version_app"), T::Text)},
                          {QStringLiteral("device_uuid")}));
    return s;
}

}  // namespace

// A function-local static is built on the first call, with C++ guaranteeing one thread-safe
// initialization. Later calls return the same object, so pointers into it stay valid.
const ProjectSchema& catalogueSchema() {
    static const ProjectSchema s = makeCatalogue();
    return s;
}
const ProjectSchema& commentsSchema() {
    static const ProjectSchema s = makeComments();
    return s;
}
const ProjectSchema& animeSchema() {
    static const ProjectSchema s = makeAnime();
    return s;
}
// Exact, case-sensitive match on the project name; any other name gives nullptr.
const ProjectSchema* schemaFor(const QString& project) {
    if (project == QLatin1String("catalogue")) return &catalogueSchema();
    if (project == QLatin1String("comments")) return &commentsSchema();
    if (project == QLatin1String("anime")) return &animeSchema();
    return nullptr;
}

namespace values {

namespace {

// Always HTTP 400. Timestamptz gets its own SQLSTATE code and every other type shares one. The
// message quotes the caller's raw text, not a trimmed copy.
PgError invalidInput(ColType t, const QString& text) {
    PgError e;
    e.status = 400;
    e.code = t == ColType::Timestamptz ? QStringLiteral("22007") : QStringLiteral("22P02");
    e.message = QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(pgTypeName(t), text);
    return e;
}

// Accepts an optionally braced uuid with or without hyphens and returns the lowercase 8-4-4-4-12
// form. For example, "{ABCDEF01ABCDEF01ABCDEF01ABCDEF01}" becomes
// "abcdef01-abcd-ef01-abcd-ef01abcdef01".
std::optional<QString> normalizeUuid(const QString& text) {
    QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('{')) && s.endsWith(QLatin1Char('}'))) s = s.mid(1, s.size() - 2);
    QString hex = s;
    hex.remove(QLatin1Char('-'));
    // First check: once hyphens are removed, exactly 32 hex digits must remain.
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!re.match(hex).hasMatch()) return std::nullopt;
    // Hyphens are only allowed between groups of four digits.
    static const QRegularExpression shape(QStringLiteral("^([0-9a-fA-F]{4}-?){7}[0-9a-fA-F]{4}$"));
    if (!shape.match(s).hasMatch()) return std::nullopt;
    // Rebuilds the canonical layout from the 32 digits, whatever hyphen placement the input used.
    hex = hex.toLower();
    return hex.left(8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
           hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
}

// Trimmed and case-insensitive, so " TRUE " and "On" both give true. Empty or unlisted text gives
// nullopt, which fromText turns into an invalid-input error.
std::optional<bool> parseBool(const QString& text) {
    const QString s = text.trimmed().toLower();
    if (s.isEmpty()) return std::nullopt;
    static const QStringList yes{QStringLiteral("t"), QStringLiteral("true"), QStringLiteral("y"),
                                 QStringLiteral("yes"), QStringLiteral("on"), QStringLiteral("1")};
    static const QStringList no{QStringLiteral("f"), QStringLiteral("false"), QStringLiteral("n"),
                                QStringLiteral("no"), QStringLiteral("off"), QStringLiteral("0")};
    if (yes.contains(s)) return true;
    if (no.contains(s)) return false;
    return std::nullopt;
}

// Turns a braced literal into compact JSON array text by walking it character by character. Quoted
// elements keep inner spaces and commas, and unquoted ones are trimmed. For example, "{a,
// \"b,c\"}" gives ["a","b,c"]. Text without outer braces gives nullopt.
std::optional<QString> arrayLiteralToJson(const QString& text) {
    // '{a,b,"c d"}' as PostgreSQL writes a text[] literal.
    const QString s = text.trimmed();
    if (!s.startsWith(QLatin1Char('{')) || !s.endsWith(QLatin1Char('}'))) return std::nullopt;
    QJsonArray arr;
    const QString inner = s.mid(1, s.size() - 2);
    QString cur;
    bool quoted = false, any = false, wasQuoted = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character literally, so \" adds a quote
            // instead of closing the element.
            if (c == QLatin1Char('\\') && i + 1 < inner.size()) cur += inner[++i];
            else if (c == QLatin1Char('"')) quoted = false;
            else cur += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            wasQuoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            // Only an unquoted NULL, in any case, becomes JSON null; "NULL" in quotes stays the
            // string "NULL".
            arr.append(cur.trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 && !wasQuoted
                           ? QJsonValue() : QJsonValue(wasQuoted ? cur : cur.trimmed()));
            cur.clear();
            wasQuoted = false;
        } else {
            cur += c;
            any = true;
        }
    }
    // Appends the last element, which has no trailing comma. "{}" leaves any false and cur empty,
    // so it gives "[]". The any flag keeps a quoted empty element, so {""} gives [""].
    if (any || !cur.isEmpty()) arr.append(wasQuoted ? cur : cur.trimmed());
    return QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact));
}

}  // namespace

// Returns a process-wide timestamp that never repeats. The clock has millisecond resolution, so
// calls within one millisecond get the previous value plus one microsecond.
qint64 nowMicros() {
    static std::atomic<qint64> last{0};
    qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    qint64 prev = last.load();
    for (;;) {
        // With the clock at 5000000 and last at 5000000, next is 5000001; once the clock moves
        // past last, the clock value is used again.
        const qint64 next = now > prev ? now : prev + 1;
        // On failure, compare_exchange_weak reloads prev with the current value, and it may also
        // fail spuriously, so the loop recomputes next and retries until one store succeeds.
        if (last.compare_exchange_weak(prev, next)) return next;
    }
}

std::optional<qint64> parseTimestamp(const QString& text) {
    // Accepts a date with an optional "T", "t" or space-separated time, optional seconds and
    // fraction, and an optional Z, UTC or ±hh[:mm] zone. A bare date means midnight, and no zone
    // means UTC.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?)?\s*(Z|z|UTC|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // QDate rejects impossible dates such as 2023-02-30, which the regex alone would let through.
    if (!date.isValid()) return std::nullopt;
    const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), se = m.captured(6).toInt();
    // The hour may be 24 and the second may be 60; both simply add their seconds in the sum below.
    if (h > 24 || mi > 59 || se > 60) return std::nullopt;
    QString frac = m.captured(7);
    qint64 micros = 0;
    if (!frac.isEmpty()) {
        // Rounded to microseconds, as PostgreSQL keeps them.
        frac = (frac + QStringLiteral("0000000")).left(7);
        micros = (frac.left(6).toLongLong() * 10 + frac.mid(6, 1).toLongLong() + 5) / 10;
    }
    qint64 offsetSeconds = 0;
    const QString zone = m.captured(8);
    // Z in either case and the literal UTC leave the offset at zero; any other capture is a signed
    // numeric offset.
    if (!zone.isEmpty() && zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0 && zone != QLatin1String("UTC")) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int oh = digits.left(2).toInt();
        const int om = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        // "+05:30" gives 5*3600+30*60 = 19800 seconds. Subtracting it below turns 12:00+05:30 into
        // 06:30 UTC.
        offsetSeconds = sign * (oh * 3600 + om * 60);
    }
    // daysTo is negative for dates before 1970, so earlier instants come out as negative
    // microseconds.
    const qint64 days = QDate(1970, 1, 1).daysTo(date);
    const qint64 seconds = days * 86400 + h * 3600 + mi * 60 + se - offsetSeconds;
    return seconds * 1000000 + micros;
}

QString formatTimestamp(qint64 micros) {
    // C++ division truncates toward zero, so a negative remainder is moved into the previous
    // second.
    qint64 secs = micros / 1000000;
    qint64 frac = micros % 1000000;
    // -1 microsecond gives secs -1 and frac 999999, which prints as
    // 1969-12-31T23:59:59.999999+00:00.
    if (frac < 0) {
        frac += 1000000;
        secs -= 1;
    }
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    QString out = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (frac) {
        // The fraction is zero-padded to six digits and trailing zeros are dropped, so 120000
        // prints ".12" and a whole second prints no fraction.
        QString f = QStringLiteral("%1").arg(frac, 6, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0'))) f.chop(1);
        out += QLatin1Char('.') + f;
    }
    // Always rendered in UTC with an explicit +00:00 offset.
    return out + QStringLiteral("+00:00");
}

QString formatTimestampMillisZ(qint64 micros) {
    // Integer division drops the sub-millisecond part, so 123456 microseconds past a second show
    // as ".123".
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc());
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Parses one query-string value for column c. On success it writes the stored form into *out and
// returns nullopt; on failure it leaves *out untouched and returns the error.
std::optional<PgError> fromText(const ColumnDef& c, const QString& text, QVariant* out) {
    switch (c.type) {
    case ColType::Int8:
    case ColType::Int4: {
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        // Text is trimmed and parsed as a 64-bit integer; int4 columns also reject values outside
        // the 32-bit range, e.g. "3000000000".
        if (!ok || (c.type == ColType::Int4 && (v > INT32_MAX || v < INT32_MIN))) return invalidInput(c.type, text);
        *out = v;
        return std::nullopt;
    }
    case ColType::Float8: {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok) return invalidInput(c.type, text);
        *out = v;
        return std::nullopt;
    }
    case ColType::Bool: {
        const auto b = parseBool(text);
        if (!b) return invalidInput(c.type, text);
        *out = *b ? 1 : 0;
        return std::nullopt;
    }
    case ColType::Uuid: {
        const auto u = normalizeUuid(text);
        if (!u) return invalidInput(c.type, text);
        *out = *u;
        return std::nullopt;
    }
    case ColType::Timestamptz: {
        const auto t = parseTimestamp(text);
        if (!t) return invalidInput(c.type, text);
        *out = *t;
        return std::nullopt;
    }
    case ColType::Jsonb: {
        QJsonParseError err{};
        // Wrapping the text in brackets lets QJsonDocument parse a bare scalar such as 5 or "x",
        // since it needs an array or object at the top level.
        const QByteArray wrapped = "[" + text.toUtf8() + "]";
        const QJsonDocument d = QJsonDocument::fromJson(wrapped, &err);
        // Requiring exactly one element rejects text like "1,2", which would parse as a
        // two-element array once wrapped.
        if (err.error != QJsonParseError::NoError || d.array().size() != 1) return invalidInput(c.type, text);
        *out = QString::fromUtf8(compactJson(d.array().at(0)));
        return std::nullopt;
    }
    // This error leaves status at PgError's default of 400 and uses its own "malformed array
    // literal" message.
    case ColType::TextArray: {
        const auto j = arrayLiteralToJson(text);
        if (!j) {
            PgError e;
            e.code = QStringLiteral("22P02");
            e.message = QStringLiteral("malformed array literal: \"%1\"").arg(text);
            return e;
        }
        *out = *j;
        return std::nullopt;
    }
    // Text is stored exactly as given, without trimming.
    case ColType::Text: *out = text; return std::nullopt;
    }
    return std::nullopt;
}

// Converts one JSON body value for column c. JSON null and a missing value both store SQL NULL
// here, whatever notNull says.
std::optional<PgError> fromJson(const ColumnDef& c, const QJsonValue& v, QVariant* out) {
    if (v.isNull() || v.isUndefined()) {
        *out = QVariant();
        return std::nullopt;
    }
    switch (c.type) {
    case ColType::Jsonb: *out = QString::fromUtf8(compactJson(v)); return std::nullopt;
    // Non-string elements are replaced by their compact JSON text, so [1,true] is stored as
    // ["1","true"]. Nulls stay null.
    case ColType::TextArray:
        if (v.isArray()) {
            // PostgreSQL turns numbers in a text[] into their text; so do we.
            QJsonArray a;
            for (const auto& e : v.toArray()) {
                if (e.isString() || e.isNull()) a.append(e);
                else a.append(QString::fromUtf8(compactJson(e)));
            }
            *out = QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
            return std::nullopt;
        }
        // A string is taken as a text[] literal such as "{a,b}".
        if (v.isString()) return fromText(c, v.toString(), out);
        return invalidInput(c.type, QString::fromUtf8(compactJson(v)));
    case ColType::Bool:
        if (v.isBool()) {
            *out = v.toBool() ? 1 : 0;
            return std::nullopt;
        }
        if (v.isString()) return fromText(c, v.toString(), out);
        return invalidInput(c.type, QString::fromUtf8(compactJson(v)));
    case ColType::Int8:
    case ColType::Int4:
    case ColType::Float8:
        // Only float8 takes the double directly. For integer columns the number is turned back
        // into JSON text and goes through fromText, so the same integer and int4 range rules apply
        // as for query text.
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (c.type == ColType::Float8) {
                *out = d;
                return std::nullopt;
            }
            return fromText(c, QString::fromUtf8(compactJson(v)), out);
        }
        if (v.isString()) return fromText(c, v.toString(), out);
        return invalidInput(c.type, QString::fromUtf8(compactJson(v)));
    case ColType::Text:
        // Non-string JSON is stored as its compact JSON text, e.g. 5 becomes "5" and {"a":1} stays
        // as object text.
        if (v.isString()) *out = v.toString();
        else *out = QString::fromUtf8(compactJson(v));
        return std::nullopt;
    case ColType::Uuid:
    case ColType::Timestamptz:
        if (v.isString()) return fromText(c, v.toString(), out);
        return invalidInput(c.type, QString::fromUtf8(compactJson(v)));
    }
    return std::nullopt;
}

// Writes the stored value straight into a JSON byte buffer, using null for SQL NULL.
void appendJson(QByteArray& out, ColType type, const QVariant& stored) {
    if (stored.isNull()) {
        out.append("null");
        return;
    }
    switch (type) {
    case ColType::Int8:
    case ColType::Int4: out.append(QByteArray::number(stored.toLongLong())); break;
    case ColType::Float8: {
        const double d = stored.toDouble();
        // Whole floats are written without a fraction, so 2.0 gives "2"; any other value is
        // written with 15 significant digits.
        if (d == static_cast<double>(static_cast<qint64>(d))) out.append(QByteArray::number(static_cast<qint64>(d)));
        else out.append(QByteArray::number(d, 'g', 15));
        break;
    }
    case ColType::Bool: out.append(stored.toLongLong() ? "true" : "false"); break;
    case ColType::Text:
    case ColType::Uuid: appendJsonString(out, stored.toString()); break;
    case ColType::Timestamptz: appendJsonString(out, formatTimestamp(stored.toLongLong())); break;
    case ColType::Jsonb:
    // These are already stored as compact JSON text, so they are appended unchanged.
    case ColType::TextArray: out.append(stored.toString().toUtf8()); break;
    }
}

// Builds the same value as appendJson, but as a QJsonValue.
QJsonValue toJson(ColType type, const QVariant& stored) {
    if (stored.isNull()) return QJsonValue::Null;
    switch (type) {
    case ColType::Int8:
    case ColType::Int4: return QJsonValue(stored.toLongLong());
    case ColType::Float8: return stored.toDouble();
    case ColType::Bool: return stored.toLongLong() != 0;
    case ColType::Text:
    case ColType::Uuid: return stored.toString();
    case ColType::Timestamptz: return formatTimestamp(stored.toLongLong());
    case ColType::Jsonb:
    case ColType::TextArray: {
        // The stored text may be a bare scalar such as 5, so it is wrapped in brackets to parse
        // and the single element is taken back out.
        const QByteArray wrapped = "[" + stored.toString().toUtf8() + "]";
        return QJsonDocument::fromJson(wrapped).array().at(0);
    }
    }
    return QJsonValue::Null;
}

// Booleans print as t and f, timestamps in the ISO form used elsewhere, SQL NULL as the word null,
// and other types through QVariant's string conversion (e.g. 5 gives "5").
QString toPgText(ColType type, const QVariant& stored) {
    if (stored.isNull()) return QStringLiteral("null");
    switch (type) {
    case ColType::Bool: return stored.toLongLong() ? QStringLiteral("t") : QStringLiteral("f");
    case ColType::Timestamptz: return formatTimestamp(stored.toLongLong());
    default: return stored.toString();
    }
}

}  // namespace values
}  // namespace testbackend
