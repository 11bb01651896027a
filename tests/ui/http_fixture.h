/*
 * Tests register a Route for each request path, either directly or through serve for a 200 answer,
 * and then point clients at url(path). Each accepted socket feeds onRead, which buffers bytes
 * until a blank line ends a request head, counts the path, and writes a reply built from the
 * matching Route or from a 404. The Mode of a route lets a test produce a request that hangs or a
 * body that is cut short.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A small HTTP/1.1 server on the loopback interface for the toolkit's tests:
// it serves fixed answers per path and counts the requests it receives.
class HttpFixture : public QObject {
    Q_OBJECT
public:
    // Answer replies in full; NeverAnswer stays silent and keeps the connection open; CutBody
    // sends half the body and then closes.
    enum class Mode { Answer, NeverAnswer, CutBody };
    struct Route {
        int status = 200;
        QByteArray contentType = "application/octet-stream";
        QByteArray body;
        Mode mode = Mode::Answer;
    };

    explicit HttpFixture(QObject* parent = nullptr) : QObject(parent) {
        connect(&m_server, &QTcpServer::newConnection, this, &HttpFixture::onConnection);
        // Port 0 lets the system pick a free port, and url() and port() read it back through
        // serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    void route(const QString& path, Route r) { m_routes.insert(path, std::move(r)); }
    void serve(const QString& path, const QByteArray& body, const QByteArray& type = "image/png") {
        route(path, Route{200, type, body, Mode::Answer});
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    quint16 port() const { return m_server.serverPort(); }
    int requests(const QString& path) const { return m_counts.value(path); }
    int totalRequests() const {
        int n = 0;
        for (int c : m_counts) n += c;
        return n;
    }

private:
    void onConnection() {
        // Drains every pending connection, because one newConnection signal can stand for several
        // sockets.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            m_sockets.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void onRead(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // Loops so that several requests arriving in one read are each answered, in order.
        for (;;) {
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray head = buffer.left(end);
            // Drops the head together with its four-byte terminator, so the next iteration starts
            // at the following request.
            buffer.remove(0, end + 4);
            const QList<QByteArray> requestLine = head.split('\n').value(0).trimmed().split(' ');
            const QString path = QString::fromLatin1(requestLine.value(1));
            // The count comes before the route lookup, so unrouted paths and NeverAnswer routes
            // still show in requests().
            m_counts[path] += 1;
            const auto it = m_routes.constFind(path);
            Route r = it == m_routes.constEnd() ? Route{404, "text/plain", "not found", Mode::Answer} : *it;
            // Returns without writing or disconnecting, so the client is left waiting; any later
            // requests already buffered wait for the next read.
            if (r.mode == Mode::NeverAnswer) return;
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
            reply += "Content-Type: " + r.contentType + "\r\n";
            reply += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n\r\n";
            if (r.mode == Mode::CutBody) {
                // Content-Length announces the whole body but only half follows: a 10-byte body is
                // announced as 10 and only 5 bytes are sent before the disconnect.
                reply += r.body.left(r.body.size() / 2);
                socket->write(reply);
                socket->flush();
                socket->disconnectFromHost();
                return;
            }
            reply += r.body;
            socket->write(reply);
        }
    }

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_counts;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_sockets;
};
