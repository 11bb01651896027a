#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "testbackend/http_server.h"

namespace testbackend {

// An answer with a whole body or, for "Range: bytes=...", a 206 with one
// slice of it (416 when the range is outside). Files are read only for the
// slice that is asked for, so a player can seek in a video.
struct ServedBytes {
    QByteArray data;     // used when filePath is empty
    QString filePath;
    QByteArray contentType = "application/octet-stream";
    QByteArray cacheControl;
    QByteArray etag;
    QDateTime lastModified;
};
HttpResponse serveBytes(const HttpRequest& req, const ServedBytes& what);

QByteArray mimeTypeForFile(const QString& name);

}  // namespace testbackend
