#pragma once

// Table access through the REST service: a query builder for reads, inserts,
// upserts, updates, deletes and remote procedures. Every value goes through
// url_encoding.h (one place), so no value can change what the query means.
//
//   auto rows = co_await client.from("cuenta_perfiles")
//                   .select("*").eq("user_id", userId)
//                   .order("created_at", backend::Order::Ascending)
//                   .rows();

#include "backend/http.h"
#include "backend/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace backend {

class Client;

enum class Order { Ascending, Descending };
enum class Nulls { Default, First, Last };
// The values the service's "is" operator accepts.
enum class IsValue { Null, NotNull, True, False, Unknown };

// A filter value, turned into text once: numbers through an integer path
// where they are whole (12, never 12.0 or 1.2e+07), booleans as true/false.
class FilterValue {
public:
    FilterValue(const QString& text) : _text(text) {}
    FilterValue(const char* text) : _text(QString::fromUtf8(text)) {}
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    FilterValue(T number)
        : _text(QString::number(static_cast<std::conditional_t<std::is_signed_v<T>, qlonglong, qulonglong>>(number))) {}
    FilterValue(double number);
    FilterValue(bool flag) : _text(flag ? QStringLiteral("true") : QStringLiteral("false")) {}
    FilterValue(const QJsonValue& json);

    const QString& text() const { return _text; }

private:
    QString _text;
};

// One filter condition, usable at the top level of a query and inside an
// or/and tree. Built by the static functions; values are quoted only where the
// service's grammar needs it.
class Condition {
public:
    static Condition eq(const QString& column, const FilterValue& value);
    static Condition neq(const QString& column, const FilterValue& value);
    static Condition gt(const QString& column, const FilterValue& value);
    static Condition gte(const QString& column, const FilterValue& value);
    static Condition lt(const QString& column, const FilterValue& value);
    static Condition lte(const QString& column, const FilterValue& value);
    // Pattern: '*' (or '%') matches any run of characters.
    static Condition like(const QString& column, const QString& pattern);
    static Condition ilike(const QString& column, const QString& pattern);
    static Condition in(const QString& column, const QList<FilterValue>& values);
    static Condition is(const QString& column, IsValue value);
    // Nested trees: any (or) and all (and) of the given conditions.
    static Condition anyOf(const QList<Condition>& conditions);
    static Condition allOf(const QList<Condition>& conditions);

    Condition negated() const;

    // Top level: the parameter name and its value (not yet percent-encoded).
    // A tree at the top level is the parameter "or"/"and" with "(...)".
    QString parameterName() const;
    QString parameterValue() const;
    // The form inside a tree: column.op.value with the value quoted as needed,
    // or and(...) / or(...).
    QString treeItem() const;

private:
    enum class Kind { Compare, In, Is, Any, All };
    Kind _kind = Kind::Compare;
    bool _negated = false;
    QString _column;
    QString _op;
    QStringList _values;
    QList<Condition> _children;

    QString operatorExpression(bool quoteValue) const;
    QString treeBody() const;
};

struct RestResponse {
    int status = 0;
    // The decoded body; Null for an empty body (a write without returning).
    QJsonValue data;
};

struct UpsertOptions {
    // Columns of the unique constraint to merge on; empty: the primary key.
    QString onConflict;
    // Keep existing rows instead of merging into them.
    bool ignoreDuplicates = false;
};

class QueryBuilder {
public:
    QueryBuilder(Client* client, const QString& table);
    static QueryBuilder rpc(Client* client, const QString& function, const QJsonObject& args);
    // A remote procedure whose arguments are written in the order given.
    static QueryBuilder rpcInOrder(Client* client, const QString& function, const JsonMembers& args);

    // Read: the columns to return, with embedded resources
    // ("*,episodes:premium_episodes(*)"). After a write: return the written
    // rows with these columns.
    QueryBuilder& select(const QString& columns = QStringLiteral("*"));

    QueryBuilder& insert(const QJsonValue& rowOrRows);
    QueryBuilder& upsert(const QJsonValue& rowOrRows, const UpsertOptions& options = {});
    QueryBuilder& update(const QJsonObject& values);
    // Insert of one row and update, with the columns written in the order given.
    QueryBuilder& insertInOrder(const JsonMembers& row);
    QueryBuilder& updateInOrder(const JsonMembers& values);
    QueryBuilder& remove();

    QueryBuilder& filter(const Condition& condition);
    QueryBuilder& eq(const QString& column, const FilterValue& value) { return filter(Condition::eq(column, value)); }
    QueryBuilder& neq(const QString& column, const FilterValue& value) { return filter(Condition::neq(column, value)); }
    QueryBuilder& gt(const QString& column, const FilterValue& value) { return filter(Condition::gt(column, value)); }
    QueryBuilder& gte(const QString& column, const FilterValue& value) { return filter(Condition::gte(column, value)); }
    QueryBuilder& lt(const QString& column, const FilterValue& value) { return filter(Condition::lt(column, value)); }
    QueryBuilder& lte(const QString& column, const FilterValue& value) { return filter(Condition::lte(column, value)); }
    QueryBuilder& like(const QString& column, const QString& pattern) { return filter(Condition::like(column, pattern)); }
    QueryBuilder& ilike(const QString& column, const QString& pattern) { return filter(Condition::ilike(column, pattern)); }
    QueryBuilder& in(const QString& column, const QList<FilterValue>& values) { return filter(Condition::in(column, values)); }
    QueryBuilder& is(const QString& column, IsValue value) { return filter(Condition::is(column, value)); }
    // Rows matching any of the conditions (the service's or=(...)).
    QueryBuilder& anyOf(const QList<Condition>& conditions) { return filter(Condition::anyOf(conditions)); }

    // Appends one ordering column; call again for the next column.
    QueryBuilder& order(const QString& column, Order direction = Order::Ascending, Nulls nulls = Nulls::Default);
    QueryBuilder& limit(int count);
    // A time-out of this request; by default there is none.
    QueryBuilder& timeout(std::chrono::milliseconds timeout);

    // The request as it would be sent (tests and diagnostics; never log it:
    // its headers carry credentials).
    HttpRequest request() const;

    // Runs the request. Throws RestError on a status outside 200-299 (with the
    // service's message, code, details, hint and the status) or when no answer
    // arrives.
    QCoro::Task<RestResponse> execute() const;
    // The rows of the answer ([] for an empty body).
    QCoro::Task<QJsonArray> rows() const;
    // Exactly one row; anything else fails with the service's PGRST116 error.
    QCoro::Task<QJsonObject> single() const;
    // None for zero rows, the row for one, PGRST116 for more.
    QCoro::Task<std::optional<QJsonObject>> maybeSingle() const;

private:
    enum class Method { Select, Insert, Upsert, Update, Delete, Rpc };
    QPointer<Client> _client;
    QString _table;
    Method _method = Method::Select;
    QString _columns;
    bool _returning = false;
    QJsonValue _body;
    std::optional<QByteArray> _orderedBody;  // set by the *InOrder calls; wins over _body
    UpsertOptions _upsert;
    QList<Condition> _filters;
    QStringList _order;
    std::optional<int> _limit;
    std::optional<std::chrono::milliseconds> _timeout;
    bool _singleObject = false;

    HttpRequest buildRequest() const;
};

// Sends a prepared REST request and turns failures into RestError.
QCoro::Task<RestResponse> sendRest(QPointer<Client> client, HttpRequest request);

}  // namespace backend
