#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <optional>

class QThread;

namespace testsupport {

// An HTTP/1.1 server on 127.0.0.1 that streams files from disk in pieces
// (never whole in memory) from a thread of its own, one request per
// connection. Each path is served with one framing: a Content-Length, no
// length at all (the body ends when the connection closes), or chunked.
// Unknown paths answer 404.
class StreamingFileServer {
public:
    enum class Framing { ContentLength, CloseDelimited, Chunked };

    StreamingFileServer();
    ~StreamingFileServer();
    StreamingFileServer(const StreamingFileServer&) = delete;
    StreamingFileServer& operator=(const StreamingFileServer&) = delete;

    void addFile(const QString& path, const QString& filePath, Framing framing);
    bool start();
    QUrl url(const QString& path) const;  // path with a leading '/'
    int requestCount(const QString& path) const;

    struct Route {
        QString filePath;
        Framing framing = Framing::ContentLength;
    };
    std::optional<Route> route(const QString& path);

private:
    class Worker;
    mutable QMutex _mutex;
    QHash<QString, Route> _routes;
    QHash<QString, int> _requests;
    QThread* _thread = nullptr;
    Worker* _worker = nullptr;
    quint16 _port = 0;
};

}  // namespace testsupport
