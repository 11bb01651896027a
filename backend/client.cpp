/*
 * Builds the client of one project from its base address and key. The address loses trailing
 * slashes, and each service address is that base plus a fixed path. The constructor then creates
 * the session store, auth, realtime and storage parts in that order, and wires auth state into
 * realtime before auth starts. requestHeaders reads the current session on every call.
 */
#include "backend/client.h"

#include "backend/url_encoding.h"

namespace backend {

namespace {

// serviceUrl appends paths such as "/rest/v1" to this path, so trailing slashes go first:
// "/catalogue//" becomes "/catalogue" and "/" becomes empty instead of giving "//rest/v1".
QUrl withoutTrailingSlash(QUrl url) {
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
}

}  // namespace

QString Client::sessionStorageKey(const QUrl& baseUrl) {
    const QString label = baseUrl.host().section(QLatin1Char('.'), 0, 0);
    QString key = QStringLiteral("sb-") + (label.isEmpty() ? QStringLiteral("project") : label);
    // Local projects share a host; their path tells them apart.
    const QString path = baseUrl.path().section(QLatin1Char('/'), 1, 1);
    if (!path.isEmpty())
        key += QLatin1Char('-') + path;
    return key + QStringLiteral("-auth-token");
}

Client::Client(const QUrl& baseUrl, const QString& key, ClientOptions options, QObject* parent)
    : QObject(parent),
      _baseUrl(withoutTrailingSlash(baseUrl)),
      _key(key),
      _requestTimeout(options.requestTimeout),
      _transport(new Transport(this)) {
    std::shared_ptr<SessionStore> store = options.sessionStore;
    // The key is derived from the already stripped address, so a trailing slash on the caller's
    // address does not change it.
    if (!store)
        store = std::make_shared<CredentialSessionStore>(QStringLiteral("Reelvane"), sessionStorageKey(_baseUrl));
    _auth = new Auth(*this, store, options.auth);

    QueryString socketQuery;
    socketQuery.add(QStringLiteral("apikey"), _key);
    socketQuery.add(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    QUrl socketUrl = realtimeUrl();
    socketUrl.setPath(socketUrl.path() + QStringLiteral("/websocket"));
    _realtime = new Realtime(socketQuery.applyTo(socketUrl), _key, options.realtime, this);
    _storage = std::make_unique<Storage>(*this);

    // The realtime connection takes the access token when a session starts,
    // is restored or refreshed, and the project key again at sign-out.
    connect(_auth, &Auth::stateChanged, _realtime, [this](const AuthState& state) {
        _realtime->setAccessToken(state.session ? state.session->accessToken : QString());
    });
    // The connection above is made before start(), so any state start() emits also reaches
    // realtime.
    _auth->start();
}

Client::~Client() = default;

QUrl Client::serviceUrl(const QString& path) const {
    QUrl url = _baseUrl;
    url.setPath(url.path() + path);
    return url;
}

QUrl Client::restUrl() const {
    return serviceUrl(QStringLiteral("/rest/v1"));
}

QUrl Client::authUrl() const {
    return serviceUrl(QStringLiteral("/auth/v1"));
}

QUrl Client::storageUrl() const {
    return serviceUrl(QStringLiteral("/storage/v1"));
}

QUrl Client::functionsUrl() const {
    return serviceUrl(QStringLiteral("/functions/v1"));
}

QUrl Client::realtimeUrl() const {
    QUrl url = serviceUrl(QStringLiteral("/realtime/v1"));
    // Only http and https are mapped; any other scheme is kept as given.
    if (url.scheme() == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    return url;
}

QueryBuilder Client::from(const QString& table) {
    return QueryBuilder(this, table);
}

QueryBuilder Client::rpc(const QString& function, const QJsonObject& args) {
    return QueryBuilder::rpc(this, function, args);
}

QueryBuilder Client::rpcInOrder(const QString& function, const JsonMembers& args) {
    return QueryBuilder::rpcInOrder(this, function, args);
}

QList<QPair<QByteArray, QByteArray>> Client::requestHeaders() const {
    const auto session = _auth->currentSession();
    // Read at each call, so a request after a refresh or sign-out carries the new token, or the
    // key when signed out.
    const QString bearer = session ? session->accessToken : _key;
    return {{"apikey", _key.toUtf8()}, {"Authorization", "Bearer " + bearer.toUtf8()}};
}

}  // namespace backend
