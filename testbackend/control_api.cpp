/*
 * Serves the /__control/ endpoints: handleControl routes GET to get(), which reads query
 * parameters; DELETE clears faults or the request log; POST parses a JSON object body and hands it
 * to post(). Both readers go through Fields, which keeps only the first problem found, so each
 * handler reads every field it needs and then checks once before it touches the backend.
 * Successful answers are compact JSON, and every error has the form {"error": message} with a 400,
 * 404 or 405 status.
 */
#include "testbackend/control_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <functional>
#include <optional>

#include "testbackend/postgrest.h"
#include "testbackend/test_backend.h"

namespace testbackend {

namespace {

// These are the project names that project() accepts and that GET keys lists. The error text in
// project() spells out the same three names by hand, so the two must be changed together.
const QStringList kProjects{QStringLiteral("catalogue"), QStringLiteral("comments"), QStringLiteral("anime")};

// Any value that is not an array is sent as an object. A plain string or number would therefore
// become {}, because toObject() of a non-object is empty.
HttpResponse answer(const QJsonValue& value, int status = 200) {
    const QByteArray body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return HttpResponse::json(status, body);
}

HttpResponse failure(int status, const QString& message) { return answer(QJsonObject{{QStringLiteral("error"), message}}, status); }

// Typed reads of a JSON object; the first problem is kept in `error` and
// every later read is a no-op, so a handler checks once at the end.
class Fields {
public:
    // Takes its own copy of the object, so the caller's JSON can go away.
    explicit Fields(QJsonObject object) : m_object(std::move(object)) {}

    // Public so that handlers can add their own checks. They test ok() before they write, so the
    // first message is the one reported.
    QString error;
    bool ok() const { return error.isEmpty(); }
    // Tells only whether the key is present. It works even after an error, which is why handlers
    // can still branch on has() to decide which setter to queue.
    bool has(const QString& key) const { return m_object.contains(key); }

    // Refuses fields outside `known` (a misspelt field would otherwise be ignored).
    void only(const QStringList& known) {
        // Stops at the first unknown key. An empty list makes any field at all an error, which is
        // what the endpoints that take no fields rely on.
        for (auto it = m_object.constBegin(); it != m_object.constEnd() && ok(); ++it)
            if (!known.contains(it.key())) error = QStringLiteral("unknown field \"%1\"").arg(it.key());
    }
    // An absent optional key returns the fallback without any error. A value of the wrong type
    // records an error and also returns the fallback.
    QString string(const QString& key, bool required = false, const QString& fallback = {}) {
        const QJsonValue v = value(key, required);
        if (v.isUndefined()) return fallback;
        if (!v.isString()) {
            wrongType(key, "a string");
            return fallback;
        }
        return v.toString();
    }
    // Takes no "required" flag, so a missing key is silently the fallback. "generate" adds its own
    // check for that. The fallback is never range-checked.
    int integer(const QString& key, int fallback, int min, int max) {
        const QJsonValue v = value(key, false);
        if (v.isUndefined()) return fallback;
        const double d = v.toDouble();
        // The cast round-trip tests for a whole number. 2.5 fails, 1e3 passes as 1000, and the
        // string "5" fails because it is not a JSON number.
        if (!v.isDouble() || d != static_cast<double>(static_cast<qint64>(d)) || d < min || d > max) {
            if (ok()) error = QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(key).arg(min).arg(max);
            return fallback;
        }
        return static_cast<int>(d);
    }
    bool boolean(const QString& key, bool fallback) {
        const QJsonValue v = value(key, false);
        if (v.isUndefined()) return fallback;
        if (!v.isBool()) {
            wrongType(key, "true or false");
            return fallback;
        }
        return v.toBool();
    }
    QJsonObject object(const QString& key, bool required = false) {
        const QJsonValue v = value(key, required);
        if (v.isUndefined()) return {};
        if (!v.isObject()) {
            wrongType(key, "an object");
            return QJsonObject();
        }
        return v.toObject();
    }
    QJsonArray array(const QString& key, bool required = false) {
        const QJsonValue v = value(key, required);
        if (v.isUndefined()) return {};
        if (!v.isArray()) {
            wrongType(key, "an array");
            return QJsonArray();
        }
        return v.toArray();
    }
    // One of `choices`, by name.
    template <class T>
    T choice(const QString& key, const QList<QPair<QString, T>>& choices, T fallback, bool required = false) {
        // Reads the name as a string first, so a wrong type or a missing required key is reported
        // by string(). An absent optional key returns the fallback. Matching is exact and
        // case-sensitive, and the error lists every allowed name, for example "\"kind\" must be
        // one of delay, status, ...".
        const QString name = string(key, required);
        if (!ok() || !has(key)) return fallback;
        QStringList names;
        for (const auto& [n, v] : choices) {
            if (n == name) return v;
            names << n;
        }
        error = QStringLiteral("\"%1\" must be one of %2").arg(key, names.join(QStringLiteral(", ")));
        return fallback;
    }
    // Always required. The name is returned even when it is not known, so callers must check ok()
    // before using it.
    QString project(const QString& key = QStringLiteral("project")) {
        const QString p = string(key, true);
        if (ok() && !kProjects.contains(p)) error = QStringLiteral("no project \"%1\" (catalogue, comments, anime)").arg(p);
        return p;
    }

private:
    // This is what makes reads no-ops after a failure: once error is set, every key looks absent,
    // and each typed reader returns its fallback.
    QJsonValue value(const QString& key, bool required) {
        if (!ok()) return QJsonValue::Undefined;
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() && required) error = QStringLiteral("\"%1\" is missing").arg(key);
        return v;
    }
    // Keeps an earlier error rather than overwriting it.
    void wrongType(const QString& key, const char* what) {
        if (ok()) error = QStringLiteral("\"%1\" must be %2").arg(key, QString::fromLatin1(what));
    }

