#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <memory>

class QThread;

namespace testbackend {

class BackendCore;

// One request as the backend received it, for tests to inspect. Headers are
// kept as sent (keys and tokens included) and never printed.
struct LoggedRequest {
    QByteArray method;
    QString path;                              // decoded, without the query
    QByteArray rawQuery;                       // as sent
    QList<QPair<QString, QString>> query;      // decoded as PostgREST reads it ('+' is a space)
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QDateTime receivedAt;

    QByteArray header(const QByteArray& name) const;  // case-insensitive, first value
    QString queryValue(const QString& key) const;     // first value
};

// How to answer requests to one path instead of answering normally.
struct Fault {
    enum class Kind {
        Delay,          // wait delayMs, then answer normally
        Status,         // answer `status` with `body` (JSON unless contentType says otherwise), after delayMs
        MalformedBody,  // 200 with a body that is not valid JSON
        CutMidBody,     // send the headers and half of the real body, then close
        NeverAnswer,    // read the request and never answer
        SlowBody,       // headers at once, the body in pieces (one about every 10 ms) over delayMs
    };
    Kind kind = Kind::Delay;
    int delayMs = 0;
    int status = 500;
    QByteArray body;
    QByteArray contentType;
    // Status: further headers of the answer (a redirect's Location, say).
    QList<QPair<QByteArray, QByteArray>> headers;

    // This fault with one more answer header.
    Fault withHeader(const QByteArray& name, const QByteArray& value) const;
    // This fault answered `ms` later (Status: the request is held, then refused).
    Fault after(int ms) const;

    static Fault delay(int ms);
    static Fault withStatus(int status, const QByteArray& body = QByteArray("{\"message\":\"injected failure\"}"),
                            const QByteArray& contentType = {});
    static Fault malformedBody();
    static Fault cutMidBody();
    static Fault neverAnswer();
    static Fault slowBody(int ms);
};

// Variants of the maker's site channel list (GET /site/api/channels).
enum class ChannelList { Normal, Empty, WrongShape, NonObjectEntry, Latin1, AsciiWithHighByte, NotFound };

// The local stand-in for the three backend projects (catalogue, comments,
// anime: REST, and for the catalogue auth, realtime and storage) and the
// maker's web site and web backend, on one loopback port.
//
// Tests create one, start() it (a free port unless one is given) and point
// the client at projectUrl(...) with anonKey(...). It runs on its own thread,
// so a test may block while the backend answers; every method here may be
// called from the test's thread.
class TestBackend {
public:
    struct Options {
        quint16 port = 0;        // 0: any free port
        QString dataDir;         // SQLite files go here; empty: in memory
        bool sampleData = true;  // seed the sample catalogue (only into empty databases)
        QByteArray jwtSecret;    // empty: a random secret for this instance
        QString mediaDir;        // sample_10s.mp4 and hls/; empty: the build's media folder
        QString fontsDir;        // served at /site/fonts/<file>
        bool printRequests = false;  // one line per request on stderr: method, path, status
        QString cdnDir;          // served at /site/cdn/<file> (scripts such as hls.min.js); empty: the build's
                                 // copy of hls.min.js
        // Serve the control endpoints under /__control/ (control_api.h) on the
        // same port; they are never logged, faulted or printed.
        bool control = false;
    };

    TestBackend();
    explicit TestBackend(Options options);
    ~TestBackend();
    TestBackend(const TestBackend&) = delete;
    TestBackend& operator=(const TestBackend&) = delete;

    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;

    // Addresses: "http://127.0.0.1:<port>", ".../catalogue", ".../site", ".../web".
    quint16 port() const;
    QUrl baseUrl() const;
    QUrl projectUrl(const QString& project) const;  // "catalogue", "comments", "anime"
    QUrl siteUrl() const;
    QUrl webUrl() const;
    QUrl mediaUrl(const QString& path) const;       // mediaUrl("sample_10s.mp4"), mediaUrl("embed/plays")
    QUrl realtimeUrl() const;                       // ws://.../catalogue/realtime/v1/websocket

    // Keys: long-lived HS256 JWTs with role anon or service_role, per project.
    QString anonKey(const QString& project) const;
    QString serviceKey(const QString& project) const;
    QByteArray jwtSecret(const QString& project) const;

    // Accounts of the catalogue project.
    struct User {
        QString id;
        QString email;
        QString password;
    };
    User createUser(const QString& email, const QString& password, const QJsonObject& userMetadata = {},
                    bool confirmed = true, QString* error = nullptr);  // an empty id when refused
    QJsonObject signIn(const QString& email);   // a session (access_token, refresh_token, user, ...)
    QString accessToken(const QString& email);  // signIn(email)["access_token"]
    bool confirmUser(const QString& email);
    void setEmailConfirmationRequired(bool required);
    void setAccessTokenLifetime(int seconds);
    void setEmailResendInterval(int seconds);
    // The Google account that "gives consent" at /auth/v1/authorize.
    void setGoogleAccount(const QString& email, const QJsonObject& userMetadata = {});

    // Realtime.
    void dropRealtimeSockets();  // cuts every realtime connection, as a network drop would
    int realtimeSocketCount() const;
    int realtimeChannelCount() const;
    void setRealtimeHeartbeatReplies(bool on);
    void setRealtimeIdleTimeout(int ms);
    // Sends `data` (type, record, ...) as a row change of `table` to every
    // subscriber of the table, as it stands: no check, no row rights.
    void publishRealtimeRaw(const QString& table, const QJsonObject& data);
    // The same with `text` put verbatim where the data object goes, so the
    // frame need not be valid JSON at all.
    void publishRealtimeText(const QString& table, const QByteArray& text);

    // Data, with service rights: triggers run and realtime subscribers are told.
    QJsonArray insertRows(const QString& project, const QString& table, const QJsonArray& rows, QString* error = nullptr);
    QJsonObject insertRow(const QString& project, const QString& table, const QJsonObject& row, QString* error = nullptr);
    // A PostgREST query string against a table: rows(p, "premium_movies", "select=id&id=gt.5").
    QJsonArray rows(const QString& project, const QString& table, const QString& query = QStringLiteral("select=*"),
                    QString* error = nullptr);
    // A raw SQL statement on a project's SQLite database (rows as arrays of values).
    QJsonArray sql(const QString& project, const QString& statement, const QVariantList& binds = {}, QString* error = nullptr);
    void clearData();          // every table empty, accounts and uploads gone
    void seedSample();         // the sample catalogue (into whatever is there)
    void generateTitles(int count);  // that many more premium_movies rows
    void generateCatalogue(int count);  // that many more movies, series and anime
    QByteArray storedObject(const QString& project, const QString& bucket, const QString& path) const;

    // The maker's hosts.
    void setChannelList(ChannelList variant);

    // Faults, per path: an exact decoded path ("/site/api/channels") or a prefix
    // ending in '*' ("/catalogue/rest/v1/*"). `times` < 0: until cleared.
    // An empty `method` matches every method.
    void setFault(const QString& pathPattern, const Fault& fault, int times = -1, const QByteArray& method = {});
    void clearFaults();

    // The requests received since the start or the last clear, oldest first
    // (the newest 20,000).
    QList<LoggedRequest> requestLog() const;
    QList<LoggedRequest> requestsTo(const QString& pathPattern) const;
    void clearRequestLog();

private:
    Options m_options;
    QThread* m_thread = nullptr;
    BackendCore* m_core = nullptr;
    quint16 m_port = 0;
};

}  // namespace testbackend
