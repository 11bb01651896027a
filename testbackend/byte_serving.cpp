/*
 * Maps file suffixes to content types and answers a request with bytes that are held in memory or
 * read from a file. serveBytes first works out the total size, then sets the fixed headers and
 * reads a single-range "Range" header. It then builds a 200 answer with the whole body, a 206
 * answer with one slice, or a 416 answer with no body. When the bytes come from a file, only the
 * requested slice is read from disk.
 */
#include "testbackend/byte_serving.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

namespace testbackend {

// Only the part after the last dot counts, and case is ignored. "clip.MP4" gives video/mp4,
// "a.tar.gz" is judged by "gz", and any suffix not listed here gives application/octet-stream.
QByteArray mimeTypeForFile(const QString& name) {
    const QString s = QFileInfo(name).suffix().toLower();
    if (s == QLatin1String("mp4")) return "video/mp4";
    if (s == QLatin1String("m3u8")) return "application/vnd.apple.mpegurl";
    if (s == QLatin1String("ts")) return "video/mp2t";
    if (s == QLatin1String("png")) return "image/png";
    if (s == QLatin1String("jpg") || s == QLatin1String("jpeg")) return "image/jpeg";
    if (s == QLatin1String("ttf")) return "font/ttf";
    if (s == QLatin1String("otf")) return "font/otf";
    if (s == QLatin1String("woff2")) return "font/woff2";
    if (s == QLatin1String("woff")) return "font/woff";
    if (s == QLatin1String("js")) return "application/javascript";
    if (s == QLatin1String("html")) return "text/html; charset=utf-8";
    return "application/octet-stream";
}

// Formats with the C locale so that day and month names are English whatever the system locale is,
// and converts to UTC first so that the 'GMT' label is true.
static QByteArray httpDate(const QDateTime& t) {
    return QLocale::c().toString(t.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

HttpResponse serveBytes(const HttpRequest& req, const ServedBytes& what) {
    // The in-memory size is only a first guess. When a file path is given, the file's size
    // replaces it, and a file that cannot be opened turns the whole answer into a 404 before any
    // header is set.
    qint64 total = what.data.size();
    QFile file;
    if (!what.filePath.isEmpty()) {
        file.setFileName(what.filePath);
        if (!file.open(QIODevice::ReadOnly)) return HttpResponse::text(404, "Not found");
        total = file.size();
    }
    HttpResponse r;
    r.setHeader("Content-Type", what.contentType);
    r.setHeader("Accept-Ranges", "bytes");
    if (!what.cacheControl.isEmpty()) r.setHeader("Cache-Control", what.cacheControl);
    if (!what.etag.isEmpty()) r.setHeader("ETag", what.etag);
    if (what.lastModified.isValid()) r.setHeader("Last-Modified", httpDate(what.lastModified));

    // With no usable range the answer covers every byte, from 0 to total-1.
    qint64 first = 0, last = total - 1;
    const QByteArray range = req.header("Range").trimmed();
    bool partial = false;
    // Only the form "bytes=" with no comma is read, so a request for several ranges gets the whole
    // body. For example, "bytes=200-" on 1000 bytes gives first 200 and last 999, and
    // "bytes=200-5000" clamps last to 999.
    if (range.startsWith("bytes=") && !range.contains(',')) {
        const QByteArray rangeText = range.mid(6).trimmed();
        const qsizetype dash = rangeText.indexOf('-');
        bool okA = false, okB = false;
        const QByteArray a = rangeText.left(dash).trimmed(), b = rangeText.mid(dash + 1).trimmed();
        const qint64 va = a.toLongLong(&okA), vb = b.toLongLong(&okB);
        bool valid = dash >= 0;
        // A suffix range: with 1000 bytes, "bytes=-500" gives first 500 and last 999. If N is
        // larger than the total, the slice starts at 0.
        if (valid && a.isEmpty() && okB) {  // the last N bytes
            first = std::max<qint64>(0, total - vb);
            valid = vb > 0;
        } else if (valid && okA) {
            first = va;
            if (okB) last = std::min(vb, total - 1);
            valid = !okB || vb >= va;
        } else {
            valid = false;
        }
        if (valid && first >= total) {
            r.status = 416;
            r.setHeader("Content-Range", "bytes */" + QByteArray::number(total));
            return r;
        }
        partial = valid;
    }
    // Worked example: first 500 and last 999 give a length of 500, sent as "bytes 500-999/1000".
    const qint64 length = std::max<qint64>(0, last - first + 1);
    if (partial) {
        r.status = 206;
        r.setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(total));
    }
    if (req.method == "HEAD") {
        // Content-Length must still tell the size; the server strips the body.
        if (!what.filePath.isEmpty()) r.body = QByteArray(length, '\0');
        else r.body = what.data.mid(first, length);
        return r;
    }
    if (!what.filePath.isEmpty()) {
        // Seeks so that only the requested slice is read, which keeps seeking in a large video
        // cheap.
        file.seek(first);
        r.body = file.read(length);
    } else {
        r.body = what.data.mid(first, length);
    }
    return r;
}

}  // namespace testbackend
