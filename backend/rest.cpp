/*
 * Turns a chain of builder calls into one HTTP request for the REST service and decodes the
 * answer. A Condition holds a filter as column, operator word and text values. At the top level it
 * becomes one query parameter; inside an or/and tree it becomes a nested item with quoted column
 * names and values. QueryBuilder only collects method, body, filters, order and limit, and
 * buildRequest assembles URL, headers and body from them on every call. execute hands that request
 * to sendRest, which turns transport failures, error statuses and non-JSON bodies into RestError;
 * rows, single and maybeSingle then check the shape of the decoded data.
 */
#include "backend/rest.h"

#include "backend/client.h"
#include "backend/error.h"
#include "backend/url_encoding.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace backend {

namespace {

// Maps each IsValue to the word the is operator takes. The trailing return only covers a value
// outside the enum, which falls back to null.
QString isValueText(IsValue v) {
    switch (v) {
    case IsValue::Null: return QStringLiteral("null");
    case IsValue::NotNull: return QStringLiteral("not_null");
    case IsValue::True: return QStringLiteral("true");
    case IsValue::False: return QStringLiteral("false");
    case IsValue::Unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("null");
}

// Column names inside a tree are quoted unless they are plain identifiers.
QString treeColumn(const QString& column) {
    // Static, so the pattern is compiled once. Only ASCII letters, digits and underscore pass
    // unquoted. Backslashes are escaped before double quotes; the other order would double the
    // backslashes added for the quotes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (plain.match(column).hasMatch())
        return column;
    QString quoted = column;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The select list without blanks outside quotes, as the service expects.
QString compactColumns(const QString& columns) {
    QString out;
    bool quoted = false;
    // The flag toggles on every double quote, so a blank inside a quoted name survives: 'id, "a
    // b"' becomes 'id,"a b"'. After an unmatched quote, every later blank is kept.
    for (QChar c : columns) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c.isSpace())
            continue;
        out += c;
    }
    return out;
}

// Parses any JSON text, scalars included (QJsonDocument alone takes only
// objects and arrays; a remote procedure may answer 3 or "text").
std::optional<QJsonValue> parseJsonValue(const QByteArray& body) {
    QJsonParseError error{};
    // Brackets turn a scalar such as 3 into the array [3]. A body that parses to anything but
    // exactly one element is rejected; for example "1,2" gives [1,2].
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

// Numbers go through FilterValue, so 404.0 reads "404". Any other type, a missing member included,
// gives empty text, which the callers treat as absent.
QString jsonText(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return FilterValue(v.toDouble()).text();
    return {};
}

// The message member wins, then error, then a fixed sentence; code, details and hint pass through
// as text or empty. A body that is not a JSON object is kept as at most 300 characters of trimmed
// text, or a sentence naming the status when nothing is left.
RestError errorFromResponse(const HttpResponse& response) {
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        QString message = jsonText(o.value(QLatin1String("message")));
        if (message.isEmpty())
            message = jsonText(o.value(QLatin1String("error")));
        if (message.isEmpty())
            message = QStringLiteral("The service refused the request");
        return RestError(Error::Kind::Http, message, response.status, jsonText(o.value(QLatin1String("code"))),
                         jsonText(o.value(QLatin1String("details"))), jsonText(o.value(QLatin1String("hint"))));
    }
    QString text = QString::fromUtf8(response.body).trimmed().left(300);
    if (text.isEmpty())
        text = QStringLiteral("The service answered with status %1").arg(response.status);
    return RestError(Error::Kind::Http, text, response.status);
}

QCoro::Task<QJsonArray> rowsOf(QCoro::Task<RestResponse> task) {
    const RestResponse response = co_await std::move(task);
    // sendRest leaves data Null for an empty body, and that counts as no rows. Any other non-array
    // is a BadResponse carrying the status.
    if (response.data.isNull() || response.data.isUndefined())
        co_return QJsonArray{};
    if (!response.data.isArray())
        throw RestError(Error::Kind::BadResponse, QStringLiteral("The service's answer is not a list of rows"),
                        response.status);
    co_return response.data.toArray();
}

QCoro::Task<QJsonObject> objectOf(QCoro::Task<RestResponse> task) {
    const RestResponse response = co_await std::move(task);
    // Paired with the single-object Accept header set by single(). An array or an empty body fails
    // here.
    if (!response.data.isObject())
        throw RestError(Error::Kind::BadResponse, QStringLiteral("The service's answer is not one row"),
                        response.status);
    co_return response.data.toObject();
}

// Zero rows give nullopt. Two or more rows, or a first element that is not an object, throw an
// HTTP 406 with code PGRST116 and the row count in details.
QCoro::Task<std::optional<QJsonObject>> maybeObjectOf(QCoro::Task<QJsonArray> task) {
    const QJsonArray rows = co_await std::move(task);
    if (rows.isEmpty())
        co_return std::nullopt;
    if (rows.size() > 1 || !rows.at(0).isObject())
        throw RestError(Error::Kind::Http, QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                        406, QStringLiteral("PGRST116"),
                        QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json requires 1 row")
                            .arg(rows.size()));
    co_return rows.at(0).toObject();
}

}  // namespace

