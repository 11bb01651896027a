/*
 * Serves PostgREST-style REST requests over a SQLite-backed ProjectDb. Query strings are decoded
 * and parsed into a Query holding the select tree, per-embed-level filters, order and limit, a
 * columns list and an on_conflict target. Impl compiles that Query into parameterised SQL and adds
 * the access rules from rules::. It reads each level with a separate query, joins embedded rows in
 * memory and writes the JSON by hand. Writes run inside one ProjectDb transaction: grant and row
 * checks, emulated PostgreSQL constraints, the write itself, a read-back, then commit and the
 * change sink. Every failure is a PgError value that errorResponse turns into a PostgREST-shaped
 * JSON body.
 */
#include "testbackend/postgrest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include "testbackend/json_out.h"

namespace testbackend {

// Splits on '&' and skips empty parts. A part with no '=' becomes a key with an empty value. Order
// and duplicate keys are kept. Example: "a=b+c&&x" gives ("a","b c") and ("x","").
QList<QPair<QString, QString>> decodeQuery(const QByteArray& raw) {
    QList<QPair<QString, QString>> out;
    for (const QByteArray& part : raw.split('&')) {
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf('=');
        QByteArray key = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // '+' is turned into a space before percent-decoding, so a literal plus must be sent as
        // %2B and still decodes to '+'.
        key.replace('+', ' ');
        value.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

namespace {

// ---------------------------------------------------------------- parsing

struct Filter {
    QString column;
    // Set by a "not." prefix before the operator; compileLeaf wraps the leaf's SQL in NOT (...).
    bool negate = false;
    QString op;
    QString modifier;  // "any" / "all"
    QString value;
    QStringList list;
};

// A node of a filter tree. Leaf uses filter, while And and Or combine children. negate wraps the
// node's compiled SQL in NOT (...).
struct Cond {
    enum class Kind { Leaf, And, Or };
    Kind kind = Kind::Leaf;
    bool negate = false;
    Filter filter;
    QList<Cond> children;
};

// Default nulls means the placement follows the direction; orderSql resolves it to explicit NULLS
// FIRST or NULLS LAST.
struct OrderTerm {
    QString column;
    bool desc = false;
    enum class Nulls { Default, First, Last } nulls = Nulls::Default;
};

// One entry of the select parameter: '*', a column, or an embedded relation with its own children.
// hints narrow which foreign key resolve may use. inner turns the embed into a row filter. The
// only cast writeValue acts on is "text".
struct SelectItem {
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    QString name;
    QString alias;
    QString cast;
    QStringList hints;
    bool inner = false;
    QList<SelectItem> children;
    // The JSON key written for the item. It is also the path segment that dotted parameters such
    // as "alias.order" must use.
    QString key() const { return alias.isEmpty() ? name : alias; }
};

// The filters, order and paging that apply to one level of the result tree.
struct Level {
    QList<Cond> conds;
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

// The fully parsed request. levels is created on demand by parseQuery, and checkLevels later
// requires every key to match an embed path. columns is set only when a columns parameter was
// given.
struct Query {
    QList<SelectItem> select;
    QHash<QString, Level> levels;  // "" is the top table, "episodes" an embedded one
    std::optional<QStringList> columns;
    QStringList onConflict;
};

// Every syntax failure is reported as 400 with PGRST100; details names the unexpected input.
PgError parseError(const QString& what, const QString& details) {
    PgError e;
    e.status = 400;
    e.code = QStringLiteral("PGRST100");
    e.message = what;
    e.details = details;
    return e;
}

PgError pgError(int status, const QString& code, const QString& message, const QJsonValue& details = QJsonValue::Null,
                const QJsonValue& hint = QJsonValue::Null) {
    PgError e;
    e.status = status;
    e.code = code;
    e.message = message;
    e.details = details;
    e.hint = hint;
    return e;
}

// The only operator names opExpr accepts; any other run of letters after the column is a parse
// error.
const QStringList kOperators{QStringLiteral("eq"),    QStringLiteral("neq"),        QStringLiteral("gt"),
                             QStringLiteral("gte"),   QStringLiteral("lt"),         QStringLiteral("lte"),
                             QStringLiteral("like"),  QStringLiteral("ilike"),      QStringLiteral("match"),
                             QStringLiteral("imatch"), QStringLiteral("in"),        QStringLiteral("is"),
                             QStringLiteral("isdistinct")};

// A cursor over one string. Each reader advances pos past what it consumed. On failure some
// readers leave pos at the offending character, and error messages report that position as a
// 1-based column.
class Parser {
public:
    explicit Parser(QString text) : s(std::move(text)) {}
    QString s;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= s.size(); }
    QChar peek() const { return atEnd() ? QChar() : s[pos]; }
    // Consumes the character only when it matches, so callers can probe optional punctuation.
    bool eat(QChar c) {
        if (peek() == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // A plain prefix match with no word boundary, so "and(" is matched as a whole token only
    // because the '(' is part of w.
    bool eatWord(QLatin1String w) {
        if (QStringView(s).mid(pos).startsWith(w)) {
            pos += w.size();
            return true;
        }
        return false;
    }

    // A double-quoted text with backslash escapes; pos is on the opening quote.
    std::optional<QString> quoted() {
        if (!eat(QLatin1Char('"'))) return std::nullopt;
        QString out;
        while (!atEnd()) {
            const QChar c = s[pos++];
            if (c == QLatin1Char('\\') && !atEnd()) out += s[pos++];
            else if (c == QLatin1Char('"')) return out;
            else out += c;
        }
        return std::nullopt;
    }

    // Elements of "(a,b)" or "{a,b}"; pos is on the opening bracket.
    std::optional<QStringList> list(QChar open, QChar close) {
        // Empty brackets give an empty list. An unquoted element runs to the next ',' or the
        // closing bracket and may be empty: "(a,,b)" gives "a", "", "b". A quoted element must be
        // followed directly by ',' or the closing bracket.
        if (!eat(open)) return std::nullopt;
        QStringList out;
        if (eat(close)) return out;
        for (;;) {
            if (peek() == QLatin1Char('"')) {
                auto q = quoted();
                if (!q) return std::nullopt;
                out << *q;
            } else {
                QString e;
                while (!atEnd() && peek() != QLatin1Char(',') && peek() != close) e += s[pos++];
                out << e;
            }
            if (eat(QLatin1Char(','))) continue;
            if (eat(close)) return out;
            return std::nullopt;
        }
    }

    // Reads letters, digits, '_', '$', '-' and spaces. It is used for "!hint" names and "::cast"
    // types, which are read after unquoted spaces were stripped.
    QString word() {
        QString w;
        while (!atEnd() && (s[pos].isLetterOrNumber() || s[pos] == QLatin1Char('_') || s[pos] == QLatin1Char('$') ||
                            s[pos] == QLatin1Char('-') || s[pos] == QLatin1Char(' ')))
            w += s[pos++];
        return w;
    }

    // "[not.]op[(mod)].value". Inside a logic tree the value ends at ',' or ')'.
    std::optional<PgError> opExpr(Filter& f, bool inTree) {
        const qsizetype start = pos;
        if (eatWord(QLatin1String("not."))) f.negate = true;
        QString op;
        while (!atEnd() && s[pos].isLetter()) op += s[pos++];
        if (!kOperators.contains(op)) {
            // Rewinds so the detail shows the first character of the rejected expression rather
            // than the character after the operator letters.
            pos = start;
            return parseError(QStringLiteral("\"failed to parse filter (%1)\" (line 1, column %2)")
                                  .arg(s.mid(start), QString::number(start + 1)),
                              QStringLiteral("unexpected \"%1\" expecting \"not\" or operator (eq, gt, ...)")
                                  .arg(s.mid(pos, 1)));
        }
        f.op = op;
        // A modifier must be exactly "any" or "all" in parentheses, as in "eq(any).{1,2}".
        if (eat(QLatin1Char('('))) {
            QString mod;
            while (!atEnd() && s[pos].isLetter()) mod += s[pos++];
            if ((mod != QLatin1String("any") && mod != QLatin1String("all")) || !eat(QLatin1Char(')')))
                return parseError(QStringLiteral("\"failed to parse filter (%1)\" (line 1, column %2)")
                                      .arg(s.mid(start), QString::number(pos + 1)),
                                  QStringLiteral("unexpected modifier"));
            f.modifier = mod;
        }
        if (!eat(QLatin1Char('.')))
            return parseError(QStringLiteral("\"failed to parse filter (%1)\" (line 1, column %2)")
                                  .arg(s.mid(start), QString::number(pos + 1)),
                              QStringLiteral("unexpected end of input expecting \".\""));
        const auto bad = [&](const QString& why) {
            return parseError(QStringLiteral("\"failed to parse filter (%1)\" (line 1, column %2)")
                                  .arg(s.mid(start), QString::number(pos + 1)),
                              why);
        };
        // "in" always takes a parenthesised list, whether or not a modifier was given.
        if (op == QLatin1String("in")) {
            auto l = list(QLatin1Char('('), QLatin1Char(')'));
            if (!l) return bad(QStringLiteral("unexpected input expecting \"(\""));
            f.list = *l;
        } else if (!f.modifier.isEmpty()) {
            auto l = list(QLatin1Char('{'), QLatin1Char('}'));
            if (!l) return bad(QStringLiteral("unexpected input expecting \"{\""));
            f.list = *l;
        } else if (!inTree) {
            f.value = s.mid(pos);
            pos = s.size();
        } else if (peek() == QLatin1Char('"')) {
            auto q = quoted();
            if (!q) return bad(QStringLiteral("unterminated quote"));
            f.value = *q;
        } else if (peek() == QLatin1Char('{')) {
            const qsizetype b = pos;
            while (!atEnd() && s[pos] != QLatin1Char('}')) ++pos;
            if (!eat(QLatin1Char('}'))) return bad(QStringLiteral("unterminated array"));
            f.value = s.mid(b, pos - b);
        } else {
            while (!atEnd() && s[pos] != QLatin1Char(',') && s[pos] != QLatin1Char(')')) f.value += s[pos++];
        }
        // Only reachable with a list operand: for example "in.(1,2)x" leaves 'x' unread and is
        // rejected.
        if (!inTree && !atEnd()) return bad(QStringLiteral("unexpected input after the list"));
        // The allowed words are matched in any case and stored lower-cased, so "is.NULL" reaches
        // compileLeaf as "null".
        if (op == QLatin1String("is")) {
            const QString v = f.value.toLower();
            static const QStringList ok{QStringLiteral("null"), QStringLiteral("not_null"), QStringLiteral("true"),
                                        QStringLiteral("false"), QStringLiteral("unknown")};
            if (!ok.contains(v)) return bad(QStringLiteral("unexpected \"%1\" expecting null or trilean value (unknown, true, false)").arg(f.value));
            f.value = v;
        }
        return std::nullopt;
    }

    // "(cond,cond,...)" after and=/or=.
    std::optional<PgError> tree(Cond& node) {
        if (!eat(QLatin1Char('(')))
            return parseError(QStringLiteral("\"failed to parse logic tree (%1)\" (line 1, column %2)").arg(s, QString::number(pos + 1)),
                              QStringLiteral("unexpected \"%1\" expecting \"(\"").arg(s.mid(pos, 1)));
        for (;;) {
            Cond child;
            const qsizetype save = pos;
            if (eatWord(QLatin1String("not."))) child.negate = true;
            if (eatWord(QLatin1String("and(")) || eatWord(QLatin1String("or("))) {
                // The consumed text is "and(", "or(", "not.and(" or "not.or(", and only the and
                // forms contain "and", so this picks the node kind.
                child.kind = s.mid(save, pos - save).contains(QLatin1String("and")) ? Cond::Kind::And : Cond::Kind::Or;
                // Steps back onto the '(' because the recursive tree call begins by eating it.
                --pos;
                if (auto e = tree(child)) return e;
            } else {
                // Rewinds any "not." consumed above. A negated leaf is written with "not." after
                // the column, as in "a.not.eq.1", which opExpr reads.
                pos = save;
                child.kind = Cond::Kind::Leaf;
                QString column;
                if (peek() == QLatin1Char('"')) {
                    auto q = quoted();
                    if (!q) return parseError(QStringLiteral("\"failed to parse logic tree (%1)\"").arg(s), QStringLiteral("unterminated quote"));
                    column = *q;
                } else {
                    while (!atEnd() && s[pos] != QLatin1Char('.') && s[pos] != QLatin1Char(',') && s[pos] != QLatin1Char(')'))
                        column += s[pos++];
                }
                // A leaf needs a non-empty column followed by '.'; "(,a.eq.1)" or "(a)" fail here.
                if (column.isEmpty() || !eat(QLatin1Char('.')))
                    return parseError(QStringLiteral("\"failed to parse logic tree (%1)\" (line 1, column %2)").arg(s, QString::number(pos + 1)),
                                      QStringLiteral("unexpected \"%1\" expecting field name").arg(s.mid(pos, 1)));
                child.filter.column = column;
                if (auto e = opExpr(child.filter, true)) {
                    // Keeps opExpr's details but replaces the message so that it names the whole
                    // logic tree and the position reached in it.
                    PgError err = *e;
                    err.message = QStringLiteral("\"failed to parse logic tree (%1)\" (line 1, column %2)").arg(s, QString::number(pos + 1));
                    return err;
                }
            }
            node.children.append(child);
            if (eat(QLatin1Char(','))) continue;
            if (eat(QLatin1Char(')'))) return std::nullopt;
            return parseError(QStringLiteral("\"failed to parse logic tree (%1)\" (line 1, column %2)").arg(s, QString::number(pos + 1)),
                              QStringLiteral("unexpected \"%1\" expecting \",\" or \")\"").arg(s.mid(pos, 1)));
        }
    }

    // Grammar per item: "*" or "[alias:]name[!hint...][::cast][(children)]", separated by commas.
    // A nested list must end with ')'; the top-level list must end at the end of the input.
    // Unquoted spaces were already removed. Example: "id,author:users!author_id(name)" gives a
    // column and an aliased embed with one hint.
    std::optional<PgError> selectItems(QList<SelectItem>& out, bool nested) {
        for (;;) {
            SelectItem item;
            if (eat(QLatin1Char('*'))) {
                item.kind = SelectItem::Kind::Star;
            } else {
                auto name = ident();
                if (!name) return selectError();
                // A single ':' separates the alias from the name; "::" is left for the cast below.
                if (peek() == QLatin1Char(':') && s.mid(pos, 2) != QLatin1String("::")) {
                    ++pos;
                    item.alias = *name;
                    name = ident();
                    if (!name) return selectError();
                }
                item.name = *name;
                // "!inner" sets inner and "!left" is accepted and dropped. Any other word becomes
                // a hint that resolve matches against foreign key names or columns.
                while (eat(QLatin1Char('!'))) {
                    const QString h = word();
                    if (h.isEmpty()) return selectError();
                    if (h == QLatin1String("inner")) item.inner = true;
                    else if (h != QLatin1String("left")) item.hints << h;
                }
                if (eatWord(QLatin1String("::"))) {
                    item.cast = word();
                    if (item.cast.isEmpty()) return selectError();
                }
                if (eat(QLatin1Char('('))) {
                    item.kind = SelectItem::Kind::Embed;
                    // "name()" embeds all columns of the related table, like "name(*)".
                    if (eat(QLatin1Char(')'))) {
                        item.children.append(SelectItem{SelectItem::Kind::Star, {}, {}, {}, {}, false, {}});
                    } else {
                        if (auto e = selectItems(item.children, true)) return e;
                    }
                } else if (item.inner || !item.hints.isEmpty()) {
                    return selectError();
                }
            }
            out.append(item);
            if (eat(QLatin1Char(','))) continue;
            if (nested) {
                if (eat(QLatin1Char(')'))) return std::nullopt;
                return selectError();
            }
            if (atEnd()) return std::nullopt;
            return selectError();
        }
    }

    // Reads a quoted name or a run of letters, digits, '_', '$' and '-'. A '-' that starts "->"
    // ends the name. An empty run gives nullopt so callers can report the position.
    std::optional<QString> ident() {
        if (peek() == QLatin1Char('"')) return quoted();
        QString w;
        while (!atEnd() && (s[pos].isLetterOrNumber() || s[pos] == QLatin1Char('_') || s[pos] == QLatin1Char('$') ||
                            (s[pos] == QLatin1Char('-') && s.mid(pos, 2) != QLatin1String("->"))))
            w += s[pos++];
        if (w.isEmpty()) return std::nullopt;
        return w;
    }

    PgError selectError() const {
        return parseError(QStringLiteral("\"failed to parse select parameter (%1)\" (line 1, column %2)")
                              .arg(s, QString::number(pos + 1)),
                          QStringLiteral("unexpected \"%1\"").arg(atEnd() ? QStringLiteral("end of input") : s.mid(pos, 1)));
    }
};

// Removes whitespace outside double quotes. A quote preceded by a backslash does not toggle the
// quoted state. Example: `a, "b c"` becomes `a,"b c"`.
QString stripUnquotedSpace(const QString& in) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        if (c == QLatin1Char('"') && (i == 0 || in[i - 1] != QLatin1Char('\\'))) quoted = !quoted;
        if (!quoted && c.isSpace()) continue;
        out += c;
    }
    return out;
}

// Each comma-separated term is "column[.asc|.desc][.nullsfirst|.nullslast]". A direction may
// appear once and only before the nulls word, and the nulls word at most once. Example:
// "name.desc.nullslast,id" gives two terms, the second ascending with default nulls.
std::optional<PgError> parseOrder(const QString& text, QList<OrderTerm>& out) {
    for (const QString& termText : text.split(QLatin1Char(','))) {
        const QStringList parts = termText.trimmed().split(QLatin1Char('.'));
        OrderTerm t;
        t.column = parts.value(0);
        // Surrounding double quotes are removed only when both ends carry one.
        if (t.column.startsWith(QLatin1Char('"')) && t.column.endsWith(QLatin1Char('"')) && t.column.size() >= 2)
            t.column = t.column.mid(1, t.column.size() - 2);
        bool bad = t.column.isEmpty();
        bool sawDir = false, sawNulls = false;
        for (int i = 1; i < parts.size() && !bad; ++i) {
            const QString& p = parts[i];
            if (!sawDir && !sawNulls && (p == QLatin1String("asc") || p == QLatin1String("desc"))) {
                t.desc = p == QLatin1String("desc");
                sawDir = true;
            } else if (!sawNulls && (p == QLatin1String("nullsfirst") || p == QLatin1String("nullslast"))) {
                t.nulls = p == QLatin1String("nullsfirst") ? OrderTerm::Nulls::First : OrderTerm::Nulls::Last;
                sawNulls = true;
            } else {
                bad = true;
            }
        }
        if (bad)
            return parseError(QStringLiteral("\"failed to parse order (%1)\" (line 1, column 1)").arg(text),
                              QStringLiteral("unexpected \"%1\" expecting \"asc\", \"desc\", \"nullsfirst\" or \"nullslast\"").arg(termText));
        out.append(t);
    }
    return std::nullopt;
}

// Reads a comma-separated list of identifiers after unquoted spaces are removed. Any text that is
// not an identifier, or a trailing separator, fails with PGRST100.
std::optional<PgError> parseColumnsParam(const QString& text, QStringList& out) {
    Parser p(stripUnquotedSpace(text));
    for (;;) {
        auto n = p.ident();
        if (!n) return parseError(QStringLiteral("\"failed to parse columns parameter (%1)\" (line 1, column %2)").arg(text, QString::number(p.pos + 1)), QStringLiteral("unexpected input"));
        out << *n;
        if (p.eat(QLatin1Char(','))) continue;
        if (p.atEnd()) return std::nullopt;
        return parseError(QStringLiteral("\"failed to parse columns parameter (%1)\"").arg(text), QStringLiteral("unexpected input"));
    }
}

// A last dotted segment from this list makes the key a paging, ordering or logic parameter instead
// of a column filter.
const QStringList kReserved{QStringLiteral("order"), QStringLiteral("limit"), QStringLiteral("offset"),
                            QStringLiteral("or"), QStringLiteral("and")};

// Routes each decoded pair by key. select and columns are parsed, on_conflict is split, apikey is
// skipped, and every other key goes to the Level of its dotted path as order, limit, offset, a
// logic tree or a column filter. Repeated select keys append to the same list. The first error
// stops parsing.
std::optional<PgError> parseQuery(const QByteArray& raw, Query& q, bool isRpc = false) {
    bool sawSelect = false;
    for (const auto& [key, value] : decodeQuery(raw)) {
        if (key.isEmpty()) continue;
        if (key == QLatin1String("select")) {
            sawSelect = true;
            const QString sel = stripUnquotedSpace(value);
            // "select=" with an empty value adds nothing, so the default below still applies.
            if (sel.isEmpty()) continue;
            Parser p(sel);
            if (auto e = p.selectItems(q.select, false)) return e;
            continue;
        }
        if (key == QLatin1String("columns")) {
            QStringList cols;
            if (auto e = parseColumnsParam(value, cols)) return e;
            q.columns = cols;
            continue;
        }
        if (key == QLatin1String("on_conflict")) {
            // The names are only trimmed here; insertRows checks them against the primary key and
            // the unique constraints.
            for (const QString& c : value.split(QLatin1Char(','))) q.onConflict << c.trimmed();
            continue;
        }
        if (key == QLatin1String("apikey")) continue;  // taken by the gateway
        // "episodes.order", "not.or", "episodes.not.and", ...
        QString path, last = key;
        bool negatedTree = false;
        {
            // Examples: "episodes.order" gives path "episodes" and last "order". "not.or" gives
            // path "" with a negated tree. "episodes.title" gives path "episodes" and column
            // "title". "id" gives path "" and column "id". A column whose name contains '.'
            // therefore cannot be filtered.
            QStringList segs = key.split(QLatin1Char('.'));
            const QString tail = segs.last();
            if (kReserved.contains(tail)) {
                segs.removeLast();
                if ((tail == QLatin1String("or") || tail == QLatin1String("and")) && !segs.isEmpty() &&
                    segs.last() == QLatin1String("not")) {
                    segs.removeLast();
                    negatedTree = true;
                }
                path = segs.join(QLatin1Char('.'));
                last = tail;
            } else {
                last = segs.takeLast();
                path = segs.join(QLatin1Char('.'));
            }
        }
        // operator[] creates the level even when only a condition is stored, and checkLevels later
        // rejects any path that is not an embed in the select.
        Level& level = q.levels[path];
        if (last == QLatin1String("order")) {
            if (auto e = parseOrder(stripUnquotedSpace(value), level.order)) return e;
        } else if (last == QLatin1String("limit") || last == QLatin1String("offset")) {
            bool ok = false;
            const qint64 n = value.trimmed().toLongLong(&ok);
            if (!ok) continue;  // PostgREST ignores a non-numeric value
            // A negative limit or offset is a 416 PGRST103 error whose details name the parameter.
            if (n < 0) {
                PgError e = pgError(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
                                    last == QLatin1String("limit")
                                        ? QStringLiteral("Limit should be greater than or equal to zero.")
                                        : QStringLiteral("Offset should be greater than or equal to zero."));
                return e;
            }
            if (last == QLatin1String("limit")) level.limit = n;
            else level.offset = n;
        } else if (last == QLatin1String("or") || last == QLatin1String("and")) {
            Cond c;
            c.kind = last == QLatin1String("or") ? Cond::Kind::Or : Cond::Kind::And;
            c.negate = negatedTree;
            // The logic tree is parsed from the raw value, so spaces inside it are kept as part of
            // columns and values.
            Parser p(value);
            if (auto e = p.tree(c)) return e;
            // Text after the outer closing parenthesis, as in "(a.eq.1)x", is rejected.
            if (!p.atEnd())
                return parseError(QStringLiteral("\"failed to parse logic tree (%1)\" (line 1, column %2)").arg(value, QString::number(p.pos + 1)),
                                  QStringLiteral("unexpected input after the closing parenthesis"));
            level.conds.append(c);
        } else {
            // For rpc calls, top-level keys that are not reserved are function arguments rather
            // than filters and are skipped.
            if (isRpc && path.isEmpty()) continue;
            Cond c;
            c.filter.column = last;
            Parser p(value);
            if (auto e = p.opExpr(c.filter, false)) return e;
            level.conds.append(c);
        }
    }
    // With no select parameter, or one that parsed to nothing, the result holds every column.
    if (!sawSelect || q.select.isEmpty()) q.select = {SelectItem{SelectItem::Kind::Star, {}, {}, {}, {}, false, {}}};
    return std::nullopt;
}

// ---------------------------------------------------------------- SQL

QString qcol(const QString& qualifier, const QString& column) { return qualifier + QLatin1Char('.') + ProjectDb::quoteIdent(column); }

// Reported as PostgreSQL's undefined-column error 42703 with status 400.
PgError unknownColumn(const TableDef& t, const QString& column) {
    return pgError(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(t.name, column));
}

// like, ilike, match and imatch are allowed only on these types.
bool isTextual(ColType t) { return t == ColType::Text || t == ColType::Uuid; }

// Builds one SQL fragment with '?' placeholders and appends the bind values in the same order as
// the placeholders, so the caller can concatenate fragments and bind lists side by side. Operands
// other than like and match patterns are converted with values::fromText for the column's type,
// and a conversion failure is returned as is.
std::optional<PgError> compileLeaf(const TableDef& t, const QString& qualifier, const Filter& f, QString& sql,
                                   QVariantList& binds) {
    const ColumnDef* col = t.column(f.column);
    if (!col) return unknownColumn(t, f.column);
    const QString c = qcol(qualifier, col->name);
    const QString& op = f.op;
    const auto convert = [&](const QString& text, QVariant* out) { return values::fromText(*col, text, out); };

    // "null" and "unknown" both test IS NULL. "true" and "false" are allowed only on Bool columns
    // and compare with the integers 1 and 0.
    if (op == QLatin1String("is")) {
        if (f.value == QLatin1String("null") || f.value == QLatin1String("unknown")) sql = c + QStringLiteral(" IS NULL");
        else if (f.value == QLatin1String("not_null")) sql = c + QStringLiteral(" IS NOT NULL");
        else {
            if (col->type != ColType::Bool)
                return pgError(400, QStringLiteral("42804"),
                               QStringLiteral("argument of IS %1 must be type boolean, not type %2")
                                   .arg(f.value.toUpper(), pgTypeName(col->type)));
            sql = c + (f.value == QLatin1String("true") ? QStringLiteral(" IS 1") : QStringLiteral(" IS 0"));
        }
    } else if (op == QLatin1String("in")) {
        QStringList marks;
        for (const QString& e : f.list) {
            QVariant v;
            if (auto err = convert(e, &v)) return err;
            marks << QStringLiteral("?");
            binds << v;
        }
        // An empty "in.()" compiles to the constant 0, which matches no row and adds no binds.
        sql = marks.isEmpty() ? QStringLiteral("0") : c + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    } else if (op == QLatin1String("like") || op == QLatin1String("ilike") || op == QLatin1String("match") ||
               op == QLatin1String("imatch")) {
        // Non-textual columns get PostgreSQL's "operator does not exist" error, 42883, naming ~~
        // for the like forms and ~ for the regex forms.
        if (!isTextual(col->type))
            return pgError(404, QStringLiteral("42883"),
                           QStringLiteral("operator does not exist: %1 %2 unknown")
                               .arg(pgTypeName(col->type), op.endsWith(QLatin1String("like")) ? QStringLiteral("~~") : QStringLiteral("~")),
                           QJsonValue::Null,
                           QStringLiteral("No operator matches the given name and argument types. You might need to add explicit type casts."));
        const bool like = op.endsWith(QLatin1String("like"));
        const QString fn = like ? QStringLiteral("pg_like") : QStringLiteral("pg_regex");
        const QString ci = op.startsWith(QLatin1Char('i')) ? QStringLiteral("1") : QStringLiteral("0");
        const QStringList patterns = f.modifier.isEmpty() ? QStringList{f.value} : f.list;
        QStringList parts;
        for (QString p : patterns) {
            // '*' stands for the SQL wildcard '%' so patterns can be written in a URL. The pattern
            // goes to pg_like or pg_regex as a text bind, with a third argument of 1 for the
            // case-insensitive forms and 0 otherwise.
            if (like) p.replace(QLatin1Char('*'), QLatin1Char('%'));
            parts << QStringLiteral("%1(%2, ?, %3)").arg(fn, c, ci);
            binds << p;
        }
        sql = QLatin1Char('(') + parts.join(f.modifier == QLatin1String("all") ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + QLatin1Char(')');
        // An empty any-list is false (0) and an empty all-list is true (1). For example
        // "like(all).{}" matches every row.
        if (patterns.isEmpty()) sql = f.modifier == QLatin1String("all") ? QStringLiteral("1") : QStringLiteral("0");
    } else {
        // "isdistinct" uses IS NOT, which in SQLite treats two NULLs as equal, unlike <>.
        static const QHash<QString, QString> cmp{{QStringLiteral("eq"), QStringLiteral("=")},
                                                 {QStringLiteral("neq"), QStringLiteral("<>")},
                                                 {QStringLiteral("gt"), QStringLiteral(">")},
                                                 {QStringLiteral("gte"), QStringLiteral(">=")},
                                                 {QStringLiteral("lt"), QStringLiteral("<")},
                                                 {QStringLiteral("lte"), QStringLiteral("<=")},
                                                 {QStringLiteral("isdistinct"), QStringLiteral("IS NOT")}};
        const QString sym = cmp.value(op);
        // With a modifier each list element is one operand: "eq(any).{1,2}" compiles to "(c = ? OR
        // c = ?)" with binds 1 and 2, and all joins with AND instead.
        const QStringList operands = f.modifier.isEmpty() ? QStringList{f.value} : f.list;
        QStringList parts;
        for (const QString& o : operands) {
            QVariant v;
            if (auto err = convert(o, &v)) return err;
            parts << c + QLatin1Char(' ') + sym + QStringLiteral(" ?");
            binds << v;
        }
        if (parts.isEmpty()) sql = f.modifier == QLatin1String("all") ? QStringLiteral("1") : QStringLiteral("0");
        else sql = QLatin1Char('(') + parts.join(f.modifier == QLatin1String("all") ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    if (f.negate) sql = QStringLiteral("NOT (") + sql + QLatin1Char(')');
    return std::nullopt;
}

// Compiles a tree depth first. Each child is parenthesised and joined with AND or OR, and binds
// are appended in the same left-to-right order as the placeholders. A group with no children
// compiles to 1.
std::optional<PgError> compileCond(const TableDef& t, const QString& qualifier, const Cond& cond, QString& sql,
                                   QVariantList& binds) {
    if (cond.kind == Cond::Kind::Leaf) return compileLeaf(t, qualifier, cond.filter, sql, binds);
    QStringList parts;
    for (const Cond& child : cond.children) {
        QString s;
        if (auto e = compileCond(t, qualifier, child, s, binds)) return e;
        parts << QLatin1Char('(') + s + QLatin1Char(')');
    }
    sql = parts.join(cond.kind == Cond::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    if (parts.isEmpty()) sql = QStringLiteral("1");
    if (cond.negate) sql = QStringLiteral("NOT (") + sql + QLatin1Char(')');
    return std::nullopt;
}

// A resolved embed. toMany is true when the embedded table holds the foreign key. The two columns
// are the join columns compared when rows are matched.
struct Relationship {
    const TableDef* target = nullptr;
    bool toMany = false;
    QString parentColumn;  // on the parent table
    QString targetColumn;  // on the embedded table
};

}  // namespace

// ---------------------------------------------------------------- engine

struct RestEngine::Impl {
    // The engine whose db, project and sink are used. ctx is the caller's access context that
    // every rules:: check is evaluated against.
    RestEngine& self;
    const AccessContext& ctx;
    // The parsed request. representation replaces it for a while and restores it afterwards.
    Query query;

    ProjectDb& db() { return self.m_db; }
    const ProjectSchema& schema() { return self.m_db.schema(); }

    // A table that exists but is not exposed is treated like a table that does not exist.
    const TableDef* exposedTable(const QString& name) {
        const TableDef* t = schema().table(name);
        return t && t->exposed ? t : nullptr;
    }

    // Collects candidate relationships. If item.name is an exposed table, candidates are its
    // foreign keys to parent (one-to-many) and parent's keys to it (many-to-one), filtered by
    // hints matching a key name or column. Otherwise a parent foreign key column named item.name
    // embeds the table it references. No candidate gives 400 PGRST200 and more than one gives 300
    // PGRST201. Example: two keys from posts to users make "users(*)" ambiguous, while
    // "users!author_id(*)" picks one.
    std::optional<PgError> resolve(const TableDef& parent, const SelectItem& item, Relationship& rel) {
        QList<Relationship> found;
        const auto hintMatches = [&](const ForeignKeyDef& fk) {
            if (item.hints.isEmpty()) return true;
            for (const QString& h : item.hints)
                if (h == fk.name || h == fk.column) return true;
            return false;
        };
        if (const TableDef* target = exposedTable(item.name)) {
            for (const ForeignKeyDef& fk : target->foreignKeys)
                if (fk.refTable == parent.name && hintMatches(fk))
                    found.append({target, true, fk.refColumn, fk.column});
            for (const ForeignKeyDef& fk : parent.foreignKeys)
                if (fk.refTable == target->name && hintMatches(fk))
                    found.append({target, false, fk.column, fk.refColumn});
        } else {
            // Embedding through a foreign-key column: "parent:parent_id(*)".
            for (const ForeignKeyDef& fk : parent.foreignKeys)
                if (fk.column == item.name)
                    if (const TableDef* target = exposedTable(fk.refTable))
                        found.append({target, false, fk.column, fk.refColumn});
        }
        if (found.isEmpty())
            return pgError(400, QStringLiteral("PGRST200"),
                           QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache").arg(parent.name, item.name),
                           QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the schema 'public', but no matches were found.").arg(parent.name, item.name));
        if (found.size() > 1)
            return pgError(300, QStringLiteral("PGRST201"),
                           QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'").arg(parent.name, item.name),
                           QJsonValue::Null,
                           QStringLiteral("Try changing '%1' to one of the relationship names or foreign key columns.").arg(item.name));
        rel = found.first();
        return std::nullopt;
    }

    // rows holds the values of "SELECT t.*" for one level, indexed by TableDef column position.
    // embedded runs parallel to rows.
    struct Fetched {
        const TableDef* table = nullptr;
        QList<QVector<QVariant>> rows;
        QList<QHash<int, QByteArray>> embedded;  // per row: select item index -> JSON
    };

    // Only plain columns are checked here; embeds are checked when resolve runs.
    std::optional<PgError> checkItems(const TableDef& t, const QList<SelectItem>& items) {
        for (const SelectItem& it : items)
            if (it.kind == SelectItem::Kind::Column && !t.column(it.name)) return unknownColumn(t, it.name);
        return std::nullopt;
    }

    // Every term gets an explicit NULLS clause. Example: "id.asc" gives "t0.id ASC NULLS LAST" and
    // "id.desc" gives "DESC NULLS FIRST". No terms give an empty string, so the caller can append
    // the result unconditionally.
    std::optional<PgError> orderSql(const TableDef& t, const QString& qualifier, const QList<OrderTerm>& order, QString& sql) {
        QStringList parts;
        for (const OrderTerm& o : order) {
            const ColumnDef* c = t.column(o.column);
            if (!c) return unknownColumn(t, o.column);
            // PostgreSQL puts NULLs last ascending and first descending; SQLite the other way, so say it.
            const bool nullsFirst = o.nulls == OrderTerm::Nulls::Default ? o.desc : o.nulls == OrderTerm::Nulls::First;
            parts << qcol(qualifier, c->name) + (o.desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC")) +
                         (nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST"));
        }
        sql = parts.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
        return std::nullopt;
    }

    // ANDs together three kinds of part in this order: the level's conditions, the policy USING
    // clause for op (left out when op is nullopt), and one EXISTS subquery per "!inner" embed,
    // which recurses for nested inner embeds. Binds are appended in the same order. With no parts
    // the result is "1".
    std::optional<PgError> whereSql(const TableDef& t, const QString& qualifier, const QString& levelPath,
                                    const QList<SelectItem>& items, QString& sql, QVariantList& binds,
                                    std::optional<TableOp> op = TableOp::Select) {
        QStringList parts;
        // A path with no parameters yields an empty Level, so no conditions are added.
        const Level level = query.levels.value(levelPath);
        for (const Cond& c : level.conds) {
            QString s;
            if (auto e = compileCond(t, qualifier, c, s, binds)) return e;
            parts << QLatin1Char('(') + s + QLatin1Char(')');
        }
        if (op) {
            const SqlFragment policy = rules::usingClause(db().project(), t.name, *op, ctx, qualifier);
            parts << QLatin1Char('(') + policy.sql + QLatin1Char(')');
            binds << policy.binds;
        }
        // "!inner" embeds keep only the rows that have a matching related row.
        int n = 0;
        for (const SelectItem& it : items) {
            if (it.kind != SelectItem::Kind::Embed || !it.inner) continue;
            Relationship rel;
            if (auto e = resolve(t, it, rel)) return e;
            if (auto e = rules::checkGrant(db().project(), rel.target->name, TableOp::Select, ctx, {})) return e;
            // Aliases such as t0_i0, t0_i1 and then t0_i0_i0 for a nested inner embed keep
            // subquery names distinct.
            const QString alias = qualifier + QStringLiteral("_i") + QString::number(n++);
            QString inner;
            QVariantList innerBinds;
            const QString childPath = levelPath.isEmpty() ? it.key() : levelPath + QLatin1Char('.') + it.key();
            // The recursion uses the default op, so the embedded table's select policy also limits
            // which related rows count as a match.
            if (auto e = whereSql(*rel.target, alias, childPath, it.children, inner, innerBinds)) return e;
            parts << QStringLiteral("EXISTS (SELECT 1 FROM %1 AS %2 WHERE %3 = %4 AND %5)")
                         .arg(ProjectDb::quoteIdent(rel.target->name), alias, qcol(alias, rel.targetColumn),
                              qcol(qualifier, rel.parentColumn), inner);
            binds << innerBinds;
        }
        sql = parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
        return std::nullopt;
    }

    // Reads the rows of one level and, recursively, what they embed.
    std::optional<PgError> fetch(const TableDef& t, const QList<SelectItem>& items, const QString& levelPath,
                                 const QString& extraSql, const QVariantList& extraBinds, bool sqlLimit,
                                 Fetched& out, qint64* total = nullptr) {
        // Reads one level: grant and column checks, then the WHERE from whereSql plus any
        // extraSql, ORDER BY, and LIMIT/OFFSET when sqlLimit is set. Every Embed item is then
        // fetched by a recursive call restricted to the parents' keys, and each parent row gets
        // that item's JSON in out.embedded. When total is non-null it receives the count of
        // matching rows before paging.
        out.table = &t;
        if (auto e = rules::checkGrant(db().project(), t.name, TableOp::Select, ctx, {})) return e;
        if (auto e = checkItems(t, items)) return e;
        // The qualifier follows the depth of the level: "" gives t0, "episodes" gives t1 and
        // "episodes.cast" gives t2. The embed loop computes childQualifier the same way, so its IN
        // condition names the qualifier the recursive call will use.
        const QString qualifier = QStringLiteral("t%1").arg(levelPath.count(QLatin1Char('.')) + (levelPath.isEmpty() ? 0 : 1));
        QString where;
        QVariantList binds;
        if (auto e = whereSql(t, qualifier, levelPath, items, where, binds)) return e;
        // extraSql is the embed's key list or representation's primary key lookup. Its binds go
        // after the WHERE binds, matching the order of the placeholders.
        if (!extraSql.isEmpty()) {
            where += QStringLiteral(" AND (") + extraSql + QLatin1Char(')');
            binds << extraBinds;
        }
        const Level level = query.levels.value(levelPath);
        QString order;
        if (auto e = orderSql(t, qualifier, level.order, order)) return e;
        const QString from = QStringLiteral(" FROM %1 AS %2 WHERE %3").arg(ProjectDb::quoteIdent(t.name), qualifier, where);
        // The count uses the same FROM and WHERE without ORDER BY or LIMIT, so it counts all
        // matching rows, not just the page.
        if (total) {
            const auto c = db().exec(QStringLiteral("SELECT count(*)") + from, binds);
            if (!c.ok) return pgError(500, QStringLiteral("XX000"), c.error);
            *total = c.rows.value(0).value(0).toLongLong();
        }
        QString limit;
        // LIMIT -1 means no limit in SQLite, for a request that gives only an offset. Embedded
        // levels pass sqlLimit false because one SQL LIMIT would cap rows across all parents;
        // their paging is applied per parent below.
        if (sqlLimit && (level.limit || level.offset))
            limit = QStringLiteral(" LIMIT %1 OFFSET %2").arg(level.limit.value_or(-1)).arg(level.offset.value_or(0));
        const auto r = db().exec(QStringLiteral("SELECT ") + qualifier + QStringLiteral(".*") + from + order + limit, binds);
        if (!r.ok) return pgError(500, QStringLiteral("XX000"), r.error);
        out.rows = r.rows;
        out.embedded.resize(out.rows.size());

        // For each embed: resolve the relationship, collect the distinct non-null parent keys,
        // fetch the matching child rows in chunks, group them by join value, then write one JSON
        // value per parent row.
        for (int idx = 0; idx < items.size(); ++idx) {
            const SelectItem& it = items[idx];
            if (it.kind != SelectItem::Kind::Embed) continue;
            Relationship rel;
            if (auto e = resolve(t, it, rel)) return e;
            const int parentCol = t.columnIndex(rel.parentColumn);
            const int targetCol = rel.target->columnIndex(rel.targetColumn);
            QList<QVariant> keys;
            QSet<QString> seen;
            for (const auto& row : out.rows) {
                const QVariant& k = row[parentCol];
                if (k.isNull()) continue;
                // Keys are deduplicated by their string form, so each key is sent once and every
                // child row matching a key comes from one chunk. Each parent's children therefore
                // keep the child level's order.
                if (!seen.contains(k.toString())) {
                    seen.insert(k.toString());
                    keys.append(k);
                }
            }
            const QString childPath = levelPath.isEmpty() ? it.key() : levelPath + QLatin1Char('.') + it.key();
            QHash<QString, QList<int>> byKey;
            Fetched child;
            child.table = rel.target;
            const qsizetype chunk = 5000;
            // With no keys the body breaks at once, so no child query runs and child stays empty.
            for (qsizetype from = 0; from < keys.size() || (from == 0 && keys.isEmpty()); from += chunk) {
                if (keys.isEmpty()) break;
                const QList<QVariant> part = keys.mid(from, chunk);
                QStringList marks(part.size(), QStringLiteral("?"));
                const QString childQualifier = QStringLiteral("t%1").arg(childPath.count(QLatin1Char('.')) + 1);
                Fetched piece;
                // The child level brings its own filters, order, grant check, inner embeds and
                // deeper embeds. Its rows come back in its own order, and its paging is applied
                // per parent further down.
                if (auto e = fetch(*rel.target, it.children, childPath,
                                   qcol(childQualifier, rel.targetColumn) + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                   QVariantList(part.begin(), part.end()), false, piece))
                    return e;
                for (int i = 0; i < piece.rows.size(); ++i) {
                    child.rows.append(piece.rows[i]);
                    child.embedded.append(piece.embedded[i]);
                }
            }
            // No parent key means no child query ran, so the grant and column checks of the
            // embedded level are run here instead.
            if (keys.isEmpty()) {
                // Still check the embedded level's names, as a real query would.
                if (auto e = rules::checkGrant(db().project(), rel.target->name, TableOp::Select, ctx, {})) return e;
                if (auto e = checkItems(*rel.target, it.children)) return e;
            }
            // Maps a join value's string form to the indexes of matching child rows, in fetch
            // order.
            for (int i = 0; i < child.rows.size(); ++i) byKey[child.rows[i][targetCol].toString()].append(i);
            const Level childLevel = query.levels.value(childPath);
            for (int r = 0; r < out.rows.size(); ++r) {
                const QVariant& k = out.rows[r][parentCol];
                const QList<int> matches = k.isNull() ? QList<int>() : byKey.value(k.toString());
                QByteArray json;
                // A to-many embed is a JSON array. Offset and limit apply per parent: offset 1 and
                // limit 2 over five matches keep the second and third.
                if (rel.toMany) {
                    QList<int> sel = matches;
                    const qint64 off = childLevel.offset.value_or(0);
                    sel = sel.mid(std::min<qint64>(off, sel.size()));
                    if (childLevel.limit) sel = sel.mid(0, *childLevel.limit);
                    json.append('[');
                    for (int j = 0; j < sel.size(); ++j) {
                        if (j) json.append(',');
                        writeRow(json, *rel.target, it.children, child.rows[sel[j]], child.embedded[sel[j]]);
                    }
                    json.append(']');
                } else if (matches.isEmpty()) {
                    json = "null";
                } else {
                    writeRow(json, *rel.target, it.children, child.rows[matches.first()], child.embedded[matches.first()]);
                }
                out.embedded[r].insert(idx, json);
            }
            // A to-one "!inner" embed also drops the rows without a match.
            if (it.inner && !rel.toMany) {
                for (int r = out.rows.size() - 1; r >= 0; --r)
                    if (out.embedded[r].value(idx) == "null") {
                        out.rows.removeAt(r);
                        out.embedded.removeAt(r);
                    }
            }
        }
        return std::nullopt;
    }

    // Only a "text" cast changes the output: a non-null value whose JSON is not already a string
    // is wrapped as a JSON string, so 42 becomes "42". NULL and every other cast are written as
    // plain JSON.
    static void writeValue(QByteArray& json, const ColumnDef& c, const QVariant& v, const QString& cast) {
        if (cast == QLatin1String("text") && !v.isNull()) {
            QByteArray inner;
            values::appendJson(inner, c.type, v);
            if (inner.startsWith('"')) json.append(inner);
            else appendJsonString(json, QString::fromUtf8(inner));
            return;
        }
        values::appendJson(json, c.type, v);
    }

    // Writes one JSON object. '*' writes every table column by name in table order. A column item
    // is written under its key() with its cast. An embed writes the JSON stored for its item
    // index, or null.
    static void writeRow(QByteArray& json, const TableDef& t, const QList<SelectItem>& items,
                         const QVector<QVariant>& row, const QHash<int, QByteArray>& embedded) {
        json.append('{');
        bool first = true;
        // Writes the comma before every key but the first, then the quoted key and ':'.
        const auto key = [&](const QString& k) {
            if (!first) json.append(',');
            first = false;
            appendJsonString(json, k);
            json.append(':');
        };
        for (int i = 0; i < items.size(); ++i) {
            const SelectItem& it = items[i];
            if (it.kind == SelectItem::Kind::Star) {
                for (int c = 0; c < t.columns.size(); ++c) {
                    key(t.columns[c].name);
                    values::appendJson(json, t.columns[c].type, row[c]);
                }
            } else if (it.kind == SelectItem::Kind::Column) {
                const int c = t.columnIndex(it.name);
                key(it.key());
                writeValue(json, t.columns[c], row[c], it.cast);
            } else {
                key(it.key());
                json.append(embedded.value(i, "null"));
            }
        }
        json.append('}');
    }

    // Builds every embed path of the select, such as "episodes" and "episodes.cast", plus "" for
    // the root. A parameter level that names none of them is 400 PGRST108. Example:
    // "episodes.limit=5" without episodes in the select fails.
    std::optional<PgError> checkLevels(const TableDef& root) {
        // Every dotted parameter must name an embedded resource of the select.
        QSet<QString> paths{QString()};
        std::function<void(const QList<SelectItem>&, const QString&)> walk = [&](const QList<SelectItem>& items, const QString& prefix) {
            for (const SelectItem& it : items) {
                if (it.kind != SelectItem::Kind::Embed) continue;
                const QString p = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
                paths.insert(p);
                walk(it.children, p);
            }
        };
        walk(query.select, QString());
        for (auto it = query.levels.cbegin(); it != query.levels.cend(); ++it)
            if (!paths.contains(it.key()))
                return pgError(400, QStringLiteral("PGRST108"),
                               QStringLiteral("'%1' is not an embedded resource in this request").arg(it.key()),
                               QJsonValue::Null,
                               QStringLiteral("Verify that '%1' is included in the 'select' query parameter.").arg(it.key()));
        Q_UNUSED(root);
        return std::nullopt;
    }

    // The rows with these primary keys, in this order, as the select asks.
    std::optional<PgError> representation(const TableDef& t, const QList<QVector<QVariant>>& pks, QByteArray& json,
                                          int* returned) {
        Query saved = query;
        Level root = query.levels.value(QString());
        query.levels[QString()] = Level{};  // filters were for the write, not for the answer
        // SQLite nests a chain of ORs one level per term and refuses past
        // 1000 levels, so the keys are looked up a few hundred at a time.
        constexpr int kKeysPerLookup = 400;
        Fetched f;
        std::optional<PgError> err;
        // The loop stops at the first error, and query is restored before that error is returned.
        for (int from = 0; from < pks.size() && !err; from += kKeysPerLookup) {
            QStringList ors;
            QVariantList binds;
            for (int k = from; k < std::min<int>(pks.size(), from + kKeysPerLookup); ++k) {
                QStringList ands;
                for (int i = 0; i < t.primaryKey.size(); ++i) {
                    // The root level always uses qualifier t0, so the key conditions name t0.
                    ands << qcol(QStringLiteral("t0"), t.primaryKey[i]) + QStringLiteral(" = ?");
                    binds << pks[k][i];
                }
                ors << QLatin1Char('(') + ands.join(QStringLiteral(" AND ")) + QLatin1Char(')');
            }
            Fetched part;
            err = fetch(t, query.select, QString(), ors.join(QStringLiteral(" OR ")), binds, false, part);
            f.table = part.table;
            f.rows << part.rows;
            f.embedded << part.embedded;
        }
        query = saved;
        if (err) return err;
        // Back into the order of the write.
        QHash<QString, int> position;
        // Primary keys are compared through their pkText form, and stable_sort keeps the fetch
        // order among rows with equal positions.
        for (int i = 0; i < pks.size(); ++i) position.insert(pkText(pks[i]), i);
        QList<int> orderIdx(f.rows.size());
        for (int i = 0; i < f.rows.size(); ++i) orderIdx[i] = i;
        QList<QVector<QVariant>> rowPks;
        for (const auto& row : f.rows) rowPks.append(pkOf(t, row));
        std::stable_sort(orderIdx.begin(), orderIdx.end(), [&](int a, int b) {
            return position.value(pkText(rowPks[a])) < position.value(pkText(rowPks[b]));
        });
        json.append('[');
        for (int i = 0; i < orderIdx.size(); ++i) {
            if (i) json.append(',');
            writeRow(json, t, query.select, f.rows[orderIdx[i]], f.embedded[orderIdx[i]]);
        }
        json.append(']');
        *returned = f.rows.size();
        Q_UNUSED(root);
        return std::nullopt;
    }

    // Picks the primary key values out of a full row, in the order of t.primaryKey.
    static QVector<QVariant> pkOf(const TableDef& t, const QVector<QVariant>& row) {
        QVector<QVariant> pk;
        for (const QString& c : t.primaryKey) pk.append(row[t.columnIndex(c)]);
        return pk;
    }
    // Joins the string forms with a fixed separator character so a composite key can serve as one
    // hash key.
    static QString pkText(const QVector<QVariant>& pk) {
        QStringList parts;
        for (const auto& v : pk) parts << v.toString();
        return parts.join(QChar(0x1f));
    }

    // Turns a positional row into a column-name map, the form rules:: checks and RowChange take.
    static RowValues toValues(const TableDef& t, const QVector<QVariant>& row) {
        RowValues v;
        for (int i = 0; i < t.columns.size(); ++i) v.insert(t.columns[i].name, row[i]);
        return v;
    }

    // Constraint checks a PostgreSQL table would make on a new or changed row.
    std::optional<PgError> constraints(const TableDef& t, const RowValues& row, const QVector<QVariant>* selfPk,
                                       const QSet<QString>& changed) {
        QStringList failing;
        // The text of every column in table order, for the "Failing row contains (...)" detail.
        for (const ColumnDef& c : t.columns) failing << values::toPgText(c.type, row.value(c.name));
        for (const ColumnDef& c : t.columns) {
            if (!c.notNull || !row.value(c.name).isNull()) continue;
            // On insert a NULL identity column is left for the database to assign.
            if (c.defaultKind == DefaultKind::Identity && !selfPk) continue;
            return pgError(400, QStringLiteral("23502"),
                           QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint").arg(c.name, t.name),
                           QStringLiteral("Failing row contains (%1).").arg(failing.join(QStringLiteral(", "))));
        }
        for (const CheckDef& ch : t.checks)
            if (!ch.holds(row))
                return pgError(400, QStringLiteral("23514"),
                               QStringLiteral("new row for relation \"%1\" violates check constraint \"%2\"").arg(t.name, ch.name),
                               QStringLiteral("Failing row contains (%1).").arg(failing.join(QStringLiteral(", "))));
        for (const ForeignKeyDef& fk : t.foreignKeys) {
            const QVariant v = row.value(fk.column);
            // NULL references are not checked, nor are unchanged references on an update.
            if (v.isNull() || (selfPk && !changed.contains(fk.column))) continue;
            const TableDef* ref = schema().table(fk.refTable);
            if (!ref) continue;
            const auto r = db().exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                                         .arg(ProjectDb::quoteIdent(ref->name), ProjectDb::quoteIdent(fk.refColumn)),
                                     {v});
            // Only a successful lookup that finds nothing fails; a query error does not block the
            // write.
            if (r.ok && r.rows.isEmpty()) {
                // The referenced table auth_users is reported under the name users.
                const QString refName = ref->name == QLatin1String("auth_users") ? QStringLiteral("users") : ref->name;
                return pgError(409, QStringLiteral("23503"),
                               QStringLiteral("insert or update on table \"%1\" violates foreign key constraint \"%2\"").arg(t.name, fk.name),
                               QStringLiteral("Key (%1)=(%2) is not present in table \"%3\".").arg(fk.column, v.toString(), refName));
            }
        }
        QList<UniqueDef> uniques = t.uniques;
        // The primary key is checked first, under the name from pkeyName().
        uniques.prepend({t.pkeyName(), t.primaryKey});
        for (const UniqueDef& u : uniques) {
            QStringList conds, shown;
            QVariantList binds;
            bool anyNull = false, touched = !selfPk;
            for (const QString& c : u.columns) {
                const QVariant v = row.value(c);
                if (v.isNull()) anyNull = true;
                if (changed.contains(c)) touched = true;
                conds << ProjectDb::quoteIdent(c) + QStringLiteral(" = ?");
                binds << v;
                shown << values::toPgText(t.column(c)->type, v);
            }
            // A key containing NULL never collides, matching SQL semantics. An update that touches
            // none of the key's columns cannot create a new duplicate.
            if (anyNull || !touched) continue;
            // On update the row itself is excluded. Example: changing email on the row with id 5
            // runs "email = ? AND NOT (id = ?)" with binds x and 5.
            if (selfPk) {
                QStringList not_;
                for (int i = 0; i < t.primaryKey.size(); ++i) {
                    not_ << ProjectDb::quoteIdent(t.primaryKey[i]) + QStringLiteral(" = ?");
                    binds << (*selfPk)[i];
                }
                conds << QStringLiteral("NOT (") + not_.join(QStringLiteral(" AND ")) + QLatin1Char(')');
            }
            const auto r = db().exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                                         .arg(ProjectDb::quoteIdent(t.name), conds.join(QStringLiteral(" AND "))),
                                     binds);
            if (r.ok && !r.rows.isEmpty())
                return pgError(409, QStringLiteral("23505"),
                               QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(u.name),
                               QStringLiteral("Key (%1)=(%2) already exists.").arg(u.columns.join(QStringLiteral(", ")), shown.join(QStringLiteral(", "))));
        }
        return std::nullopt;
    }

    // Reads the full stored row for one primary key. An absent row or a failed query is reported
    // as a 500 XX000 error.
    std::optional<PgError> readRow(const TableDef& t, const QVector<QVariant>& pk, QVector<QVariant>& row) {
        QStringList conds;
        QVariantList binds;
        for (int i = 0; i < t.primaryKey.size(); ++i) {
            conds << ProjectDb::quoteIdent(t.primaryKey[i]) + QStringLiteral(" = ?");
            binds << pk[i];
        }
        const auto r = db().exec(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(ProjectDb::quoteIdent(t.name), conds.join(QStringLiteral(" AND "))), binds);
        if (!r.ok || r.rows.isEmpty()) return pgError(500, QStringLiteral("XX000"), QStringLiteral("row vanished"));
        row = r.rows.first();
        return std::nullopt;
    }

    // None is a plain insert; for rows that collide on the conflict target, Merge updates them and
    // Ignore skips them.
    enum class Resolution { None, Merge, Ignore };

    // The insert (or upsert) of already decoded rows; fills the written keys
    // and the changes. Runs inside the caller's transaction.
    std::optional<PgError> insertRows(const TableDef& t, const QList<QJsonObject>& objects, const QStringList& payloadColumns,
                                      bool missingDefault, Resolution resolution, const QStringList& conflict,
                                      QList<QVector<QVariant>>& written, QList<RowChange>& changes, int* inserted) {
        // Every payload column must exist; an unknown one is 400 PGRST204 before any row is
        // written.
        for (const QString& c : payloadColumns)
            if (!t.column(c))
                return pgError(400, QStringLiteral("PGRST204"),
                               QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(c, t.name));
        if (resolution != Resolution::None) {
            // The conflict target must be the primary key or a unique constraint.
            bool matches = QSet<QString>(conflict.begin(), conflict.end()) == QSet<QString>(t.primaryKey.begin(), t.primaryKey.end());
            for (const UniqueDef& u : t.uniques)
                if (QSet<QString>(conflict.begin(), conflict.end()) == QSet<QString>(u.columns.begin(), u.columns.end())) matches = true;
            if (!matches)
                return pgError(400, QStringLiteral("42P10"),
                               QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT specification"));
        }
        // For each object: build the full row, look for a conflicting row, then merge into it,
        // skip it, or insert. Each written key is appended to written and a change is recorded
        // from a fresh read of the row. Only real inserts bump *inserted, which handle uses to
        // choose between 201 and 200.
        for (const QJsonObject& obj : objects) {
            RowValues row;
            QSet<QString> given;
            for (const ColumnDef& c : t.columns) {
                const bool inPayload = payloadColumns.contains(c.name);
                // When missingDefault is false, a payload column absent from this object is still
                // decoded from the object's absent value instead of taking the column default.
                if (inPayload && (obj.contains(c.name) || !missingDefault)) {
                    QVariant v;
                    if (auto e = values::fromJson(c, obj.value(c.name), &v)) return e;
                    row.insert(c.name, v);
                    given.insert(c.name);
                    continue;
                }
                // Columns outside the payload take their default. Identity stays NULL so the
                // database assigns it, Now uses values::nowMicros and RandomUuid is written
                // without braces.
                switch (c.defaultKind) {
                case DefaultKind::Identity: row.insert(c.name, QVariant()); break;
                case DefaultKind::Now: row.insert(c.name, values::nowMicros()); break;
                case DefaultKind::RandomUuid: row.insert(c.name, QUuid::createUuid().toString(QUuid::WithoutBraces)); break;
                case DefaultKind::Value: row.insert(c.name, c.defaultValue); break;
                case DefaultKind::None: row.insert(c.name, QVariant()); break;
                }
            }
            // An upsert first looks for the row it would collide with.
            QVector<QVariant> existing;
            if (resolution != Resolution::None) {
                QStringList conds;
                QVariantList binds;
                bool complete = true;
                for (const QString& c : conflict) {
                    // A NULL in any conflict column means there can be no conflict, so the row
                    // goes on to a plain insert.
                    if (row.value(c).isNull()) complete = false;
                    conds << ProjectDb::quoteIdent(c) + QStringLiteral(" = ?");
                    binds << row.value(c);
                }
                if (complete) {
                    const auto r = db().exec(QStringLiteral("SELECT * FROM %1 WHERE %2")
                                                 .arg(ProjectDb::quoteIdent(t.name), conds.join(QStringLiteral(" AND "))), binds);
                    if (r.ok && !r.rows.isEmpty()) existing = r.rows.first();
                }
            }
            if (!existing.isEmpty()) {
                // Skipped rows are not added to written, so they are left out of the
                // representation and of the change list.
                if (resolution == Resolution::Ignore) continue;
                // A merge updates only the columns the payload gave; the others keep their stored
                // values.
                const QStringList cols(given.begin(), given.end());
                if (auto e = rules::checkGrant(db().project(), t.name, TableOp::Update, ctx, cols)) return e;
                const QVector<QVariant> pk = pkOf(t, existing);
                // The existing row must pass the table's update policy, or the whole request fails
                // with an RLS violation.
                if (!visibleFor(t, TableOp::Update, pk)) return rules::rlsViolation(t.name, ctx);
                RowValues merged = toValues(t, existing);
                const RowValues old = merged;
                for (const QString& c : given) merged.insert(c, row.value(c));
                if (auto e = rules::checkRow(db(), t.name, TableOp::Update, ctx, merged, &old)) return e;
                if (auto e = constraints(t, merged, &pk, given)) return e;
                if (auto e = updateRow(t, pk, merged, given)) return e;
                QVector<QVariant> after;
                if (auto e = readRow(t, pk, after)) return e;
                written.append(pk);
                changes.append({t.name, QStringLiteral("UPDATE"), toValues(t, after), old});
                continue;
            }
            const QStringList cols(given.begin(), given.end());
            if (auto e = rules::checkGrant(db().project(), t.name, TableOp::Insert, ctx, cols)) return e;
            if (auto e = rules::checkRow(db(), t.name, TableOp::Insert, ctx, row, nullptr)) return e;
            if (auto e = constraints(t, row, nullptr, {})) return e;
            QStringList names, marks;
            QVariantList binds;
            for (const ColumnDef& c : t.columns) {
                // A NULL identity column is omitted from the INSERT so the database assigns its
                // value.
                if (c.defaultKind == DefaultKind::Identity && row.value(c.name).isNull()) continue;
                names << ProjectDb::quoteIdent(c.name);
                marks << QStringLiteral("?");
                binds << row.value(c.name);
            }
            const auto r = db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(ProjectDb::quoteIdent(t.name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                     binds);
            if (!r.ok) return sqliteError(t, r.error);
            QVector<QVariant> pk;
            for (const QString& c : t.primaryKey) {
                const ColumnDef* def = t.column(c);
                // Each identity key column that was left NULL takes the statement's lastInsertId,
                // so the row can be re-read by its key.
                pk.append(def->defaultKind == DefaultKind::Identity && row.value(c).isNull() ? QVariant(r.lastInsertId.toLongLong())
                                                                                              : row.value(c));
            }
            QVector<QVariant> after;
            if (auto e = readRow(t, pk, after)) return e;
            written.append(pk);
            changes.append({t.name, QStringLiteral("INSERT"), toValues(t, after), {}});
            ++*inserted;
        }
        return std::nullopt;
    }

    // Maps SQLite error text by substring. UNIQUE becomes 409 23505 under the primary key's
    // constraint name, FOREIGN KEY becomes 409 23503, and anything else is 500 XX000.
    PgError sqliteError(const TableDef& t, const QString& error) {
        if (error.contains(QLatin1String("UNIQUE")))
            return pgError(409, QStringLiteral("23505"), QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(t.pkeyName()));
        if (error.contains(QLatin1String("FOREIGN KEY")))
            return pgError(409, QStringLiteral("23503"), QStringLiteral("insert or update on table \"%1\" violates foreign key constraint").arg(t.name));
        return pgError(500, QStringLiteral("XX000"), error);
    }

    // Whether the row with this key passes the policy for op. The key binds precede the policy
    // binds, as the placeholders do in the SQL. A failed query also yields false.
    bool visibleFor(const TableDef& t, TableOp op, const QVector<QVariant>& pk) {
        const SqlFragment policy = rules::usingClause(db().project(), t.name, op, ctx, QStringLiteral("t0"));
        QStringList conds;
        QVariantList binds;
        for (int i = 0; i < t.primaryKey.size(); ++i) {
            conds << qcol(QStringLiteral("t0"), t.primaryKey[i]) + QStringLiteral(" = ?");
            binds << pk[i];
        }
        binds << policy.binds;
        const auto r = db().exec(QStringLiteral("SELECT 1 FROM %1 AS t0 WHERE %2 AND (%3)")
                                     .arg(ProjectDb::quoteIdent(t.name), conds.join(QStringLiteral(" AND ")), policy.sql),
                                 binds);
        return r.ok && !r.rows.isEmpty();
    }

    // Sets only the columns in cols, in table column order, and locates the row by pk, its key
    // before the change. This lets the key columns themselves be updated. An empty cols does
    // nothing.
    std::optional<PgError> updateRow(const TableDef& t, const QVector<QVariant>& pk, const RowValues& row, const QSet<QString>& cols) {
        if (cols.isEmpty()) return std::nullopt;
        QStringList sets, conds;
        QVariantList binds;
        for (const ColumnDef& c : t.columns) {
            if (!cols.contains(c.name)) continue;
            sets << ProjectDb::quoteIdent(c.name) + QStringLiteral(" = ?");
            binds << row.value(c.name);
        }
        for (int i = 0; i < t.primaryKey.size(); ++i) {
            conds << ProjectDb::quoteIdent(t.primaryKey[i]) + QStringLiteral(" = ?");
            binds << pk[i];
        }
        const auto r = db().exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                     .arg(ProjectDb::quoteIdent(t.name), sets.join(QStringLiteral(", ")), conds.join(QStringLiteral(" AND "))),
                                 binds);
        if (!r.ok) return sqliteError(t, r.error);
        return std::nullopt;
    }

    // The rows a PATCH or DELETE applies to: its filters and the table's policy.
    std::optional<PgError> targetRows(const TableDef& t, TableOp op, QList<QVector<QVariant>>& rows) {
        QString where;
        QVariantList binds;
        if (auto e = whereSql(t, QStringLiteral("t0"), QString(), {}, where, binds, op)) return e;
        const auto r = db().exec(QStringLiteral("SELECT t0.* FROM %1 AS t0 WHERE %2").arg(ProjectDb::quoteIdent(t.name), where), binds);
        if (!r.ok) return pgError(500, QStringLiteral("XX000"), r.error);
        rows = r.rows;
        return std::nullopt;
    }
};

RestEngine::RestEngine(ProjectDb& db, ChangeSink sink) : m_db(db), m_sink(std::move(sink)) {}

// Writes the keys code, details, hint and message in that order. The status comes from the error,
// Proxy-Status repeats the code, and a 401 adds a Bearer challenge.
HttpResponse RestEngine::errorResponse(const PgError& e) {
    QByteArray body = "{\"code\":";
    appendJsonString(body, e.code);
    body += ",\"details\":";
    appendJsonValue(body, e.details);
    body += ",\"hint\":";
    appendJsonValue(body, e.hint);
    body += ",\"message\":";
    appendJsonString(body, e.message);
    body += '}';
    HttpResponse r = HttpResponse::json(e.status, body);
    r.setHeader("Proxy-Status", "PostgREST; error=" + e.code.toUtf8());
    if (e.status == 401) r.setHeader("WWW-Authenticate", "Bearer");
    return r;
}

namespace {

// Defaults to returnMode "minimal". applied collects each accepted token verbatim for the
// Preference-Applied header.
struct Prefer {
    QString returnMode = QStringLiteral("minimal");
    QString resolution;
    QString count;
    QString missing;
    QStringList applied;
};

// Reads every Prefer header line and every comma-separated "key=value" token. The first token for
// a key wins even when its value is not accepted: "return=foo, return=representation" leaves
// returnMode at minimal. Tokens without '=' are ignored.
Prefer parsePrefer(const HttpRequest& req) {
    Prefer p;
    QSet<QString> seen;
    for (const QByteArray& header : req.headerValues("Prefer")) {
        for (const QByteArray& token : header.split(',')) {
            const QString t = QString::fromUtf8(token.trimmed());
            const qsizetype eq = t.indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            const QString key = t.left(eq).trimmed(), value = t.mid(eq + 1).trimmed();
            if (seen.contains(key)) continue;  // the first one wins
            seen.insert(key);
            if (key == QLatin1String("return") &&
                (value == QLatin1String("minimal") || value == QLatin1String("representation") || value == QLatin1String("headers-only"))) {
                p.returnMode = value;
                p.applied << t;
            } else if (key == QLatin1String("resolution") &&
                       (value == QLatin1String("merge-duplicates") || value == QLatin1String("ignore-duplicates"))) {
                p.resolution = value;
                p.applied << t;
            } else if (key == QLatin1String("count") &&
                       (value == QLatin1String("exact") || value == QLatin1String("planned") || value == QLatin1String("estimated"))) {
                p.count = value;
                p.applied << t;
            } else if (key == QLatin1String("missing") && (value == QLatin1String("default") || value == QLatin1String("null"))) {
                p.missing = value;
                p.applied << t;
            }
        }
    }
    return p;
}

// A substring test on Accept, so the object media type is noticed anywhere in a list.
bool wantsObject(const HttpRequest& req) { return req.header("Accept").contains("application/vnd.pgrst.object+json"); }

// An absent Accept, or any listed type that can be served, passes; parameters after ';' are
// ignored. Otherwise the result is 406 PGRST107 naming the whole header.
std::optional<PgError> checkAccept(const HttpRequest& req) {
    const QByteArray accept = req.header("Accept");
    if (accept.isEmpty()) return std::nullopt;
    for (const QByteArray& part : accept.split(',')) {
        const QByteArray type = part.split(';').first().trimmed();
        if (type == "*/*" || type == "application/json" || type == "application/*" ||
            type == "application/vnd.pgrst.object+json" || type == "application/vnd.pgrst.object")
            return std::nullopt;
    }
    return pgError(406, QStringLiteral("PGRST107"),
                   QStringLiteral("None of these media types are available: %1").arg(QString::fromUtf8(accept)));
}

// A singular-object request that did not get exactly one row gets 406 PGRST116, with the row count
// in details.
PgError singularError(int n) {
    return pgError(406, QStringLiteral("PGRST116"), QStringLiteral("Cannot coerce the result to a single JSON object"),
                   QStringLiteral("The result contains %1 rows").arg(n));
}

// "[{...}]" -> "{...}" for a one-row answer.
QByteArray unwrapSingle(const QByteArray& array) { return array.mid(1, array.size() - 2); }

// A singular-object answer carries the object media type in Content-Type.
HttpResponse jsonOk(int status, const QByteArray& body, bool object) {
    HttpResponse r = HttpResponse::json(status, body);
    if (object) r.setHeader("Content-Type", "application/vnd.pgrst.object+json; charset=utf-8");
    return r;
}

}  // namespace

// Parses the query string, then checks Accept and the schema profile, and reads Prefer. rpc paths
// support one function. Table paths must name an exposed table and use only embed paths that the
// select declares. GET and HEAD read with paging and counting. POST, PATCH and DELETE write inside
// one transaction that commits before the sink is told of the changes.
HttpResponse RestEngine::handle(const HttpRequest& req, const QString& resource, const AccessContext& ctx) {
    Impl impl{*this, ctx, {}};
    const bool rpc = resource.startsWith(QLatin1String("rpc/"));
    if (auto e = parseQuery(req.rawQuery, impl.query, rpc)) return errorResponse(*e);
    if (auto e = checkAccept(req)) return errorResponse(*e);
    const QByteArray method = req.method;
    // Only the public schema is exposed.
    const QByteArray profile = req.header(method == "GET" || method == "HEAD" ? "Accept-Profile" : "Content-Profile");
    if (!profile.isEmpty() && profile != "public")
        return errorResponse(pgError(406, QStringLiteral("PGRST106"), QStringLiteral("Invalid schema: %1").arg(QString::fromUtf8(profile)),
                                     QJsonValue::Null, QStringLiteral("Only the following schemas are exposed: public")));
    const Prefer prefer = parsePrefer(req);
    const bool object = wantsObject(req);

    if (rpc) {
        const QString fn = resource.mid(4);
        // Every rpc except POST to create_user_profile_secure in the project named catalogue is
        // 404 PGRST202, listing the argument names found in the body.
        if (m_db.project() != QLatin1String("catalogue") || fn != QLatin1String("create_user_profile_secure") || method != "POST") {
            QJsonParseError perr{};
            const QJsonObject args = QJsonDocument::fromJson(req.body, &perr).object();
            QStringList names = args.keys();
            return errorResponse(pgError(404, QStringLiteral("PGRST202"),
                                         QStringLiteral("Could not find the function public.%1(%2) in the schema cache").arg(fn, names.join(QStringLiteral(", "))),
                                         QStringLiteral("Searched for the function public.%1 with parameters %2 or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.")
                                             .arg(fn, names.join(QStringLiteral(", ")))));
        }
        QJsonParseError perr{};
        // An empty body is read as "{}", so a call without arguments fails on the argument check
        // rather than as invalid JSON.
        const QJsonDocument doc = QJsonDocument::fromJson(req.body.isEmpty() ? QByteArray("{}") : req.body, &perr);
        if (perr.error != QJsonParseError::NoError || !doc.isObject())
            return errorResponse(pgError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")));
        const QJsonObject args = doc.object();
        QStringList names = args.keys();
        const QStringList expected{QStringLiteral("target_avatar_url"), QStringLiteral("target_nombre"), QStringLiteral("target_user_id")};
        // QJsonObject returns its keys sorted, so this needs exactly these three arguments: an
        // extra or missing one gives PGRST202 with a suggestion of the expected call.
        if (names != expected)
            return errorResponse(pgError(404, QStringLiteral("PGRST202"),
                                         QStringLiteral("Could not find the function public.%1(%2) in the schema cache").arg(fn, names.join(QStringLiteral(", "))),
                                         QStringLiteral("Searched for the function public.%1 with parameters %2 or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.")
                                             .arg(fn, names.join(QStringLiteral(", "))),
                                         QStringLiteral("Perhaps you meant to call the function public.%1(target_avatar_url, target_nombre, target_user_id)").arg(fn)));
        // Runs as its owner (security definer): it checks the caller itself.
        const TableDef* profiles = m_db.schema().table(QStringLiteral("cuenta_perfiles"));
        QVariant uid;
        if (auto e = values::fromJson(*profiles->column(QStringLiteral("user_id")), args.value(QStringLiteral("target_user_id")), &uid))
            return errorResponse(*e);
        // An authenticated caller may create a profile only for its own uid. Callers of other
        // roles are not checked here.
        if (ctx.role == AccessContext::Role::Authenticated && uid.toString() != ctx.uid)
            return errorResponse(rules::rlsViolation(profiles->name, ctx));
        // The earliest profile of the user, ordered by created_at and then id.
        const auto existing = m_db.exec(QStringLiteral("SELECT * FROM \"cuenta_perfiles\" WHERE \"user_id\" = ? ORDER BY \"created_at\" ASC, \"id\" ASC LIMIT 1"), {uid});
        if (existing.ok && !existing.rows.isEmpty()) {
            // Only a first profile is made; a second call changes nothing.
            QByteArray json;
            // The existing profile is returned as a single object with every column.
            Impl::writeRow(json, *profiles, {SelectItem{SelectItem::Kind::Star, {}, {}, {}, {}, false, {}}}, existing.rows.first(), {});
            return jsonOk(200, json, false);
        }
        QJsonObject row{{QStringLiteral("user_id"), args.value(QStringLiteral("target_user_id"))},
                        {QStringLiteral("nombre"), args.value(QStringLiteral("target_nombre"))},
                        {QStringLiteral("avatar_url"), args.value(QStringLiteral("target_avatar_url"))}};
        // The insert runs under the Service role, so the caller's grants and policies do not apply
        // to it; the uid check above takes their place.
        AccessContext definer;
        definer.role = AccessContext::Role::Service;
        Impl owner{*this, definer, {}};
        owner.query.select = {SelectItem{SelectItem::Kind::Star, {}, {}, {}, {}, false, {}}};
        QList<QVector<QVariant>> written;
        QList<RowChange> changes;
        int inserted = 0;
        // The sink is called only after a successful commit.
        m_db.begin();
        if (auto e = owner.insertRows(*profiles, {row}, {QStringLiteral("user_id"), QStringLiteral("nombre"), QStringLiteral("avatar_url")},
                                      false, Impl::Resolution::None, {}, written, changes, &inserted)) {
            m_db.rollback();
            return errorResponse(*e);
        }
        m_db.commit();
        if (m_sink) m_sink(m_db.project(), changes);
        QByteArray json;
        int n = 0;
        // The new row is read back as the service role and returned as a single object, not an
        // array.
        owner.representation(*profiles, written, json, &n);
        return jsonOk(200, unwrapSingle(json), false);
    }

    const TableDef* table = impl.exposedTable(resource);
    // A resource containing '/' is not a table path, even if its first part names a table.
    if (!table || resource.contains(QLatin1Char('/'))) {
        return errorResponse(pgError(404, QStringLiteral("PGRST205"),
                                     QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(resource),
                                     QJsonValue::Null));
    }
    if (auto e = impl.checkLevels(*table)) return errorResponse(*e);

    if (method == "GET" || method == "HEAD") {
        // "Range: 0-9" narrows limit/offset on reads.
        const QByteArray range = req.header("Range");
        // Applies only when Range-Unit is absent or "items". Range "0-9" without query paging
        // gives offset 0 and limit 10. With offset=5 in the query, offset stays 5 and the limit
        // becomes min(10, 9-5+1) = 5. A range with no end, such as "5-", sets only the offset.
        if (!range.isEmpty() && (req.header("Range-Unit").isEmpty() || req.header("Range-Unit") == "items")) {
            const QList<QByteArray> ab = range.split('-');
            bool okA = false, okB = false;
            const qint64 a = ab.value(0).trimmed().toLongLong(&okA);
            const qint64 b = ab.value(1).trimmed().toLongLong(&okB);
            Level& root = impl.query.levels[QString()];
            if (okA) {
                const qint64 off = std::max(root.offset.value_or(0), a);
                root.offset = off;
                if (okB) root.limit = std::min(root.limit.value_or(b - a + 1), b - off + 1);
            }
        }
        Impl::Fetched f;
        qint64 total = -1;
        // The count query runs only when Prefer named a count mode, and all three modes give the
        // same exact count.
        if (auto e = impl.fetch(*table, impl.query.select, QString(), QString(), {}, true, f, prefer.count.isEmpty() ? nullptr : &total))
            return errorResponse(*e);
        const qint64 offset = impl.query.levels.value(QString()).offset.value_or(0);
        // An offset past the last row is 416 when a count is known. An offset of 0 on an empty
        // table is still a normal empty answer.
        if (total >= 0 && offset > total && offset > 0) {
            return errorResponse(pgError(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
                                         QStringLiteral("An offset of %1 was requested, but there are only %2 rows.").arg(offset).arg(total)));
        }
        // A singular-object request must match exactly one row.
        if (object && f.rows.size() != 1) return errorResponse(singularError(f.rows.size()));
        QByteArray json;
        json.reserve(f.rows.size() * 256);
        json.append('[');
        for (int i = 0; i < f.rows.size(); ++i) {
            if (i) json.append(',');
            Impl::writeRow(json, *table, impl.query.select, f.rows[i], f.embedded[i]);
        }
        json.append(']');
        HttpResponse r = jsonOk(200, object ? unwrapSingle(json) : json, object);
        const QByteArray totalText = total >= 0 ? QByteArray::number(total) : QByteArray("*");
        r.setHeader("Content-Range", f.rows.isEmpty() ? "*/" + totalText
                                                      : QByteArray::number(offset) + '-' + QByteArray::number(offset + f.rows.size() - 1) + '/' + totalText);
        // With a known count, a page that starts past the first row or holds fewer rows than the
        // total is 206 Partial Content.
        if (total >= 0 && (offset > 0 || f.rows.size() < total) && total > 0) r.status = 206;
        if (!prefer.count.isEmpty()) r.setHeader("Preference-Applied", "count=" + prefer.count.toUtf8());
        return r;
    }

    const bool representation = prefer.returnMode == QLatin1String("representation");
    QList<QVector<QVariant>> written;
    QList<RowChange> changes;
    int inserted = 0;

    QJsonParseError perr{};
    QJsonDocument body;
    // An empty body parses to a null document and is rejected like malformed JSON.
    if (method == "POST" || method == "PATCH") {
        body = QJsonDocument::fromJson(req.body, &perr);
        if (perr.error != QJsonParseError::NoError || body.isNull())
            return errorResponse(pgError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")));
    }

    // From here on every error goes through fail, so the transaction is rolled back before
    // answering.
    m_db.begin();
    const auto fail = [&](const PgError& e) {
        m_db.rollback();
        return errorResponse(e);
    };
    int status = 200;
    QByteArray answer;
    int answerRows = 0;

    if (method == "POST") {
        QList<QJsonObject> objects;
        // The body is either one object or an array of objects; any non-object element fails the
        // whole request.
        if (body.isObject()) objects << body.object();
        else
            for (const auto& v : body.array()) {
                if (!v.isObject()) return fail(pgError(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match")));
                objects << v.toObject();
            }
        QStringList payloadColumns;
        bool missingDefault = prefer.missing == QLatin1String("default");
        // A columns parameter fixes the payload columns, and absent keys then follow Prefer
        // missing. Otherwise the first object's keys are used and every object must have the same
        // key set. Each payload column is then present in each object.
        if (impl.query.columns) {
            payloadColumns = *impl.query.columns;
        } else if (!objects.isEmpty()) {
            payloadColumns = objects.first().keys();
            const QSet<QString> first(payloadColumns.begin(), payloadColumns.end());
            for (const QJsonObject& o : objects) {
                const QStringList k = o.keys();
                if (QSet<QString>(k.begin(), k.end()) != first)
                    return fail(pgError(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match")));
            }
            missingDefault = true;
        }
        Impl::Resolution res = Impl::Resolution::None;
        if (prefer.resolution == QLatin1String("merge-duplicates")) res = Impl::Resolution::Merge;
        if (prefer.resolution == QLatin1String("ignore-duplicates")) res = Impl::Resolution::Ignore;
        // Without on_conflict, an upsert matches on the primary key.
        const QStringList conflict = impl.query.onConflict.isEmpty() ? table->primaryKey : impl.query.onConflict;
        if (!impl.query.onConflict.isEmpty() && res == Impl::Resolution::None) res = Impl::Resolution::None;
        if (auto e = impl.insertRows(*table, objects, payloadColumns, missingDefault, res, conflict, written, changes, &inserted))
            return fail(*e);
        // A merge that only updated existing rows answers 200. Any insert, or a request that wrote
        // nothing, answers 201.
        status = (res == Impl::Resolution::Merge && inserted == 0 && !written.isEmpty()) ? 200 : 201;
    } else if (method == "PATCH") {
        // PATCH takes exactly one object. Its keys must all be columns, and the caller needs the
        // update grant on those columns before any row is touched.
        if (!body.isObject()) return fail(pgError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")));
        const QJsonObject obj = body.object();
        const QStringList cols = obj.keys();
        for (const QString& c : cols)
            if (!table->column(c))
                return fail(pgError(400, QStringLiteral("PGRST204"),
                                    QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(c, table->name)));
        if (auto e = rules::checkGrant(m_db.project(), table->name, TableOp::Update, ctx, cols)) return fail(*e);
        RowValues decoded;
        for (const QString& c : cols) {
            QVariant v;
            if (auto e = values::fromJson(*table->column(c), obj.value(c), &v)) return fail(*e);
            decoded.insert(c, v);
        }
        QList<QVector<QVariant>> rows;
        // The target rows are those the filters select that also pass the update policy; rows
        // hidden by the policy are left unchanged.
        if (auto e = impl.targetRows(*table, TableOp::Update, rows)) return fail(*e);
        const QSet<QString> changed(cols.begin(), cols.end());
        for (const auto& row : rows) {
            const QVector<QVariant> pk = Impl::pkOf(*table, row);
            const RowValues old = Impl::toValues(*table, row);
            RowValues merged = old;
            for (auto it = decoded.cbegin(); it != decoded.cend(); ++it) merged.insert(it.key(), it.value());
            if (auto e = rules::checkRow(m_db, table->name, TableOp::Update, ctx, merged, &old)) return fail(*e);
            if (auto e = impl.constraints(*table, merged, &pk, changed)) return fail(*e);
            if (auto e = impl.updateRow(*table, pk, merged, changed)) return fail(*e);
            // The key itself may have been changed.
            QVector<QVariant> newPk;
            // The new key comes from the merged values because the patch may change the key
            // itself.
            for (const QString& c : table->primaryKey) newPk.append(merged.value(c));
            QVector<QVariant> after;
            if (auto e = impl.readRow(*table, newPk, after)) return fail(*e);
            written.append(newPk);
            changes.append({table->name, QStringLiteral("UPDATE"), Impl::toValues(*table, after), old});
        }
        status = representation ? 200 : 204;
    } else if (method == "DELETE") {
        // DELETE needs the delete grant and affects only rows the filters select that also pass
        // the delete policy.
        if (auto e = rules::checkGrant(m_db.project(), table->name, TableOp::Delete, ctx, {})) return fail(*e);
        QList<QVector<QVariant>> rows;
        if (auto e = impl.targetRows(*table, TableOp::Delete, rows)) return fail(*e);
        QList<QVector<QVariant>> pks;
        for (const auto& row : rows) pks.append(Impl::pkOf(*table, row));
        // The representation is read before the rows are deleted, since they cannot be read back
        // afterwards.
        if (representation || object)
            if (auto e = impl.representation(*table, pks, answer, &answerRows)) return fail(*e);
        for (const auto& row : rows) {
            const QVector<QVariant> pk = Impl::pkOf(*table, row);
            QStringList conds;
            QVariantList binds;
            for (int i = 0; i < table->primaryKey.size(); ++i) {
                conds << ProjectDb::quoteIdent(table->primaryKey[i]) + QStringLiteral(" = ?");
                binds << pk[i];
            }
            const auto r = m_db.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(ProjectDb::quoteIdent(table->name), conds.join(QStringLiteral(" AND "))), binds);
            if (!r.ok) return fail(impl.sqliteError(*table, r.error));
            // A DELETE change carries only the old values.
            changes.append({table->name, QStringLiteral("DELETE"), {}, Impl::toValues(*table, row)});
        }
        written = pks;
        status = representation ? 200 : 204;
    } else {
        // Any other method ends the transaction just begun and answers 405 PGRST117.
        m_db.rollback();
        HttpResponse r = errorResponse(pgError(405, QStringLiteral("PGRST117"),
                                               QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromUtf8(method))));
        return r;
    }

    // rules::afterWrite runs inside the transaction, and the changes it returns are appended so
    // the sink receives them too.
    changes << rules::afterWrite(m_db, changes);

    // Rows returned from a write must pass the select policy as well. If fewer come back than were
    // written, the whole write is rolled back with an RLS violation.
    if ((representation || object) && method != "DELETE") {
        if (auto e = impl.representation(*table, written, answer, &answerRows)) return fail(*e);
        // RETURNING needs the rows to pass the select policy too.
        if (answerRows < written.size()) return fail(rules::rlsViolation(table->name, ctx));
    }
    // A singular-object write must affect exactly one row, or everything is rolled back with 406.
    if (object && written.size() != 1) return fail(singularError(written.size()));
    m_db.commit();
    if (m_sink && !changes.isEmpty()) m_sink(m_db.project(), changes);

    HttpResponse r;
    if (representation || object) {
        // A representation answer is never 204. A minimal POST keeps its 201 or 200, and a minimal
        // PATCH or DELETE answers 204 without a body.
        r = jsonOk(status == 204 ? 200 : status, object ? unwrapSingle(answer) : answer, object);
    } else {
        r.status = status;
        if (method != "POST" && status == 200) r.status = 204;
    }
    if (method == "PATCH")
        r.setHeader("Content-Range", written.isEmpty() ? QByteArray("*/*") : "0-" + QByteArray::number(written.size() - 1) + "/*");
    else
        r.setHeader("Content-Range", "*/*");
    if (!prefer.applied.isEmpty()) r.setHeader("Preference-Applied", prefer.applied.join(QStringLiteral(", ")).toUtf8());
    return r;
}

// Inserts rows directly rather than through an HTTP request. The payload columns are the union of
// keys across all objects, and absent keys take column defaults. The rows are read back as the
// Service role, so the select policy cannot hide them. On failure the transaction is rolled back,
// *error is set and an empty array is returned. The table does not have to be exposed.
QJsonArray RestEngine::insert(const QString& tableName, const QJsonArray& rows, const AccessContext& ctx, PgError* error) {
    Impl impl{*this, ctx, {}};
    impl.query.select = {SelectItem{SelectItem::Kind::Star, {}, {}, {}, {}, false, {}}};
    const TableDef* t = m_db.schema().table(tableName);
    if (!t) {
        *error = pgError(404, QStringLiteral("PGRST205"), QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(tableName));
        return {};
    }
    QList<QJsonObject> objects;
    QSet<QString> keys;
    for (const auto& v : rows) {
        // A non-object element becomes an empty object, so that row gets only defaults.
        objects << v.toObject();
        for (const QString& k : v.toObject().keys()) keys.insert(k);
    }
    QList<QVector<QVariant>> written;
    QList<RowChange> changes;
    int inserted = 0;
    m_db.begin();
    if (auto e = impl.insertRows(*t, objects, QStringList(keys.begin(), keys.end()), true, Impl::Resolution::None, {}, written, changes, &inserted)) {
        m_db.rollback();
        *error = *e;
        return {};
    }
    changes << rules::afterWrite(m_db, changes);
    QByteArray json;
    int n = 0;
    AccessContext service;
    service.role = AccessContext::Role::Service;
    // The reader shares the '*' select built above but runs under the service context.
    Impl reader{*this, service, impl.query};
    if (auto e = reader.representation(*t, written, json, &n)) {
        m_db.rollback();
        *error = *e;
        return {};
    }
    m_db.commit();
    if (m_sink && !changes.isEmpty()) m_sink(m_db.project(), changes);
    return QJsonDocument::fromJson(json).array();
}

// Runs a read from a raw query string with the caller's grants and policies and returns a JSON
// array. Unlike handle, it does not check exposure, run checkLevels, honour Range or count. On
// failure *error is set and an empty QByteArray is returned.
QByteArray RestEngine::select(const QString& tableName, const QByteArray& rawQuery, const AccessContext& ctx, PgError* error) {
    Impl impl{*this, ctx, {}};
    if (auto e = parseQuery(rawQuery, impl.query)) {
        *error = *e;
        return {};
    }
    const TableDef* t = m_db.schema().table(tableName);
    if (!t) {
        *error = pgError(404, QStringLiteral("PGRST205"), QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(tableName));
        return {};
    }
    Impl::Fetched f;
    if (auto e = impl.fetch(*t, impl.query.select, QString(), QString(), {}, true, f)) {
        *error = *e;
        return {};
    }
    QByteArray json = "[";
    for (int i = 0; i < f.rows.size(); ++i) {
        if (i) json.append(',');
        Impl::writeRow(json, *t, impl.query.select, f.rows[i], f.embedded[i]);
    }
    json.append(']');
    return json;
}

}  // namespace testbackend
