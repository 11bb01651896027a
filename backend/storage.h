#pragma once

// File storage of the project: uploads of bytes to a bucket path and the
// public address of an object.
//
//   auto result = co_await client.storage().upload("avatars", userId + "/" + name, bytes,
//                                                  {.contentType = "image/png"});
//   QUrl address = client.storage().publicUrl("avatars", result.path);

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace backend {

class Client;

struct UploadOptions {
    QString contentType = QStringLiteral("application/octet-stream");
    // Seconds the object may be cached (sent as max-age).
    QString cacheControl = QStringLiteral("3600");
    // Overwrite an object of the same path; otherwise that is a failure.
    bool upsert = false;
    std::optional<std::chrono::milliseconds> timeout;
};

struct UploadResult {
    QString path;  // the object's path inside the bucket
    QString key;   // "<bucket>/<path>" as the service reports it
    QString id;    // the service's object id, when it gives one
};

class Storage {
public:
    explicit Storage(Client& client) : _client(client) {}

    // Throws StorageError with the service's message, code and logical
    // status (the body's statusCode) on failure.
    QCoro::Task<UploadResult> upload(QString bucket, QString path, QByteArray bytes, UploadOptions options = {});

    // The address of an object of a public bucket (no request is made).
    QUrl publicUrl(const QString& bucket, const QString& path) const;

private:
    Client& _client;
};

}  // namespace backend