    QJsonObject m_object;
};

// The query parameters of a GET as the fields of an object.
Fields queryFields(const HttpRequest& request) {
    // Every value is a string here, so integer() or boolean() would fail on a query. get()
    // therefore uses only string reads. For a repeated key the first value is kept.
    QJsonObject o;
    for (const auto& [key, value] : decodeQuery(request.rawQuery))
        if (!o.contains(key)) o.insert(key, value);
    return Fields(o);
}

// Shares the caller's Fields, so an error from an earlier read such as "path" or "times" also
// makes this return nullopt. post() relies on that to need only one check.
std::optional<Fault> parseFault(Fields& f) {
    using K = Fault::Kind;
    const K kind = f.choice<K>(QStringLiteral("kind"),
                               {{QStringLiteral("delay"), K::Delay},
                                {QStringLiteral("status"), K::Status},
                                {QStringLiteral("malformed"), K::MalformedBody},
                                {QStringLiteral("cut"), K::CutMidBody},
                                {QStringLiteral("never"), K::NeverAnswer},
                                {QStringLiteral("slow"), K::SlowBody}},
                               K::Delay, true);
    // Read for every kind, even those that ignore it, so a bad delayMs is rejected whatever the
    // kind is.
    const int delayMs = f.integer(QStringLiteral("delayMs"), 0, 0, 3600 * 1000);
    Fault fault;
    switch (kind) {
    case K::Delay: fault = Fault::delay(delayMs); break;
    // The status defaults to 500 and must be between 100 and 599. delayMs is used here as a wait
    // before the status is sent.
    case K::Status: fault = Fault::withStatus(f.integer(QStringLiteral("status"), 500, 100, 599)).after(delayMs); break;
    case K::MalformedBody: fault = Fault::malformedBody(); break;
    case K::CutMidBody: fault = Fault::cutMidBody(); break;
    case K::NeverAnswer: fault = Fault::neverAnswer(); break;
    case K::SlowBody: fault = Fault::slowBody(delayMs); break;
    }
    // Set only when "body" is present, so that otherwise the body of the Fault built above stays.
    if (f.has(QStringLiteral("body"))) fault.body = f.string(QStringLiteral("body")).toUtf8();
    // Always assigned; without "contentType" it is empty.
    fault.contentType = f.string(QStringLiteral("contentType")).toUtf8();
    // An entry that is not an array becomes an empty array through toArray(), fails the size check
    // and is reported with the same message. withHeader() returns the new Fault, which is why it
    // is assigned back.
    for (const QJsonValue& h : f.array(QStringLiteral("headers"))) {
        const QJsonArray pair = h.toArray();
        if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString() || pair[0].toString().isEmpty()) {
            f.error = QStringLiteral("\"headers\" must be a list of [name, value] pairs of strings");
            break;
        }
        fault = fault.withHeader(pair[0].toString().toUtf8(), pair[1].toString().toUtf8());
    }
    if (!f.ok()) return std::nullopt;
    return fault;
}

