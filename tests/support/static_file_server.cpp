#include "tests/support/static_file_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

namespace testsupport {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    default: return "Status";
    }
}

QByteArray contentTypeFor(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("mp4")) return "video/mp4";
    if (suffix == QLatin1String("m3u8")) return "application/vnd.apple.mpegurl";
    if (suffix == QLatin1String("ts")) return "video/mp2t";
    if (suffix == QLatin1String("html")) return "text/html; charset=utf-8";
    if (suffix == QLatin1String("js")) return "text/javascript";
    if (suffix == QLatin1String("txt")) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

struct ByteRange {
    qint64 first;
    qint64 last;
};

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a size; none when the
// header is absent or not one range; first > last when unsatisfiable.
std::optional<ByteRange> parseRange(const QByteArray& header, qint64 size) {
    if (!header.startsWith("bytes=") || header.contains(',')) return std::nullopt;
    const QByteArray rangeText = header.mid(6).trimmed();
    const int dash = rangeText.indexOf('-');
    if (dash < 0) return std::nullopt;
    const QByteArray a = rangeText.left(dash);
    const QByteArray b = rangeText.mid(dash + 1);
    bool ok = true;
    if (a.isEmpty()) {
        const qint64 n = b.toLongLong(&ok);
        if (!ok || n <= 0) return ByteRange{1, 0};
        return ByteRange{std::max<qint64>(0, size - n), size - 1};
    }
    const qint64 first = a.toLongLong(&ok);
    if (!ok) return std::nullopt;
    qint64 last = size - 1;
    if (!b.isEmpty()) {
        last = std::min(b.toLongLong(&ok), size - 1);
        if (!ok) return std::nullopt;
    }
    return ByteRange{first, last};
}

}  // namespace

StaticFileServer::StaticFileServer(QString rootDir, QObject* parent)
    : QObject(parent), m_root(std::move(rootDir)), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &StaticFileServer::onNewConnection);
}

StaticFileServer::~StaticFileServer() = default;

bool StaticFileServer::start() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 StaticFileServer::port() const { return m_server->serverPort(); }

QUrl StaticFileServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void StaticFileServer::addRoute(const QString& path, QByteArray body, QByteArray contentType,
                                int status) {
    m_routes.insert(path, Route{status, std::move(contentType), std::move(body), {}});
}

void StaticFileServer::addRedirect(const QString& path, QByteArray location, int status) {
    m_routes.insert(path, Route{status, {}, {}, std::move(location)});
}

void StaticFileServer::addStall(const QString& path) {
    Route route;
    route.stall = true;
    m_routes.insert(path, route);
}

void StaticFileServer::onNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void StaticFileServer::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Requests without bodies only (GET, HEAD), possibly several in a row.
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() < 2) {
            send(socket, request, 400, {}, "bad request\n");
            socket->disconnectFromHost();
            return;
        }
        request.method = requestLine[0];
        const QUrl target(QString::fromLatin1(requestLine[1]));
        request.path = target.path(QUrl::FullyDecoded);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
        }
        m_requested << request.path;
        emit requested(request.path);
        answer(socket, request);
        if (socket->state() != QAbstractSocket::ConnectedState) return;
    }
}

void StaticFileServer::answer(QTcpSocket* socket, const Request& request) {
    if (auto it = m_routes.constFind(request.path); it != m_routes.constEnd()) {
        if (it->stall) return;
        if (!it->location.isEmpty()) {
            send(socket, request, it->status, {{"Location", it->location}}, {});
        } else {
            send(socket, request, it->status, {{"Content-Type", it->contentType}}, it->body);
        }
        return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        send(socket, request, 405, {{"Content-Type", "text/plain"}}, "method not allowed\n");
        return;
    }
    if (m_root.isEmpty()) {
        send(socket, request, 404, {{"Content-Type", "text/plain"}}, "not found\n");
        return;
    }
    // Never outside the folder: the cleaned path must stay under it.
    const QString root = QDir(m_root).absolutePath();
    const QString file = QDir::cleanPath(root + QLatin1Char('/') + request.path);
    if (!file.startsWith(root + QLatin1Char('/')) || !QFileInfo(file).isFile()) {
        send(socket, request, 404, {{"Content-Type", "text/plain"}}, "not found\n");
        return;
    }
    answerFile(socket, request, file);
}

void StaticFileServer::answerFile(QTcpSocket* socket, const Request& request, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        send(socket, request, 404, {{"Content-Type", "text/plain"}}, "not found\n");
        return;
    }
    const qint64 size = file.size();
    const QByteArray type = contentTypeFor(path);
    const auto range = parseRange(request.headers.value("range"), size);
    if (!range) {
        send(socket, request, 200, {{"Content-Type", type}, {"Accept-Ranges", "bytes"}},
             file.readAll());
        return;
    }
    if (range->first > range->last || range->first >= size) {
        send(socket, request, 416, {{"Content-Range", "bytes */" + QByteArray::number(size)}}, {});
        return;
    }
    file.seek(range->first);
    const QByteArray body = file.read(range->last - range->first + 1);
    send(socket, request, 206,
         {{"Content-Type", type},
          {"Accept-Ranges", "bytes"},
          {"Content-Range", "bytes " + QByteArray::number(range->first) + '-' +
                                QByteArray::number(range->last) + '/' + QByteArray::number(size)}},
         body);
}

void StaticFileServer::send(QTcpSocket* socket, const Request& request, int status,
                            QList<std::pair<QByteArray, QByteArray>> headers,
                            const QByteArray& body) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    headers.append(std::pair<QByteArray, QByteArray>("Content-Length", QByteArray::number(body.size())));
    headers.append(std::pair<QByteArray, QByteArray>("Access-Control-Allow-Origin", "*"));
    headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
    const bool close = request.headers.value("connection").toLower() == "close";
    headers.append(std::pair<QByteArray, QByteArray>("Connection", close ? "close" : "keep-alive"));
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (request.method != "HEAD") out += body;
    socket->write(out);
    if (close) socket->disconnectFromHost();
}

}  // namespace testsupport
