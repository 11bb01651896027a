#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

// A small HTTP/1.1 server on 127.0.0.1 for tests: serves the files under a
// folder (GET and HEAD, byte ranges, keep-alive), plus fixed answers and
// redirects registered by path. Every answer allows any origin, so pages of
// other origins may fetch from it. Runs on the thread that made it.
class StaticFileServer : public QObject {
    Q_OBJECT
public:
    explicit StaticFileServer(QString rootDir = {}, QObject* parent = nullptr);
    ~StaticFileServer() override;

    bool start();
    quint16 port() const;
    QUrl url(const QString& path) const;  // path with a leading '/'

    // `path` answers with this body (any method), instead of a file.
    void addRoute(const QString& path, QByteArray body,
                  QByteArray contentType = "text/html; charset=utf-8", int status = 200);
    void addRedirect(const QString& path, QByteArray location, int status = 302);
    // `path` is read and never answered (the connection stays open).
    void addStall(const QString& path);

    // Paths requested so far, in order, without the query.
    QStringList requestedPaths() const { return m_requested; }
    bool wasRequested(const QString& path) const { return m_requested.contains(path); }

signals:
    void requested(const QString& path);

private:
    struct Route {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QByteArray location;
        bool stall = false;
    };
    struct Request {
        QByteArray method;
        QString path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);
    void answerFile(QTcpSocket* socket, const Request& request, const QString& file);
    void send(QTcpSocket* socket, const Request& request, int status,
              QList<std::pair<QByteArray, QByteArray>> headers, const QByteArray& body);

    QString m_root;
    QTcpServer* m_server = nullptr;
    QHash<QString, Route> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QStringList m_requested;
};

}  // namespace testsupport