// Header names are lowercased and repeats are joined. For example, "Accept: a" and "accept: b"
// give "accept": "a, b".
QJsonObject loggedRequestJson(const LoggedRequest& r) {
    QJsonObject headers;
    for (const auto& [name, value] : r.headers) {
        const QString key = QString::fromLatin1(name).toLower();
        const QString text = QString::fromUtf8(value);
        // Repeated headers are one header with the values joined, as HTTP reads them.
        headers.insert(key, headers.contains(key) ? headers.value(key).toString() + QStringLiteral(", ") + text : text);
    }
    QJsonObject o{{QStringLiteral("method"), QString::fromLatin1(r.method)},
                  {QStringLiteral("path"), r.path},
                  {QStringLiteral("query"), QString::fromUtf8(r.rawQuery)},
                  {QStringLiteral("headers"), headers},
                  {QStringLiteral("receivedAt"), r.receivedAt.toString(Qt::ISODateWithMs)}};
    // A stateless decoder reports invalid UTF-8 through hasError(), so a binary body is sent as
    // base64 with "bodyBase64": true rather than being mangled. An empty body gives "".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString body = utf8.decode(r.body);
    if (utf8.hasError()) {
        o.insert(QStringLiteral("body"), QString::fromLatin1(r.body.toBase64()));
        o.insert(QStringLiteral("bodyBase64"), true);
    } else {
        o.insert(QStringLiteral("body"), body);
    }
    return o;
}

// SQL binds from JSON: whole numbers as integers, so that they compare as the
// integer columns they are meant for.
QVariantList sqlBinds(const QJsonArray& binds) {
    // For example, 3 and 3.0 become the qint64 3, 2.5 stays a double, and strings, booleans and
    // null go through toVariant() unchanged.
    QVariantList out;
    for (const QJsonValue& v : binds) {
        const double d = v.toDouble();
        if (v.isDouble() && d == static_cast<double>(static_cast<qint64>(d))) out << QVariant(static_cast<qint64>(d));
        else out << v.toVariant();
    }
    return out;
}

