#include "testbackend/project_db.h"

#include <QCache>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

namespace testbackend {

namespace {

// PostgreSQL LIKE: '%' any run, '_' one character, '\' escapes the next one.
bool likeMatch(QStringView text, QStringView pattern) {
    // Greedy matcher with one backtrack point: starP and starT record the last '%' and the text
    // position it currently covers, so a later mismatch retries with '%' swallowing one more
    // character. Example: "abc" against "a%c" matches 'a', records '%' at pattern 1, fails 'c'
    // against 'b', then retries from text 2 and matches 'c'.
    qsizetype t = 0, p = 0, starP = -1, starT = -1;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar pc = pattern[p];
            if (pc == QLatin1Char('%')) {
                starP = p++;
                starT = t;
                continue;
            }
            // An escaped character must match literally. A '\' at the very end of the pattern has
            // nothing to escape and is compared as an ordinary character.
            if (pc == QLatin1Char('\\') && p + 1 < pattern.size()) {
                if (pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (pc == QLatin1Char('_') || pc == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        // Without an earlier '%' to widen, any mismatch ends the match.
        if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
            continue;
        }
        return false;
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('%')) ++p;
    return p == pattern.size();
}

// Uses the byte length SQLite reports, so the text may contain NUL characters.
QString textArg(sqlite3_value* v) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QString::fromUtf8(bytes, sqlite3_value_bytes(v));
}

// Registered as pg_like(text, pattern, caseInsensitive). A NULL operand gives NULL, as SQL
// comparisons do. A nonzero third argument case-folds both sides, which gives ILIKE.
void pgLike(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString text = textArg(argv[0]);
    QString pattern = textArg(argv[1]);
    if (sqlite3_value_int(argv[2])) {
        text = text.toCaseFolded();
        pattern = pattern.toCaseFolded();
    }
    sqlite3_result_int(ctx, likeMatch(text, pattern) ? 1 : 0);
}

// Registered as pg_regex(text, pattern, caseInsensitive). The pattern is compiled on each call. An
// invalid pattern yields 0 instead of an SQL error.
void pgRegex(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QRegularExpression re(textArg(argv[1]), sqlite3_value_int(argv[2]) ? QRegularExpression::CaseInsensitiveOption
                                                                       : QRegularExpression::NoPatternOption);
    sqlite3_result_int(ctx, re.isValid() && re.match(textArg(argv[0])).hasMatch() ? 1 : 0);
}

// Bool and Timestamptz are stored as INTEGER columns. Every type not listed falls to TEXT.
QString sqlType(ColType t) {
    switch (t) {
    case ColType::Int8:
    case ColType::Int4:
    case ColType::Bool:
    case ColType::Timestamptz: return QStringLiteral("INTEGER");
    case ColType::Float8: return QStringLiteral("REAL");
    default: return QStringLiteral("TEXT");
    }
}

QString onDeleteSql(OnDelete d) {
    switch (d) {
    case OnDelete::Cascade: return QStringLiteral(" ON DELETE CASCADE");
    case OnDelete::SetNull: return QStringLiteral(" ON DELETE SET NULL");
    case OnDelete::NoAction: return {};
    }
    return {};
}

}  // namespace

ProjectDb::ProjectDb(const ProjectSchema& schema, QString filePath, QString connectionName)
    : m_schema(schema), m_path(std::move(filePath)), m_name(std::move(connectionName)) {}

ProjectDb::~ProjectDb() { close(); }

QString ProjectDb::quoteIdent(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

bool ProjectDb::open(QString* error) {
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(m_path.isEmpty() ? QStringLiteral(":memory:") : m_path);
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    return registerFunctions(error) && createTables(error);
}

void ProjectDb::close() {
    if (!m_db.isValid()) return;
    m_db.close();
    // The handle is released before removeDatabase, because Qt warns about, and keeps, a
    // connection that is still referenced.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool ProjectDb::registerFunctions(QString* error) {
    // The Qt SQLite driver exposes its native handle as a QVariant holding sqlite3*. The type name
    // is checked before the cast.
    const QVariant handle = m_db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        *error = QStringLiteral("the SQLite driver gives no handle");
        return false;
    }
    sqlite3* h = *static_cast<sqlite3* const*>(handle.data());
    // SQLITE_DETERMINISTIC lets SQLite treat the same arguments as giving the same result, for
    // example inside indexes and constant folding.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(h, "pg_like", 3, flags, nullptr, pgLike, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(h, "pg_regex", 3, flags, nullptr, pgRegex, nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("could not register the SQL functions");
        return false;
    }
    return true;
}

