#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace testbackend {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;
    QByteArray target;    // as sent: path and query
    QByteArray path;      // raw (still percent-encoded), without the query
    QByteArray rawQuery;  // raw, without the '?'
    HeaderList headers;   // names as sent
    QByteArray body;

    QByteArray header(QByteArrayView name) const;  // first value, case-insensitive
    QList<QByteArray> headerValues(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    QString decodedPath() const;
};

struct HttpResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    bool closeConnection = false;

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(QByteArrayView name) const;

    static HttpResponse json(int status, const QByteArray& body);
    static HttpResponse text(int status, const QByteArray& body,
                             const QByteArray& contentType = "text/plain; charset=utf-8");
};

// What the fault injector asks the connection to do with one request.
struct FaultAction {
    enum class Kind { None, Delay, Status, MalformedBody, CutMidBody, NeverAnswer, SlowBody };
    Kind kind = Kind::None;
    int delayMs = 0;       // Delay: before answering; SlowBody: spread over the body
    int status = 0;        // Status
    QByteArray body;       // Status: the body to send (JSON unless contentType says otherwise)
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers;  // Status: added to the answer
};

const char* reasonPhrase(int status);

// A small HTTP/1.1 server on QTcpServer: keep-alive, Content-Length and
// chunked request bodies, "Expect: 100-continue", and hand-over of WebSocket
// upgrade requests with their bytes still unread. It exists (instead of Qt
// HttpServer) because the tests need to cut answers in the middle of a body,
// never answer, dribble a body, and serve a WebSocket on the same port.
class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    using FaultLookup = std::function<FaultAction(const HttpRequest&)>;
    // Returns a response to refuse the upgrade, or nullopt after taking the socket.
    using UpgradeHandler = std::function<std::optional<HttpResponse>(const HttpRequest&, QTcpSocket*)>;
    using Observer = std::function<void(const HttpRequest&)>;

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    void close();

    void setHandler(Handler h) { m_handler = std::move(h); }
    void setFaultLookup(FaultLookup f) { m_faults = std::move(f); }
    void setUpgradeHandler(UpgradeHandler u) { m_upgrade = std::move(u); }
    void setRequestObserver(Observer o) { m_observer = std::move(o); }
    void setMaxBodyBytes(qint64 n) { m_maxBody = n; }

    int openConnectionCount() const { return static_cast<int>(m_connections.size()); }

private:
    friend class HttpConnection;
    void onNewConnection();

    QTcpServer* m_server = nullptr;
    Handler m_handler;
    FaultLookup m_faults;
    UpgradeHandler m_upgrade;
    Observer m_observer;
    qint64 m_maxBody = 64 * 1024 * 1024;
    QSet<QObject*> m_connections;
};

}  // namespace testbackend