HttpResponse settings(TestBackend& backend, Fields& f) {
    // Any field outside this list fails the whole request before anything is read.
    f.only({QStringLiteral("emailConfirmationRequired"), QStringLiteral("accessTokenLifetime"), QStringLiteral("emailResendInterval"),
            QStringLiteral("googleAccount"), QStringLiteral("channelList"), QStringLiteral("realtimeHeartbeatReplies"),
            QStringLiteral("realtimeIdleTimeout")});
    // Every field is read before any is applied: a bad one changes nothing.
    QList<std::function<void()>> apply;
    // Each setter is only queued, and it captures its value by copy. The fallbacks given to the
    // readers below are never applied, because a key is read only when it is present, and a bad
    // value skips the whole apply loop.
    if (f.has(QStringLiteral("emailConfirmationRequired"))) {
        const bool on = f.boolean(QStringLiteral("emailConfirmationRequired"), false);
        apply << [&backend, on] { backend.setEmailConfirmationRequired(on); };
    }
    if (f.has(QStringLiteral("accessTokenLifetime"))) {
        const int s = f.integer(QStringLiteral("accessTokenLifetime"), 3600, 1, 365 * 86400);
        apply << [&backend, s] { backend.setAccessTokenLifetime(s); };
    }
    if (f.has(QStringLiteral("emailResendInterval"))) {
        const int s = f.integer(QStringLiteral("emailResendInterval"), 60, 0, 86400);
        apply << [&backend, s] { backend.setEmailResendInterval(s); };
    }
    if (f.has(QStringLiteral("googleAccount"))) {
        // Nested fields get their own Fields, so that unknown or missing keys inside the object
        // are caught separately. Their first error is then copied out with a "googleAccount: "
        // prefix.
        Fields g(f.object(QStringLiteral("googleAccount")));
        g.only({QStringLiteral("email"), QStringLiteral("metadata")});
        const QString email = g.string(QStringLiteral("email"), true);
        const QJsonObject meta = g.object(QStringLiteral("metadata"));
        // Only when f has no error yet, so an earlier top-level problem is the one reported.
        if (f.ok() && !g.ok()) f.error = QStringLiteral("googleAccount: ") + g.error;
        apply << [&backend, email, meta] { backend.setGoogleAccount(email, meta); };
    }
    if (f.has(QStringLiteral("channelList"))) {
        using C = ChannelList;
        const C list = f.choice<C>(QStringLiteral("channelList"),
                                   {{QStringLiteral("normal"), C::Normal},
                                    {QStringLiteral("empty"), C::Empty},
                                    {QStringLiteral("wrong-shape"), C::WrongShape},
                                    {QStringLiteral("non-object-entry"), C::NonObjectEntry},
                                    {QStringLiteral("latin1"), C::Latin1},
                                    {QStringLiteral("ascii-high-byte"), C::AsciiWithHighByte},
                                    {QStringLiteral("not-found"), C::NotFound}},
                                   C::Normal);
        apply << [&backend, list] { backend.setChannelList(list); };
    }
    if (f.has(QStringLiteral("realtimeHeartbeatReplies"))) {
        const bool on = f.boolean(QStringLiteral("realtimeHeartbeatReplies"), true);
        apply << [&backend, on] { backend.setRealtimeHeartbeatReplies(on); };
    }
    if (f.has(QStringLiteral("realtimeIdleTimeout"))) {
        const int ms = f.integer(QStringLiteral("realtimeIdleTimeout"), 60000, 1, 86400 * 1000);
        apply << [&backend, ms] { backend.setRealtimeIdleTimeout(ms); };
    }
    // The point where validation ends: from here on, either every queued setter runs, in the order
    // the fields were read, or none does.
    if (!f.ok()) return failure(400, f.error);
    for (const auto& a : apply) a();
    return answer(QJsonObject());
}