FilterValue::FilterValue(double number) {
    // Whole finite numbers below 2^53 in magnitude print through qint64, so 12.0 gives "12" and
    // 1.2e7 gives "12000000". Others, such as 0.1, use 17 significant digits, so the text reads
    // back as the same double.
    if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9007199254740992.0)
        _text = QString::number(static_cast<qint64>(number));
    else
        _text = QString::number(number, 'g', 17);
}

// Strings pass as written, numbers take the double path above, and booleans and null become their
// JSON words. Arrays and objects become compact JSON. An undefined value falls to the last branch
// and yields {}.
FilterValue::FilterValue(const QJsonValue& json) {
    if (json.isString())
        _text = json.toString();
    else if (json.isDouble())
        _text = FilterValue(json.toDouble()).text();
    else if (json.isBool())
        _text = json.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (json.isNull())
        _text = QStringLiteral("null");
    else
        _text = QString::fromUtf8(QJsonDocument(json.isArray() ? QJsonDocument(json.toArray())
                                                               : QJsonDocument(json.toObject()))
                                      .toJson(QJsonDocument::Compact));
}

// Defines one static factory per comparison. #name makes the operator text equal to the function
// name, so eq produces op "eq", and the kind stays Compare.
#define BACKEND_COMPARE(name)                                                      \
    Condition Condition::name(const QString& column, const FilterValue& value) { \
        Condition c;                                                               \
        c._column = column;                                                        \
        c._op = QStringLiteral(#name);                                             \
        c._values = {value.text()};                                                \
        return c;                                                                  \
    }
BACKEND_COMPARE(eq)
BACKEND_COMPARE(neq)
BACKEND_COMPARE(gt)
BACKEND_COMPARE(gte)
BACKEND_COMPARE(lt)
BACKEND_COMPARE(lte)
#undef BACKEND_COMPARE

Condition Condition::like(const QString& column, const QString& pattern) {
    Condition c;
    c._column = column;
    c._op = QStringLiteral("like");
    c._values = {pattern};
    return c;
}

Condition Condition::ilike(const QString& column, const QString& pattern) {
    // Built from like, so both share the Compare kind and only the operator word differs.
    Condition c = like(column, pattern);
    c._op = QStringLiteral("ilike");
    return c;
}

// Values keep their order and any duplicates. An empty list still makes a condition, rendered
// through postgrestList.
Condition Condition::in(const QString& column, const QList<FilterValue>& values) {
    Condition c;
    c._kind = Kind::In;
    c._column = column;
    c._op = QStringLiteral("in");
    for (const FilterValue& v : values)
        c._values << v.text();
    return c;
}

Condition Condition::is(const QString& column, IsValue value) {
    Condition c;
    c._kind = Kind::Is;
    c._column = column;
    c._op = QStringLiteral("is");
    c._values = {isValueText(value)};
    return c;
}

// Only the children are stored; column and operator stay empty, because trees render through
// treeBody.
Condition Condition::anyOf(const QList<Condition>& conditions) {
    Condition c;
    c._kind = Kind::Any;
    c._children = conditions;
    return c;
}

Condition Condition::allOf(const QList<Condition>& conditions) {
    Condition c;
    c._kind = Kind::All;
    c._children = conditions;
    return c;
}

// The flag is flipped rather than set, so negating twice restores the original condition.
Condition Condition::negated() const {
    Condition c = *this;
    c._negated = !c._negated;
    return c;
}

// Produces the operator-and-value part shared by both forms, led by not. when negated. In and Is
// never go through quotePostgrestValue: the list is built by postgrestList, and the is word is one
// of the fixed IsValue texts. Only Compare honours quoteValue. Trees give empty text; their
// callers handle them before reaching here.
QString Condition::operatorExpression(bool quoteValue) const {
    const QString prefix = _negated ? QStringLiteral("not.") : QString();
    switch (_kind) {
    case Kind::In:
        return prefix + QStringLiteral("in.") + postgrestList(_values);
    case Kind::Is:
        return prefix + QStringLiteral("is.") + _values.value(0);
    case Kind::Compare:
        return prefix + _op + QLatin1Char('.') +
               (quoteValue ? quotePostgrestValue(_values.value(0)) : _values.value(0));
    case Kind::Any:
    case Kind::All:
        break;
    }
    return {};
}

// Each child renders in tree form, so nested trees recurse. No children give "()".
QString Condition::treeBody() const {
    QStringList items;
    for (const Condition& child : _children)
        items << child.treeItem();
    return QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
}

// A negated anyOf gives "not.or"; any other kind names its column.
QString Condition::parameterName() const {
    const QString prefix = _negated ? QStringLiteral("not.") : QString();
    if (_kind == Kind::Any)
        return prefix + QStringLiteral("or");
    if (_kind == Kind::All)
        return prefix + QStringLiteral("and");
    return _column;
}

// A tree's value is only its parenthesised body, because the or/and word is already the parameter
// name: anyOf gives or=(...).
QString Condition::parameterValue() const {
    if (_kind == Kind::Any || _kind == Kind::All)
        return treeBody();
    // Top-level scalar values run to the end of the parameter: never quoted.
    return operatorExpression(false);
}

// Inside a tree the column comes first: a negated is(b, Null) gives b.not.is.null. A child tree
// gives not.or(...) or and(...).
QString Condition::treeItem() const {
    const QString prefix = _negated ? QStringLiteral("not.") : QString();
    if (_kind == Kind::Any)
        return prefix + QStringLiteral("or") + treeBody();
    if (_kind == Kind::All)
        return prefix + QStringLiteral("and") + treeBody();
    return treeColumn(_column) + QLatin1Char('.') + operatorExpression(true);
}

QueryBuilder::QueryBuilder(Client* client, const QString& table) : _client(client), _table(table) {}

QueryBuilder QueryBuilder::rpc(Client* client, const QString& function, const QJsonObject& args) {
    // The function name takes the table slot, and buildRequest puts it under /rpc/.
    QueryBuilder b(client, function);
    b._method = Method::Rpc;
    b._body = args;
    return b;
}

QueryBuilder QueryBuilder::rpcInOrder(Client* client, const QString& function, const JsonMembers& args) {
    QueryBuilder b(client, function);
    b._method = Method::Rpc;
    b._orderedBody = orderedJson(args);
    return b;
}

// Blanks outside quotes are removed. A builder whose method is still Select never sets _returning,
// so select must follow insert, upsert, update or remove to ask for the written rows. On an rpc
// builder it also sets _returning.
QueryBuilder& QueryBuilder::select(const QString& columns) {
    _columns = compactColumns(columns);
    if (_method != Method::Select)
        _returning = true;
    return *this;
}

QueryBuilder& QueryBuilder::insert(const QJsonValue& rowOrRows) {
    // Each write call replaces method and body. Clearing _orderedBody is needed, because
    // buildRequest would otherwise send the old ordered bytes instead of the new _body.
    _method = Method::Insert;
    _body = rowOrRows;
    _orderedBody.reset();
    return *this;
}

QueryBuilder& QueryBuilder::upsert(const QJsonValue& rowOrRows, const UpsertOptions& options) {
    _method = Method::Upsert;
    _body = rowOrRows;
    _orderedBody.reset();
    _upsert = options;
    return *this;
}

QueryBuilder& QueryBuilder::update(const QJsonObject& values) {
    _method = Method::Update;
    _body = values;
    _orderedBody.reset();
    return *this;
}

QueryBuilder& QueryBuilder::insertInOrder(const JsonMembers& row) {
    _method = Method::Insert;
    // _body goes back to undefined, so only the ordered bytes are sent.
    _body = QJsonValue();
    _orderedBody = orderedJson(row);
    return *this;
}

QueryBuilder& QueryBuilder::updateInOrder(const JsonMembers& values) {
    _method = Method::Update;
    _body = QJsonValue();
    _orderedBody = orderedJson(values);
    return *this;
}

// A delete sends no body; the filters select the rows.
QueryBuilder& QueryBuilder::remove() {
    _method = Method::Delete;
    _body = QJsonValue();
    _orderedBody.reset();
    return *this;
}

QueryBuilder& QueryBuilder::filter(const Condition& condition) {
    // Conditions accumulate and are emitted as query parameters in call order.
    _filters << condition;
    return *this;
}

QueryBuilder& QueryBuilder::order(const QString& column, Order direction, Nulls nulls) {
    // order("created_at", Descending, Last) gives created_at.desc.nullslast; Nulls::Default adds
    // nothing.
    QString item = column + (direction == Order::Ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    if (nulls == Nulls::First)
        item += QStringLiteral(".nullsfirst");
    else if (nulls == Nulls::Last)
        item += QStringLiteral(".nullslast");
    _order << item;
    return *this;
}

QueryBuilder& QueryBuilder::limit(int count) {
    // Negative counts clamp to 0. limit(0) still sends limit=0, because buildRequest tests whether
    // _limit is present, not its value.
    _limit = qMax(0, count);
    return *this;
}

QueryBuilder& QueryBuilder::timeout(std::chrono::milliseconds timeout) {
    _timeout = timeout;
    return *this;
}

HttpRequest QueryBuilder::request() const {
    return buildRequest();
}

HttpRequest QueryBuilder::buildRequest() const {
    HttpRequest req;
    // Without a client, this returns a default request with no URL or method.
    if (!_client)
        return req;
    // The name is passed through encodePathSegment and appended to the client's REST path.
    QUrl url = _client->restUrl();
    if (_method == Method::Rpc)
        url.setPath(url.path() + QStringLiteral("/rpc/") + encodePathSegment(_table), QUrl::StrictMode);
    else
        url.setPath(url.path() + QLatin1Char('/') + encodePathSegment(_table), QUrl::StrictMode);

    QueryString query;
    // Reads always send select, defaulting to *. Writes and rpc send it only after a select()
    // call.
    if (_method == Method::Select)
        query.add(QStringLiteral("select"), _columns.isEmpty() ? QStringLiteral("*") : _columns);
    else if (_returning)
        query.add(QStringLiteral("select"), _columns.isEmpty() ? QStringLiteral("*") : _columns);
    // on_conflict is sent only for an upsert that names columns; blanks are removed as in the
    // select list.
    if (_method == Method::Upsert && !_upsert.onConflict.isEmpty())
        query.add(QStringLiteral("on_conflict"), compactColumns(_upsert.onConflict));
    for (const Condition& c : _filters)
        query.add(c.parameterName(), c.parameterValue());
    if (!_order.isEmpty())
        query.add(QStringLiteral("order"), _order.join(QLatin1Char(',')));
    if (_limit)
        query.add(QStringLiteral("limit"), QString::number(*_limit));
    req.url = query.applyTo(url);

    switch (_method) {
    case Method::Select: req.method = "GET"; break;
    case Method::Insert:
    case Method::Upsert:
    case Method::Rpc: req.method = "POST"; break;
    case Method::Update: req.method = "PATCH"; break;
    case Method::Delete: req.method = "DELETE"; break;
    }

    // Client headers come first, then the profile headers. Every method other than GET, rpc's POST
    // included, names the schema with Content-Profile and declares a JSON body.
    req.headers = _client->requestHeaders();
    if (req.method == "GET") {
        req.setHeader("Accept-Profile", "public");
    } else {
        req.setHeader("Content-Profile", "public");
        req.setHeader("Content-Type", "application/json");
    }
    QStringList prefer;
    // Prefer parts are joined with ", ". An upsert followed by select() gives
    // "resolution=merge-duplicates, return=representation".
    if (_method == Method::Upsert)
        prefer << (_upsert.ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                            : QStringLiteral("resolution=merge-duplicates"));
    if (_returning)
        prefer << QStringLiteral("return=representation");
    if (!prefer.isEmpty())
        req.setHeader("Prefer", prefer.join(QStringLiteral(", ")).toLatin1());
    // Set only on the copy that single() makes.
    if (_singleObject)
        req.setHeader("Accept", "application/vnd.pgrst.object+json");

    // Body precedence: ordered bytes first. Next, "{}" for an rpc without an object body. Then an
    // object or array as compact JSON. Reads, deletes and scalar bodies send nothing.
    if (_orderedBody)
        req.body = *_orderedBody;
    else if (_method == Method::Rpc && !_body.isObject())
        req.body = "{}";
    else if (_body.isObject())
        req.body = QJsonDocument(_body.toObject()).toJson(QJsonDocument::Compact);
    else if (_body.isArray())
        req.body = QJsonDocument(_body.toArray()).toJson(QJsonDocument::Compact);
    // A per-builder timeout wins over the client's default.
    req.timeout = _timeout ? _timeout : _client->requestTimeout();
    return req;
}

QCoro::Task<RestResponse> QueryBuilder::execute() const {
    return sendRest(_client, buildRequest());
}

QCoro::Task<QJsonArray> QueryBuilder::rows() const {
    return rowsOf(execute());
}

QCoro::Task<QJsonObject> QueryBuilder::single() const {
    // Works on a copy, so the const builder is unchanged and can still run rows().
    QueryBuilder copy = *this;
    copy._singleObject = true;
    return objectOf(copy.execute());
}

QCoro::Task<std::optional<QJsonObject>> QueryBuilder::maybeSingle() const {
    // No object Accept header is sent here; all rows are fetched and counted locally.
    return maybeObjectOf(rows());
}

QCoro::Task<RestResponse> sendRest(QPointer<Client> client, HttpRequest request) {
    // The client is checked and used only before the suspension; nothing after the co_await
    // touches it.
    if (!client)
        throw RestError(Error::Kind::Refused, QStringLiteral("The backend client is gone"));
    const HttpResponse response = co_await client->transport().send(std::move(request));
    if (response.transportFailed)
        throw RestError(response.timedOut ? Error::Kind::Timeout : Error::Kind::Network,
                        QStringLiteral("Network error: ") + response.transportError);
    // A status outside the success range throws the service's own message and fields.
    if (!response.isSuccess())
        throw errorFromResponse(response);
    RestResponse out;
    out.status = response.status;
    // An empty or whitespace-only body leaves data Null, which rowsOf reads as no rows.
    if (response.body.trimmed().isEmpty())
        co_return out;
    const auto value = parseJsonValue(response.body);
    if (!value)
        throw RestError(Error::Kind::BadResponse, QStringLiteral("The service's answer is not JSON"),
                        response.status);
    out.data = *value;
    co_return out;
}

}  // namespace backend