bool ProjectDb::createTables(QString* error) {
    for (const TableDef& t : m_schema.tables) {
        QStringList parts;
        // Only a single-column identity key becomes an inline INTEGER PRIMARY KEY AUTOINCREMENT.
        // Any other key is declared at table level after the columns.
        const bool identityPk = t.primaryKey.size() == 1 && t.column(t.primaryKey[0]) &&
                                t.column(t.primaryKey[0])->defaultKind == DefaultKind::Identity;
        for (const ColumnDef& c : t.columns) {
            QString def = quoteIdent(c.name) + QLatin1Char(' ') + sqlType(c.type);
            if (identityPk && c.name == t.primaryKey[0]) def += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
            if (c.notNull) def += QStringLiteral(" NOT NULL");
            // julianday('now') minus the Julian day of the Unix epoch, times microseconds per day,
            // yields microseconds since the epoch as an integer.
            if (c.defaultKind == DefaultKind::Now)
                def += QStringLiteral(" DEFAULT (CAST((julianday('now') - 2440587.5) * 86400000000 AS INTEGER))");
            else if (c.defaultKind == DefaultKind::Value && c.defaultValue.isValid())
                def += c.defaultValue.typeId() == QMetaType::QString
                           ? QStringLiteral(" DEFAULT '%1'").arg(c.defaultValue.toString().replace(QLatin1Char('\''), QStringLiteral("''")))
                           : QStringLiteral(" DEFAULT %1").arg(c.defaultValue.toLongLong());
            parts << def;
        }
        if (!identityPk) {
            QStringList pk;
            for (const auto& c : t.primaryKey) pk << quoteIdent(c);
            parts << QStringLiteral("PRIMARY KEY (%1)").arg(pk.join(QStringLiteral(", ")));
        }
        for (const ForeignKeyDef& f : t.foreignKeys) {
            // Foreign keys naming a table missing from the schema are left out of the DDL.
            if (!m_schema.table(f.refTable)) continue;
            parts << QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)%4")
                         .arg(quoteIdent(f.column), quoteIdent(f.refTable), quoteIdent(f.refColumn),
                              onDeleteSql(f.onDelete));
        }
        // IF NOT EXISTS keeps the tables and rows of an existing file on reopen.
        const Result r = exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                                  .arg(quoteIdent(t.name), parts.join(QStringLiteral(", "))));
        if (!r.ok) {
            *error = r.error;
            return false;
        }
        for (const UniqueDef& u : t.uniques) {
            QStringList cols;
            for (const auto& c : u.columns) cols << quoteIdent(c);
            // Index creation results are not checked, so a failure here does not fail open.
            exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                     .arg(quoteIdent(u.name), quoteIdent(t.name), cols.join(QStringLiteral(", "))));
        }
        // Each foreign-key column gets a plain index named after the key plus "_idx".
        for (const ForeignKeyDef& f : t.foreignKeys)
            exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                     .arg(quoteIdent(f.name + QStringLiteral("_idx")), quoteIdent(t.name), quoteIdent(f.column)));
    }
    return true;
}

ProjectDb::Result ProjectDb::exec(const QString& sql, const QVariantList& binds) {
    Result r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        r.ok = false;
        r.error = q.lastError().text();
        return r;
    }
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) {
        r.ok = false;
        // The driver's own message is preferred. Qt's combined text is the fallback when the
        // driver gives none.
        r.error = q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
        return r;
    }
    // Selected rows are read fully into the result. Other statements report the affected count and
    // last insert id instead.
    if (q.isSelect()) {
        const int n = q.record().count();
        while (q.next()) {
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i) row[i] = q.value(i);
            r.rows.append(std::move(row));
        }
    } else {
        r.affected = q.numRowsAffected();
        r.lastInsertId = q.lastInsertId();
    }
    return r;
}

bool ProjectDb::begin() {
    // Only the outermost begin issues BEGIN IMMEDIATE, which takes the write lock at once. The
    // depth is counted before the statement runs.
    if (m_depth++ > 0) return true;
    return exec(QStringLiteral("BEGIN IMMEDIATE")).ok;
}

bool ProjectDb::commit() {
    if (m_depth == 0) return false;
    // Inner commits only decrement the depth. Example: begin, begin (depth 2), commit (depth 1, no
    // SQL), commit (depth 0, COMMIT).
    if (--m_depth > 0) return true;
    return exec(QStringLiteral("COMMIT")).ok;
}

void ProjectDb::rollback() {
    if (m_depth == 0) return;
    // A rollback at any depth undoes the whole outer transaction and resets the depth to zero.
    m_depth = 0;
    exec(QStringLiteral("ROLLBACK"));
}

void ProjectDb::clear() {
    // Foreign keys are switched off so the tables can be emptied in schema order, whatever the
    // references between them.
    exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    for (const TableDef& t : m_schema.tables) exec(QStringLiteral("DELETE FROM %1").arg(quoteIdent(t.name)));
    // Emptying sqlite_sequence restarts the AUTOINCREMENT counters.
    exec(QStringLiteral("DELETE FROM sqlite_sequence"));
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
}

}  // namespace testbackend