// path is the part after "/__control/". Each branch checks the allowed field names, reads all of
// its fields, checks once, and only then calls the backend.
HttpResponse post(TestBackend& backend, const QString& path, Fields& f) {
    if (path == QLatin1String("faults")) {
        f.only({QStringLiteral("path"), QStringLiteral("kind"), QStringLiteral("delayMs"), QStringLiteral("status"), QStringLiteral("body"),
                QStringLiteral("contentType"), QStringLiteral("headers"), QStringLiteral("times"), QStringLiteral("method")});
        // The path must be present and start with "/". The pattern language itself is left to
        // setFault().
        const QString pattern = f.string(QStringLiteral("path"), true);
        if (f.ok() && !pattern.startsWith(QLatin1Char('/'))) f.error = QStringLiteral("\"path\" must start with /");
        // "times" defaults to -1, which is also the lowest value allowed.
        const int times = f.integer(QStringLiteral("times"), -1, -1, 1000000);
        // The method is uppercased, so "get" matches GET. It is empty when the key is not given.
        const QByteArray method = f.string(QStringLiteral("method")).toUpper().toLatin1();
        const std::optional<Fault> fault = parseFault(f);
        // f.error holds the first problem from any of the reads above, not only those inside
        // parseFault().
        if (!fault) return failure(400, f.error);
        backend.setFault(pattern, *fault, times, method);
        return answer(QJsonObject());
    }
    if (path == QLatin1String("settings")) return settings(backend, f);
    if (path == QLatin1String("users")) {
        f.only({QStringLiteral("email"), QStringLiteral("password"), QStringLiteral("metadata"), QStringLiteral("confirmed")});
        const QString email = f.string(QStringLiteral("email"), true);
        const QString password = f.string(QStringLiteral("password"), true);
        const QJsonObject meta = f.object(QStringLiteral("metadata"));
        // An account is confirmed unless "confirmed": false is sent.
        const bool confirmed = f.boolean(QStringLiteral("confirmed"), true);
        if (!f.ok()) return failure(400, f.error);
        QString error;
        const TestBackend::User user = backend.createUser(email, password, meta, confirmed, &error);
        // createUser() signals failure with an empty id. A generic message stands in when it gives
        // no reason.
        if (user.id.isEmpty()) return failure(400, error.isEmpty() ? QStringLiteral("the account was not created") : error);
        return answer(QJsonObject{{QStringLiteral("id"), user.id}, {QStringLiteral("email"), user.email}});
    }
    // Both take only an email. They differ in that confirm answers {} while session answers with
    // the session object, and an empty session counts as failure.
    if (path == QLatin1String("users/confirm") || path == QLatin1String("users/session")) {
        f.only({QStringLiteral("email")});
        const QString email = f.string(QStringLiteral("email"), true);
        if (!f.ok()) return failure(400, f.error);
        if (path == QLatin1String("users/confirm"))
            return backend.confirmUser(email) ? answer(QJsonObject()) : failure(400, QStringLiteral("no account %1").arg(email));
        const QJsonObject session = backend.signIn(email);
        return session.isEmpty() ? failure(400, QStringLiteral("no session for %1").arg(email)) : answer(session);
    }
    if (path == QLatin1String("rows")) {
        f.only({QStringLiteral("project"), QStringLiteral("table"), QStringLiteral("rows")});
        const QString project = f.project();
        const QString table = f.string(QStringLiteral("table"), true);
        const QJsonArray rows = f.array(QStringLiteral("rows"), true);
        if (!f.ok()) return failure(400, f.error);
        QString error;
        const QJsonArray inserted = backend.insertRows(project, table, rows, &error);
        // A non-empty error from the backend means failure, even if some rows came back.
        return error.isEmpty() ? answer(inserted) : failure(400, error);
    }
    if (path == QLatin1String("sql")) {
        f.only({QStringLiteral("project"), QStringLiteral("statement"), QStringLiteral("binds")});
        const QString project = f.project();
        const QString statement = f.string(QStringLiteral("statement"), true);
        const QJsonArray binds = f.array(QStringLiteral("binds"));
        if (!f.ok()) return failure(400, f.error);
        QString error;
        const QJsonArray rows = backend.sql(project, statement, sqlBinds(binds), &error);
        // Rows are wrapped as {"rows": [...]} so the answer is always an object.
        return error.isEmpty() ? answer(QJsonObject{{QStringLiteral("rows"), rows}}) : failure(400, error);
    }
    if (path == QLatin1String("clear") || path == QLatin1String("seed") || path == QLatin1String("realtime/drop")) {
        // Accepts no fields at all; an empty body or {} is the only valid input.
        f.only({});
        if (!f.ok()) return failure(400, f.error);
        if (path == QLatin1String("clear")) backend.clearData();
        else if (path == QLatin1String("seed")) backend.seedSample();
        else backend.dropRealtimeSockets();
        return answer(QJsonObject());
    }
    if (path == QLatin1String("generate")) {
        f.only({QStringLiteral("count"), QStringLiteral("what")});
        // integer() has no required flag, so a missing count is caught here first. The message
        // then reads "is missing" rather than reporting a range.
        if (f.ok() && !f.has(QStringLiteral("count"))) f.error = QStringLiteral("\"count\" is missing");
        const int count = f.integer(QStringLiteral("count"), 0, 0, 1000000);
        // "what" defaults to false, which means the whole catalogue. "titles" limits generation to
        // titles.
        const bool titlesOnly = f.choice<bool>(QStringLiteral("what"), {{QStringLiteral("titles"), true}, {QStringLiteral("catalogue"), false}}, false);
        if (!f.ok()) return failure(400, f.error);
        if (titlesOnly) backend.generateTitles(count);
        else backend.generateCatalogue(count);
        return answer(QJsonObject());
    }
    if (path == QLatin1String("realtime/publish")) {
        f.only({QStringLiteral("table"), QStringLiteral("data"), QStringLiteral("raw")});
        const QString table = f.string(QStringLiteral("table"), true);
        // Exactly one of the two must be given. Sending both, or neither, is an error.
        if (f.ok() && f.has(QStringLiteral("data")) == f.has(QStringLiteral("raw")))
            f.error = QStringLiteral("give either \"data\" (an object) or \"raw\" (text)");
        const QJsonObject data = f.object(QStringLiteral("data"));
        const QString raw = f.string(QStringLiteral("raw"));
        if (!f.ok()) return failure(400, f.error);
        // The branch is chosen by which key is present. "raw" sends the text as UTF-8 bytes, and
        // "data" sends the object.
        if (f.has(QStringLiteral("raw"))) backend.publishRealtimeText(table, raw.toUtf8());
        else backend.publishRealtimeRaw(table, data);
        return answer(QJsonObject());
    }
    return failure(404, QStringLiteral("no control endpoint POST /__control/%1").arg(path));
}

