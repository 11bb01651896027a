/*
 * Uploads bytes as one object of a bucket through the client's transport, and builds an object's
 * public address, both on the client's storage base URL. Paths are encoded segment by segment
 * before they reach a URL. An empty bucket or a refused path fails before any request is sent.
 * Transport failures become Timeout or Network errors, and any other non-success answer becomes a
 * StorageError read from the JSON body.
 */
#include "backend/storage.h"

#include "backend/client.h"
#include "backend/error.h"
#include "backend/logging.h"
#include "backend/url_encoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace backend {

namespace {

// Example: HTTP 400 with body {"statusCode":"409","error":"Duplicate"} gives status 409, and both
// code and message become "Duplicate", since "code" and "message" are absent.
StorageError storageErrorOf(const HttpResponse& response) {
    const QJsonObject o = QJsonDocument::fromJson(response.body).object();
    // The HTTP status is 400 for most failures; the body's statusCode (text
    // or number) is the real one.
    int status = response.status;
    // Only a positive value replaces the HTTP status; "0", "abc" or a missing key keep it.
    const QJsonValue logical = o.value(QLatin1String("statusCode"));
    if (logical.isString() && logical.toString().toInt() > 0)
        status = logical.toString().toInt();
    else if (logical.isDouble() && logical.toInt() > 0)
        status = logical.toInt();
    QString code = o.value(QLatin1String("code")).toString();
    if (code.isEmpty())
        code = o.value(QLatin1String("error")).toString();
    QString message = o.value(QLatin1String("message")).toString();
    if (message.isEmpty())
        message = o.value(QLatin1String("error")).toString();
    // Last resorts: the first 300 characters of the raw body, then a sentence carrying the HTTP
    // status.
    if (message.isEmpty())
        message = QString::fromUtf8(response.body).trimmed().left(300);
    if (message.isEmpty())
        message = QStringLiteral("The storage service answered with status %1").arg(response.status);
    return StorageError(Error::Kind::Http, message, status, code);
}

}  // namespace

QCoro::Task<UploadResult> Storage::upload(QString bucket, QString path, QByteArray bytes, UploadOptions options) {
    const QString objectPath = encodeObjectPath(path);
    // encodeObjectPath returns empty for a path of only slashes or one holding a "." or ".."
    // segment, so such paths are refused here.
    if (bucket.isEmpty() || objectPath.isEmpty())
        throw StorageError(Error::Kind::Refused, QStringLiteral("Invalid object path"));
    HttpRequest req;
    req.method = "POST";
    QUrl url = _client.storageUrl();
    // The pieces are already percent-encoded, and StrictMode takes them as encoded text, so an
    // escaped '/' inside a segment stays escaped.
    url.setPath(url.path() + QStringLiteral("/object/") + encodePathSegment(bucket) + QLatin1Char('/') + objectPath,
                QUrl::StrictMode);
    req.url = url;
    req.headers = _client.requestHeaders();
    req.setHeader("Content-Type", options.contentType.toUtf8());
    bool numeric = false;
    // Example: "3600" parses as a number and is sent as "max-age=3600"; "no-cache" is sent
    // unchanged.
    options.cacheControl.toInt(&numeric);
    req.setHeader("Cache-Control", numeric ? "max-age=" + options.cacheControl.toUtf8() : options.cacheControl.toUtf8());
    req.setHeader("x-upsert", options.upsert ? "true" : "false");
    req.body = std::move(bytes);
    // The test is on the optional being set, so any explicit timeout wins over the client's
    // default.
    req.timeout = options.timeout ? options.timeout : _client.requestTimeout();

    const HttpResponse response = co_await _client.transport().send(std::move(req));
    if (response.transportFailed)
        throw StorageError(response.timedOut ? Error::Kind::Timeout : Error::Kind::Network,
                           QStringLiteral("Network error: ") + response.transportError);
    if (!response.isSuccess())
        throw storageErrorOf(response);
    const QJsonObject o = QJsonDocument::fromJson(response.body).object();
    UploadResult result;
    // The path is decoded back from the encoded form, so an input of "a//b/" is reported as "a/b".
    result.path = QUrl::fromPercentEncoding(objectPath.toLatin1());
    // A body without Key or Id leaves these empty.
    result.key = o.value(QLatin1String("Key")).toString();
    result.id = o.value(QLatin1String("Id")).toString();
    co_return result;
}

QUrl Storage::publicUrl(const QString& bucket, const QString& path) const {
    QUrl url = _client.storageUrl();
    url.setPath(url.path() + QStringLiteral("/object/public/") + encodePathSegment(bucket) + QLatin1Char('/') +
                    encodeObjectPath(path),
                QUrl::StrictMode);
    return url;
}

}  // namespace backend
