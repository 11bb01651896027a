#include "tests/core_downloads/streaming_file_server.h"

#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <memory>

namespace testsupport {

namespace {
// Size of each read from the file; with chunked framing each piece becomes one chunk.
constexpr qint64 kPieceBytes = 256 * 1024;
// The check runs before each write, so the queue can briefly hold this much plus one piece.
constexpr qint64 kQueuedBytes = 1024 * 1024;  // keep at most this much waiting in the socket
}  // namespace

// Lives on the server thread; the listening server and every accepted socket are its children, so
// deleting it closes them all.
class StreamingFileServer::Worker : public QObject {
public:
    explicit Worker(StreamingFileServer* owner) : _owner(owner) {}

    // Runs on the worker's thread, called from start(). Port 0 lets the system pick a free port. A
    // failed listen returns 0, which start() turns into false.
    quint16 listen() {
        _server = new QTcpServer(this);
        // One newConnection signal can stand for several waiting sockets, so the queue is drained
        // in a loop.
        connect(_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server->nextPendingConnection()) accept(socket);
        });
        return _server->listen(QHostAddress::LocalHost, 0) ? _server->serverPort() : 0;
    }

private:
    // One response's state. The readyRead and bytesWritten lambdas each hold the shared_ptr, so it
    // lives as long as those connections do. done marks a response as finished so that later reads
    // and writes do nothing.
    struct Connection {
        QByteArray request;
        std::unique_ptr<QFile> file;
        Framing framing = Framing::ContentLength;
        bool done = false;
    };

    // Reparenting makes the destructor's delete of the worker also delete any socket still open; a
    // socket that disconnects first deletes itself later.
    void accept(QTcpSocket* socket) {
        socket->setParent(this);
        auto connection = std::make_shared<Connection>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, connection] { onRequest(socket, *connection); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, connection] { pump(socket, *connection); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // Buffers bytes until the header block ends; only the request line is parsed, and the headers
    // are ignored. For "GET /v.mp4?x=1 HTTP/1.1", words[1] is "/v.mp4?x=1" and the path becomes
    // "/v.mp4". A line with no target yields an empty path, which is looked up (and counted) like
    // any other.
    void onRequest(QTcpSocket* socket, Connection& c) {
        // Once a response has started or ended, further input is read and dropped so it cannot
        // pile up in the socket.
        if (c.file || c.done) {
            socket->readAll();
            return;
        }
        c.request += socket->readAll();
        const qsizetype end = c.request.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> words = c.request.left(c.request.indexOf("\r\n")).split(' ');
        const QString path = QString::fromLatin1(words.value(1)).section(QLatin1Char('?'), 0, 0);
        // route() also counts the request, so unknown paths appear in requestCount too.
        const auto route = _owner->route(path);
        auto file = route ? std::make_unique<QFile>(route->filePath) : nullptr;
        if (!file || !file->open(QIODevice::ReadOnly)) {
            // Content-Length 10 matches the ten bytes of "not found\n".
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n"
                          "Connection: close\r\n\r\nnot found\n");
            c.done = true;
            socket->disconnectFromHost();
            return;
        }
        // CloseDelimited adds neither length nor chunked header: the client learns the end only
        // when the connection closes.
        c.framing = route->framing;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nConnection: close\r\n";
        if (c.framing == Framing::ContentLength) head += "Content-Length: " + QByteArray::number(file->size()) + "\r\n";
        if (c.framing == Framing::Chunked) head += "Transfer-Encoding: chunked\r\n";
        socket->write(head + "\r\n");
        c.file = std::move(file);
        // The first pump fills the queue; later pumps come from bytesWritten as the queue drains.
        pump(socket, c);
    }

    // Keeps the socket's queue topped up to kQueuedBytes. At end of file it writes the zero-size
    // chunk that ends a chunked body, then closes; disconnectFromHost waits for pending data, so
    // queued pieces still go out first.
    void pump(QTcpSocket* socket, Connection& c) {
        if (!c.file || c.done) return;
        while (socket->bytesToWrite() < kQueuedBytes) {
            const QByteArray piece = c.file->read(kPieceBytes);
            if (piece.isEmpty()) {
                if (c.framing == Framing::Chunked) socket->write("0\r\n\r\n");
                c.done = true;
                c.file.reset();
                socket->disconnectFromHost();
                return;
            }
            if (c.framing == Framing::Chunked) {
                // The chunk size is hexadecimal: a full 262144-byte piece is announced as "40000".
                socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
            } else {
                socket->write(piece);
            }
        }
    }

    // Not owned; used for route lookups from the worker's thread.
    StreamingFileServer* _owner;
    QTcpServer* _server = nullptr;
};

StreamingFileServer::StreamingFileServer() = default;

// Only a started server has a thread. The worker must be deleted by the thread's event loop before
// quit(); after quit the queued delete would never run. Blocking also keeps _worker from being
// touched after it is gone.
StreamingFileServer::~StreamingFileServer() {
    if (!_thread) return;
    QMetaObject::invokeMethod(_worker, [this] { delete _worker; }, Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
    delete _thread;
}

// May run before or after start(), because the worker reads routes under the same mutex. Adding a
// path again replaces its route.
void StreamingFileServer::addFile(const QString& path, const QString& filePath, Framing framing) {
    QMutexLocker lock(&_mutex);
    _routes.insert(path, Route{filePath, framing});
}

// Called from the worker thread. Every lookup counts, whether or not the path is known.
std::optional<StreamingFileServer::Route> StreamingFileServer::route(const QString& path) {
    QMutexLocker lock(&_mutex);
    _requests[path] += 1;
    const auto it = _routes.constFind(path);
    if (it == _routes.constEnd()) return std::nullopt;
    return *it;
}

// Paths never asked for give 0.
int StreamingFileServer::requestCount(const QString& path) const {
    QMutexLocker lock(&_mutex);
    return _requests.value(path);
}

// The blocking call means _port is set before this returns; 0 means listen failed.
bool StreamingFileServer::start() {
    _thread = new QThread;
    _worker = new Worker(this);
    _worker->moveToThread(_thread);
    _thread->start();
    QMetaObject::invokeMethod(_worker, [this] { _port = _worker->listen(); }, Qt::BlockingQueuedConnection);
    return _port != 0;
}

// The path is appended as given, so it needs its leading '/'; before a successful start the port
// is 0.
QUrl StreamingFileServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path));
}

}  // namespace testsupport