HttpResponse get(TestBackend& backend, const QString& path, const HttpRequest& request) {
    // Query parameters are not checked with only(), so unknown parameters are ignored on GET.
    Fields q = queryFields(request);
    if (path == QLatin1String("requests")) {
        const QString pattern = q.string(QStringLiteral("path"));
        QJsonArray out;
        // Without a "path" parameter, the whole log is returned; with one, only the requests that
        // requestsTo() matches.
        for (const LoggedRequest& r : pattern.isEmpty() ? backend.requestLog() : backend.requestsTo(pattern)) out.append(loggedRequestJson(r));
        return answer(out);
    }
    if (path == QLatin1String("rows")) {
        const QString project = q.project();
        const QString table = q.string(QStringLiteral("table"), true);
        // With no "query" parameter, every column is selected.
        const QString query = q.string(QStringLiteral("query"), false, QStringLiteral("select=*"));
        if (!q.ok()) return failure(400, q.error);
        QString error;
        const QJsonArray rows = backend.rows(project, table, query, &error);
        return error.isEmpty() ? answer(rows) : failure(400, error);
    }
    if (path == QLatin1String("realtime"))
        return answer(QJsonObject{{QStringLiteral("sockets"), backend.realtimeSocketCount()},
                                  {QStringLiteral("channels"), backend.realtimeChannelCount()}});
    if (path == QLatin1String("storage")) {
        const QString project = q.project();
        const QString bucket = q.string(QStringLiteral("bucket"), true);
        const QString object = q.string(QStringLiteral("path"), true);
        if (!q.ok()) return failure(400, q.error);
        const QByteArray bytes = backend.storedObject(project, bucket, object);
        // An object of zero bytes gets the same 404 as a missing object.
        if (bytes.isEmpty()) return failure(404, QStringLiteral("no object %1/%2 in %3").arg(bucket, object, project));
        return HttpResponse::text(200, bytes, "application/octet-stream");
    }
    if (path == QLatin1String("keys")) {
        QJsonObject keys;
        // Lists the anon and service_role keys for each of the three projects, with the project
        // names as keys.
        for (const QString& p : kProjects)
            keys.insert(p, QJsonObject{{QStringLiteral("anon"), backend.anonKey(p)}, {QStringLiteral("service_role"), backend.serviceKey(p)}});
        return answer(keys);
    }
    return failure(404, QStringLiteral("no control endpoint GET /__control/%1").arg(path));
}

}  // namespace

HttpResponse handleControl(TestBackend& backend, const HttpRequest& request) {
    // Percent-decoded before the prefix is cut. Dropping the first 11 characters assumes the path
    // starts with "/__control/".
    const QString path = request.decodedPath().mid(11);  // after "/__control/"
    if (request.method == "GET") return get(backend, path, request);
    if (request.method == "DELETE") {
        // DELETE takes no body, and both of its targets answer {}.
        if (path == QLatin1String("faults")) backend.clearFaults();
        else if (path == QLatin1String("requests")) backend.clearRequestLog();
        else return failure(404, QStringLiteral("no control endpoint DELETE /__control/%1").arg(path));
        return answer(QJsonObject());
    }
    // Any method other than GET, DELETE or POST gets a 405 here, before the body is read.
    if (request.method != "POST") return failure(405, QStringLiteral("the control endpoints take GET, POST and DELETE"));
    QJsonObject body;
    // An empty or whitespace-only body counts as {}, so endpoints that take no fields can be
    // posted with no body.
    if (!request.body.trimmed().isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError) return failure(400, QStringLiteral("the body is not JSON: ") + error.errorString());
        // Valid JSON that is an array or a scalar is refused as well.
        if (!doc.isObject()) return failure(400, QStringLiteral("the body must be a JSON object"));
        body = doc.object();
    }
    Fields fields(body);
    return post(backend, path, fields);
}

}  // namespace testbackend
