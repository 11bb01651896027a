/*
 * Implements a small HTTP/1.1 server. HttpServer accepts TCP connections, and each one gets an
 * HttpConnection that it tracks in m_connections. A connection fills a buffer, parses the request
 * head, then reads a body by Content-Length or by chunks and dispatches it. Dispatch calls the
 * server's observer, asks the fault hook how to answer, calls the handler, and writes the reply
 * with its own Content-Length and keep-alive headers. A WebSocket upgrade is detected by peeking
 * and is handed, socket and all, to the server's upgrade hook.
 */
#include "testbackend/http_server.h"

#include <QDateTime>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace testbackend {

// Names are compared without regard to case, and the first match wins. An absent header gives an
// empty array.
QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& h : headers)
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

// Returns every value for the name in arrival order, for headers that may repeat.
QList<QByteArray> HttpRequest::headerValues(QByteArrayView name) const {
    QList<QByteArray> out;
    for (const auto& h : headers)
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) out.append(h.second);
    return out;
}

bool HttpRequest::hasHeader(QByteArrayView name) const {
    for (const auto& h : headers)
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// For example, "/a%20b" becomes "/a b". The query is not part of path.
QString HttpRequest::decodedPath() const { return QUrl::fromPercentEncoding(path); }

// Replaces the first header whose name matches, ignoring case, in place. The original spelling and
// position are kept, so setting a header twice never produces two copies.
void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpResponse::header(QByteArrayView name) const {
    for (const auto& h : headers)
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

HttpResponse HttpResponse::json(int status, const QByteArray& body) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.setHeader("Content-Type", "application/json; charset=utf-8");
    return r;
}

HttpResponse HttpResponse::text(int status, const QByteArray& body, const QByteArray& contentType) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.setHeader("Content-Type", contentType);
    return r;
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// One client connection. Requests on it are answered strictly in order; while
// one answer is delayed (or never comes) later requests wait, as on a real
// HTTP/1.1 connection.
class HttpConnection : public QObject {
public:
    // The connection is a child of the server and the socket a child of the connection. Deleting
    // the server therefore deletes every connection and socket.
    HttpConnection(HttpServer* server, QTcpSocket* socket)
        : QObject(server), m_server(server), m_socket(socket) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
    }

    // Can be called more than once. deleteLater() is used because this often runs from inside the
    // socket's own disconnected signal.
    void finish() {
        if (m_finished) return;
        m_finished = true;
        m_server->m_connections.remove(this);
        deleteLater();
    }

    void shutdown() {
        if (m_socket) m_socket->abort();
        finish();
    }

private:
    enum class State { Headers, Body, ChunkedBody, Waiting };

    void onReadyRead() {
        if (m_finished || m_state == State::Waiting) return;
        // Only the first request of a fresh connection is checked, and only when an upgrade hook
        // is set.
        if (m_buffer.isEmpty() && m_state == State::Headers && m_server->m_upgrade) {
            // Look at the first request without taking its bytes, so that a
            // WebSocket upgrade can be handed over untouched.
            const QByteArray peeked = m_socket->peek(64 * 1024);
            const qsizetype end = peeked.indexOf("\r\n\r\n");
            if (end < 0) {
                // A head still unfinished after 64 KiB gets a 431. Shorter partial heads wait for
                // more bytes.
                if (peeked.size() >= 64 * 1024) failAndClose(431);
                return;
            }
            HttpRequest probe;
            if (parseHead(peeked.left(end), probe) && isUpgrade(probe)) {
                QTcpSocket* socket = m_socket;
                // Unhooks and unparents the socket so that the upgrade hook can own it. Otherwise,
                // deleting this connection would delete the socket too.
                disconnect(socket, nullptr, this, nullptr);
                socket->setParent(nullptr);
                if (m_server->m_observer) m_server->m_observer(probe);
                // An empty result means the hook kept the socket. A response means the upgrade was
                // refused and the socket stays with this connection.
                std::optional<HttpResponse> refusal = m_server->m_upgrade(probe, socket);
                if (refusal) {
                    // Still ours: answer and close.
                    socket->setParent(this);
                    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
                    // Consumes the head so that it is not parsed again as a request. The
                    // connection is closed after the refusal anyway.
                    socket->read(end + 4);
                    refusal->closeConnection = true;
                    m_current = probe;
                    writeResponse(*refusal);
                    return;
                }
                // Cleared so that finish() and shutdown() no longer touch a socket that now
                // belongs to the hook.
                m_socket = nullptr;
                finish();
                return;
            }
        }
        m_buffer.append(m_socket->readAll());
        process();
    }

    static bool isUpgrade(const HttpRequest& r) {
        return r.header("Upgrade").toLower() == "websocket";
    }

    // Splits on '\n' and trims each line, so both CRLF and bare LF heads parse. For example, "GET
    // /a?b=1 HTTP/1.1" gives path "/a" and rawQuery "b=1". A header line with no colon, or with
    // the colon first, makes the head invalid.
    static bool parseHead(const QByteArray& head, HttpRequest& req) {
        const QList<QByteArray> lines = head.split('\n');
        if (lines.isEmpty()) return false;
        const QList<QByteArray> parts = lines.first().trimmed().split(' ');
        if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) return false;
        req.method = parts[0];
        req.target = parts[1];
        const qsizetype q = req.target.indexOf('?');
        req.path = q < 0 ? req.target : req.target.left(q);
        req.rawQuery = q < 0 ? QByteArray() : req.target.mid(q + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (line.isEmpty()) continue;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) return false;
            req.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return true;
    }

    void process() {
        // Handles pipelined requests one after another. dispatch() sets Waiting, which ends the
        // loop until afterResponse() resets the state.
        while (!m_finished && m_state != State::Waiting) {
            if (m_state == State::Headers) {
                const qsizetype end = m_buffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (m_buffer.size() > 64 * 1024) failAndClose(431);
                    return;
                }
                m_current = HttpRequest();
                if (!parseHead(m_buffer.left(end), m_current)) {
                    failAndClose(400);
                    return;
                }
                m_buffer.remove(0, end + 4);
                // Sent as soon as the head is read, so a client that waits for it will then send
                // the body.
                if (m_current.header("Expect").toLower() == "100-continue")
                    m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                // Chunked encoding takes precedence, and Content-Length is then ignored.
                if (m_current.header("Transfer-Encoding").toLower().contains("chunked")) {
                    m_state = State::ChunkedBody;
                } else {
                    bool ok = true;
                    const QByteArray cl = m_current.header("Content-Length");
                    // A request without Content-Length has an empty body. A value that is not a
                    // number, or is negative, gets a 400.
                    m_bodyLength = cl.isEmpty() ? 0 : cl.toLongLong(&ok);
                    if (!ok || m_bodyLength < 0) {
                        failAndClose(400);
                        return;
                    }
                    if (m_bodyLength > m_server->m_maxBody) {
                        failAndClose(413);
                        return;
                    }
                    m_state = State::Body;
                }
            }
            if (m_state == State::Body) {
                if (m_buffer.size() < m_bodyLength) return;
                m_current.body = m_buffer.left(m_bodyLength);
                m_buffer.remove(0, m_bodyLength);
                dispatch();
            } else if (m_state == State::ChunkedBody) {
                if (!readChunks()) return;
                dispatch();
            }
        }
    }

    // Returns true once the whole chunked body is in m_current.body.
    bool readChunks() {
        for (;;) {
            const qsizetype lineEnd = m_buffer.indexOf("\r\n");
            if (lineEnd < 0) return false;
            QByteArray sizeText = m_buffer.left(lineEnd);
            const qsizetype semi = sizeText.indexOf(';');
            if (semi >= 0) sizeText.truncate(semi);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                failAndClose(400);
                return false;
            }
            if (size == 0) {
                // The last chunk: "0\r\n", optional trailers, then an empty line.
                const qsizetype end = m_buffer.indexOf("\r\n\r\n", lineEnd);
                if (end < 0) return false;
                m_buffer.remove(0, end + 4);
                return true;
            }
            // A chunk is taken only when its size line, its data and the two bytes after it have
            // all arrived.
            if (m_buffer.size() < lineEnd + 2 + size + 2) return false;
            m_current.body.append(m_buffer.mid(lineEnd + 2, size));
            // The size limit is checked on the total so far, because a chunked body announces no
            // length in advance.
            if (m_current.body.size() > m_server->m_maxBody) {
                failAndClose(413);
                return false;
            }
            m_buffer.remove(0, lineEnd + 2 + size + 2);
        }
    }

    void dispatch() {
        // While Waiting, readyRead is ignored, so later pipelined bytes stay in the socket until
        // afterResponse().
        m_state = State::Waiting;
        // The observer sees every request, including those that a fault answers or never answers.
        if (m_server->m_observer) m_server->m_observer(m_current);
        FaultAction fault = m_server->m_faults ? m_server->m_faults(m_current) : FaultAction{};
        using K = FaultAction::Kind;
        if (fault.kind == K::NeverAnswer) return;  // stays Waiting until the peer gives up
        if (fault.kind == K::Delay) {
            // The handler runs only when the delay ends, so it sees the backend's state at that
            // moment. The timer is tied to this object, so it is dropped when the connection is
            // deleted.
            QTimer::singleShot(fault.delayMs, this, [this] {
                if (!m_finished) writeResponse(m_server->m_handler(m_current));
            });
            return;
        }
        // A status fault never calls the handler, so the request has no effect beyond being
        // observed. The content type defaults to JSON.
        if (fault.kind == K::Status) {
            HttpResponse r;
            r.status = fault.status;
            r.body = fault.body;
            r.setHeader("Content-Type", fault.contentType.isEmpty() ? QByteArray("application/json; charset=utf-8")
                                                                    : fault.contentType);
            for (const auto& [name, value] : fault.headers) r.setHeader(name, value);
            if (fault.delayMs > 0) {
                QTimer::singleShot(fault.delayMs, this, [this, r]() mutable {
                    if (!m_finished) writeResponse(r);
                });
                return;
            }
            writeResponse(r);
            return;
        }
        HttpResponse response = m_server->m_handler(m_current);
        // The handler still runs, so its side effects happen, but its answer is replaced by
        // truncated JSON with a 200 status.
        if (fault.kind == K::MalformedBody) {
            response.status = 200;
            response.body = QByteArray("{\"broken\": [1, 2, \"unterminated");
            response.setHeader("Content-Type", "application/json; charset=utf-8");
            writeResponse(response);
        } else if (fault.kind == K::CutMidBody) {
            // For example, a 10-byte body is announced as 10 bytes but only 5 are sent before the
            // disconnect.
            writeResponse(response, response.body.size() / 2);
        } else if (fault.kind == K::SlowBody) {
            writeSlowly(response, fault.delayMs);
        } else {
            writeResponse(response);
        }
    }

    // The Content-Length comes from the caller, and any Content-Length header in the response is
    // dropped. It is left out for 204, 304 and 1xx. For HEAD the header keeps the full length
    // while the body is cleared. This call also sets m_closeAfter, which afterResponse() reads.
    QByteArray headBytes(HttpResponse& r, qint64 contentLength) {
        const bool head = m_current.method == "HEAD";
        const bool keepAlive = !r.closeConnection &&
                               m_current.header("Connection").toLower() != "close";
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
        for (const auto& h : r.headers) {
            if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0) continue;
            out += h.first + ": " + h.second + "\r\n";
        }
        if (r.status != 204 && r.status != 304 && !(r.status >= 100 && r.status < 200))
            out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
        out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += "\r\n";
        if (head) r.body.clear();
        m_closeAfter = !keepAlive;
        return out;
    }

    // Does nothing once the socket has been handed to the upgrade hook.
    void writeResponse(HttpResponse r, qint64 cutAt = -1) {
        if (!m_socket) return;
        const qint64 fullLength = r.body.size();
        QByteArray out = headBytes(r, fullLength);
        if (cutAt >= 0) {
            out += r.body.left(cutAt);
            m_socket->write(out);
            m_socket->flush();
            // Leave the connection half-written: the peer sees the body end early.
            m_socket->disconnectFromHost();
            return;
        }
        out += r.body;
        m_socket->write(out);
        afterResponse();
    }

    // For example, a spread of 1000 ms gives 100 pieces. A 250-byte body then goes out in steps of
    // 3 bytes every 10 ms, which takes about 84 ticks. A spread of 0 still gives 10 pieces at 1 ms
    // intervals.
    void writeSlowly(HttpResponse r, int spreadMs) {
        const QByteArray head = headBytes(r, r.body.size());
        m_socket->write(head);
        // About one piece every 10 ms (at least ten), so that a client sees a
        // steady trickle rather than a few bursts.
        const int pieces = std::max(10, spreadMs / 10);
        const qsizetype step = std::max<qsizetype>(1, (r.body.size() + pieces - 1) / pieces);
        // The body and offset are shared pointers so that each timer tick sees the progress of the
        // previous tick.
        auto body = std::make_shared<QByteArray>(r.body);
        auto offset = std::make_shared<qsizetype>(0);
        auto timer = new QTimer(this);
        timer->setInterval(std::max(1, spreadMs / pieces));
        connect(timer, &QTimer::timeout, this, [this, timer, body, offset, step] {
            if (m_finished || !m_socket) {
                timer->deleteLater();
                return;
            }
            m_socket->write(body->mid(*offset, step));
            *offset += step;
            // Also ends an empty body on the first tick, because the offset 1 is already past size
            // 0.
            if (*offset >= body->size()) {
                timer->deleteLater();
                afterResponse();
            }
        });
        timer->start();
    }

    // Bytes that came in while the connection was Waiting are already in the socket and raise no
    // new readyRead. So they are read here, deferred to the event loop, rather than re-entering
    // process() from inside the current write.
    void afterResponse() {
        if (m_closeAfter) {
            m_socket->disconnectFromHost();
            return;
        }
        m_state = State::Headers;
        m_current = HttpRequest();
        if (!m_buffer.isEmpty() || m_socket->bytesAvailable() > 0) {
            QTimer::singleShot(0, this, [this] {
                if (m_finished) return;
                m_buffer.append(m_socket->readAll());
                process();
            });
        }
    }

    // Sets Waiting so that nothing more is parsed, and marks the reply "Connection: close" so the
    // socket is disconnected once it is written.
    void failAndClose(int status) {
        HttpResponse r = HttpResponse::text(status, reasonPhrase(status));
        r.closeConnection = true;
        m_state = State::Waiting;
        writeResponse(r);
    }

    HttpServer* m_server;
    QTcpSocket* m_socket;
    QByteArray m_buffer;
    State m_state = State::Headers;
    HttpRequest m_current;
    qint64 m_bodyLength = 0;
    bool m_closeAfter = false;
    bool m_finished = false;
};

// The listener is a child of the server, so it is deleted with the server.
HttpServer::HttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() { close(); }

bool HttpServer::listen(const QHostAddress& address, quint16 port) { return m_server->listen(address, port); }

quint16 HttpServer::port() const { return m_server->serverPort(); }

// Iterates over a copy, because shutdown() calls finish(), which removes each connection from
// m_connections during the loop.
void HttpServer::close() {
    m_server->close();
    const auto connections = m_connections;
    for (QObject* c : connections) static_cast<HttpConnection*>(c)->shutdown();
    m_connections.clear();
}

void HttpServer::onNewConnection() {
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* c = new HttpConnection(this, socket);
        m_connections.insert(c);
    }
}

}  // namespace testbackend
