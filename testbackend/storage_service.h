#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "testbackend/http_server.h"
#include "testbackend/project_db.h"

namespace testbackend {

// A project's storage (/storage/v1): object upload with x-upsert into its
// buckets, public and authenticated reads with byte ranges, deletes. Objects
// live in the project's database, or point at a file (the tutorial video).
class StorageService {
public:
    struct Bucket {
        QString name;
        bool isPublic = true;
        qint64 sizeLimit = 5 * 1024 * 1024;
        QStringList mimePrefixes;  // empty: any type
        bool ownerFolder = false;  // the first path segment must be the uploader's user id
    };

    StorageService(ProjectDb& db, QByteArray secret, QList<Bucket> buckets);

    HttpResponse handle(const HttpRequest& req, const QString& subPath);

    bool putFileObject(const QString& bucket, const QString& path, const QString& filePath, const QByteArray& mime);
    QByteArray objectData(const QString& bucket, const QString& path);
    void clear();

private:
    HttpResponse upload(const HttpRequest& req, const QString& bucket, const QString& path, bool update);
    HttpResponse read(const HttpRequest& req, const QString& bucket, const QString& path, bool needsAuth);
    HttpResponse remove(const HttpRequest& req, const QString& bucket, const QString& path);
    const Bucket* bucket(const QString& name) const;

    ProjectDb& m_db;
    QByteArray m_secret;
    QList<Bucket> m_buckets;
};

}  // namespace testbackend
