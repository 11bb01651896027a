/*
 * Serves object uploads, downloads and deletes under /storage/v1/object from one storage_objects
 * table in a project's SQLite database. handle splits and decodes the path and picks a mode and
 * method. It then calls upload, read or remove, and those check the bearer token through callerOf
 * when the route requires it. A row holds its bytes in a data blob, or else points at a file
 * through file_path; putFileObject writes the second kind. Downloads of either kind go through
 * serveBytes, and clear removes only the blob-backed rows.
 */
#include "testbackend/storage_service.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include "testbackend/byte_serving.h"
#include "testbackend/jwt.h"
#include "testbackend/schema.h"

namespace testbackend {

namespace {

// Storage answers HTTP 400 for most errors and puts the real status in the body.
HttpResponse storageError(int httpStatus, const QString& statusCode, const QString& code, const QString& error, const QString& message) {
    // Builds the body with statusCode as a string next to code, error and message; httpStatus sets
    // the real HTTP status separately, e.g. 400 on the wire with "404" in the body.
    return HttpResponse::json(httpStatus, QJsonDocument(QJsonObject{{QStringLiteral("statusCode"), statusCode},
                                                                    {QStringLiteral("code"), code},
                                                                    {QStringLiteral("error"), error},
                                                                    {QStringLiteral("message"), message}})
                                              .toJson(QJsonDocument::Compact));
}

// A missing object answers HTTP 400 with "404" and NoSuchKey in the body. remove also uses it for
// objects the caller may not delete.
HttpResponse notFound() { return storageError(400, QStringLiteral("404"), QStringLiteral("NoSuchKey"), QStringLiteral("not_found"), QStringLiteral("Object not found")); }

// One multipart section: its form field name, optional filename and Content-Type, and its raw body
// bytes.
struct Part {
    QByteArray name, filename, contentType, data;
};

// Walks a multipart/form-data body section by section. Each section starts after "--boundary" and
// a CRLF, has headers up to a blank line, and ends before the CRLF that precedes the next
// delimiter. A missing header end or missing next delimiter stops the walk, and the sections
// parsed so far are returned.
QList<Part> parseMultipart(const QByteArray& body, const QByteArray& boundary) {
    QList<Part> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // "--boundary--" is the closing delimiter, so no more sections follow.
        if (body.mid(pos, 2) == "--") break;
        pos += 2;  // CRLF
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0) break;
        Part p;
        // Header lines are split on LF only; trimmed() then removes the leftover CR.
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-disposition:")) {
                for (const QByteArray& attr : l.split(';')) {
                    const QByteArray a = attr.trimmed();
                    // Quotes are stripped from the value, so name="file" gives file. "filename="
                    // does not start with "name=", so the two attributes do not mix.
                    if (a.startsWith("name=")) p.name = a.mid(5).replace('"', "");
                    if (a.startsWith("filename=")) p.filename = a.mid(9).replace('"', "");
                }
            } else if (l.toLower().startsWith("content-type:")) {
                p.contentType = l.mid(13).trimmed();
            }
        }
        // The search starts after the blank line, and the data ends just before the CRLF in front
        // of the next delimiter.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0) break;
        p.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(p);
        // Skips the CRLF so pos points at the next delimiter again, as the top of the loop
        // expects.
        pos = next + 2;
    }
    return parts;
}

}  // namespace

// Creates the object table if it is not there, keyed by (bucket, name), so each bucket holds one
// object per path.
StorageService::StorageService(ProjectDb& db, QByteArray secret, QList<Bucket> buckets)
    : m_db(db), m_secret(std::move(secret)), m_buckets(std::move(buckets)) {
    m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"storage_objects\" (\"bucket\" TEXT NOT NULL, \"name\" TEXT NOT NULL, "
                             "\"id\" TEXT NOT NULL, \"owner\" TEXT, \"mimetype\" TEXT, \"cache_control\" TEXT, \"data\" BLOB, "
                             "\"file_path\" TEXT, \"updated_at\" INTEGER, PRIMARY KEY (\"bucket\", \"name\"))"));
}

// Linear scan by exact name; returns a pointer into m_buckets, or nullptr for an unknown bucket.
const StorageService::Bucket* StorageService::bucket(const QString& name) const {
    for (const Bucket& b : m_buckets)
        if (b.name == name) return &b;
    return nullptr;
}

// Deletes only uploaded, blob-backed objects; rows added by putFileObject carry a file_path and
// are kept.
void StorageService::clear() { m_db.exec(QStringLiteral("DELETE FROM \"storage_objects\" WHERE \"file_path\" IS NULL")); }

// Registers a file on disk as an object. INSERT OR REPLACE overwrites any object at that path with
// a new id, no owner and a one-hour cache. Returns whether the statement succeeded.
bool StorageService::putFileObject(const QString& bucketName, const QString& path, const QString& filePath, const QByteArray& mime) {
    return m_db.exec(QStringLiteral("INSERT OR REPLACE INTO \"storage_objects\" (\"bucket\",\"name\",\"id\",\"mimetype\",\"cache_control\",\"file_path\",\"updated_at\") "
                                    "VALUES (?,?,?,?,?,?,?)"),
                     {bucketName, path, QUuid::createUuid().toString(QUuid::WithoutBraces), QString::fromLatin1(mime),
                      QStringLiteral("max-age=3600"), filePath, values::nowMicros()}).ok;
}

// Returns the stored blob; a missing object, a failed query or a file-backed row gives an empty
// array.
QByteArray StorageService::objectData(const QString& bucketName, const QString& path) {
    const auto r = m_db.exec(QStringLiteral("SELECT \"data\" FROM \"storage_objects\" WHERE \"bucket\" = ? AND \"name\" = ?"), {bucketName, path});
    return r.ok && !r.rows.isEmpty() ? r.rows[0][0].toByteArray() : QByteArray();
}

// Routes object/[public|authenticated|info/]<bucket>/<path>. For example,
// "object/public/avatars/u1/a%20b.png" gives mode "public", bucket "avatars" and path "u1/a
// b.png".
HttpResponse StorageService::handle(const HttpRequest& req, const QString& subPath) {
    // subPath is raw (still percent-encoded) after /storage/v1/.
    QStringList segs = subPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segs.size() < 2 || segs[0] != QLatin1String("object"))
        return storageError(404, QStringLiteral("404"), QStringLiteral("NotFound"), QStringLiteral("Not Found"), QStringLiteral("Route not found"));
    segs.removeFirst();
    QString mode;
    // An optional mode word is taken off before the bucket; with no mode word the HTTP method
    // picks the action below.
    if (segs[0] == QLatin1String("public") || segs[0] == QLatin1String("authenticated") || segs[0] == QLatin1String("info")) mode = segs.takeFirst();
    if (segs.size() < 2) return storageError(400, QStringLiteral("400"), QStringLiteral("InvalidRequest"), QStringLiteral("InvalidRequest"), QStringLiteral("Invalid path"));
    // After the mode, at least a bucket and one path segment must remain; the bucket name is
    // percent-decoded alone.
    const QString bucketName = QUrl::fromPercentEncoding(segs.takeFirst().toUtf8());
    QStringList decoded;
    for (const QString& s : segs) {
        const QString d = QUrl::fromPercentEncoding(s.toUtf8());
        // Each segment is decoded on its own, so ".", ".." or an encoded "%2F" inside a segment is
        // rejected instead of changing the path shape.
        if (d == QLatin1String("..") || d == QLatin1String(".") || d.contains(QLatin1Char('/')))
            return storageError(400, QStringLiteral("400"), QStringLiteral("InvalidKey"), QStringLiteral("Invalid Input"), QStringLiteral("Invalid key: %1").arg(subPath));
        decoded << d;
    }
    const QString path = decoded.join(QLatin1Char('/'));
    // The bucket check runs before any mode or token check, so an unknown bucket is reported even
    // to callers without a token.
    if (!bucket(bucketName)) return storageError(400, QStringLiteral("404"), QStringLiteral("NoSuchBucket"), QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));
    if (mode == QLatin1String("public")) {
        if (req.method != "GET" && req.method != "HEAD") return storageError(405, QStringLiteral("405"), QStringLiteral("MethodNotAllowed"), QStringLiteral("Method Not Allowed"), QStringLiteral("Method not allowed"));
        // A private bucket behind the public route answers as if the object did not exist.
        if (!bucket(bucketName)->isPublic) return notFound();
        return read(req, bucketName, path, false);
    }
    // A plain GET or HEAD with no mode needs a valid token, just like the authenticated route.
    if (mode == QLatin1String("authenticated") || (mode.isEmpty() && (req.method == "GET" || req.method == "HEAD")))
        return read(req, bucketName, path, true);
    if (mode.isEmpty() && req.method == "POST") return upload(req, bucketName, path, false);
    if (mode.isEmpty() && req.method == "PUT") return upload(req, bucketName, path, true);
    if (mode.isEmpty() && req.method == "DELETE") return remove(req, bucketName, path);
    // Reached by any mode that none of the branches above handles and by any unlisted method, e.g.
    // PATCH.
    return storageError(405, QStringLiteral("405"), QStringLiteral("MethodNotAllowed"), QStringLiteral("Method Not Allowed"), QStringLiteral("Method not allowed"));
}

// Checks the bearer token and fills *role and *uid from its role and sub claims. It returns
// nullopt when the caller is accepted and an error response otherwise.
static std::optional<HttpResponse> callerOf(const HttpRequest& req, const QByteArray& secret, QString* role, QString* uid) {
    const QByteArray auth = req.header("Authorization");
    // The scheme word is matched case-insensitively and must be followed by at least one more
    // byte.
    if (auth.size() <= 7 || auth.left(7).toLower() != "bearer ")
        return storageError(400, QStringLiteral("403"), QStringLiteral("AccessDenied"), QStringLiteral("Unauthorized"), QStringLiteral("headers must have required property 'authorization'"));
    // jwt::verify gets the current time in seconds, so an expired token gets its own message
    // instead of the signature one.
    const jwt::Verified v = jwt::verify(auth.mid(7).trimmed(), secret, QDateTime::currentSecsSinceEpoch());
    if (!v.ok())
        return storageError(400, QStringLiteral("403"), QStringLiteral("AccessDenied"), QStringLiteral("Unauthorized"),
                            v.status == jwt::Status::Expired ? QStringLiteral("\"exp\" claim timestamp check failed") : QStringLiteral("invalid signature"));
    *role = v.claims.value(QStringLiteral("role")).toString();
    *uid = v.claims.value(QStringLiteral("sub")).toString();
    // A valid token whose role is not one of these three is refused with a real HTTP 403.
    if (*role != QLatin1String("anon") && *role != QLatin1String("authenticated") && *role != QLatin1String("service_role"))
        return storageError(403, QStringLiteral("403"), QStringLiteral("AccessDenied"), QStringLiteral("Unauthorized"), QStringLiteral("Access denied: Invalid role"));
    return std::nullopt;
}

// Stores an object from a raw or multipart body. POST creates and PUT (update true) replaces, and
// x-upsert: true lets POST overwrite. Checks run in this order: token, content, size, MIME type,
// folder policy, existence, ownership.
HttpResponse StorageService::upload(const HttpRequest& req, const QString& bucketName, const QString& path, bool update) {
    QString role, uid;
    if (auto refused = callerOf(req, m_secret, &role, &uid)) return *refused;
    // handle has already checked that the bucket exists, so this dereference has a target.
    const Bucket& b = *bucket(bucketName);
    QByteArray data = req.body;
    QByteArray mime = req.header("Content-Type");
    QByteArray cacheControl = req.header("Cache-Control");
    if (mime.toLower().startsWith("multipart/form-data")) {
        const qsizetype at = mime.indexOf("boundary=");
        // The boundary runs from after "boundary=" up to the next ';', with quotes removed;
        // without one the parse finds no sections.
        const QByteArray boundary = at < 0 ? QByteArray() : mime.mid(at + 9).split(';').first().replace('"', "");
        QByteArray fieldType;
        mime.clear();
        data.clear();
        for (const Part& p : parseMultipart(req.body, boundary)) {
            // Named form fields set cache control and MIME type, and metadata is ignored. Any
            // other section is taken as the file, and if there are several, the last one wins.
            if (p.name == "cacheControl") cacheControl = "max-age=" + p.data.trimmed();
            else if (p.name == "contentType") fieldType = p.data.trimmed();
            else if (p.name == "metadata") continue;
            else {
                data = p.data;
                mime = p.contentType;
            }
        }
        if (!fieldType.isEmpty()) mime = fieldType;
    } else if (!cacheControl.isEmpty() && !cacheControl.contains('=')) {
        cacheControl = "max-age=" + cacheControl;
    }
    if (mime.isEmpty()) mime = "application/octet-stream";
    if (cacheControl.isEmpty()) cacheControl = "no-cache";
    if (data.isEmpty()) return storageError(400, QStringLiteral("400"), QStringLiteral("InvalidRequest"), QStringLiteral("InvalidRequest"), QStringLiteral("No content provided"));
    if (data.size() > b.sizeLimit)
        return storageError(400, QStringLiteral("413"), QStringLiteral("EntityTooLarge"), QStringLiteral("Payload too large"), QStringLiteral("The object exceeded the maximum allowed size"));
    // Parameters are dropped before matching, so "Image/PNG; q=1" is compared as "image/png".
    const QByteArray baseMime = mime.split(';').first().trimmed().toLower();
    if (!b.mimePrefixes.isEmpty()) {
        bool allowed = false;
        // Prefix match against each allowed entry, so "image/" admits image/png and image/jpeg. An
        // empty prefix list allows any type.
        for (const QString& prefix : b.mimePrefixes) allowed |= baseMime.startsWith(prefix.toLatin1());
        if (!allowed)
            return storageError(400, QStringLiteral("415"), QStringLiteral("InvalidMimeType"), QStringLiteral("invalid_mime_type"),
                                QStringLiteral("mime type %1 is not supported").arg(QString::fromLatin1(baseMime)));
    }
    const bool service = role == QLatin1String("service_role");
    const auto rlsDenied = [] {
        return storageError(400, QStringLiteral("403"), QStringLiteral("AccessDenied"), QStringLiteral("Unauthorized"), QStringLiteral("new row violates row-level security policy"));
    };
    // The bucket's policy: users write only under a folder named by their own id.
    if (!service && (role != QLatin1String("authenticated") || (b.ownerFolder && path.section(QLatin1Char('/'), 0, 0) != uid))) return rlsDenied();
    const auto existing = m_db.exec(QStringLiteral("SELECT \"owner\", \"id\" FROM \"storage_objects\" WHERE \"bucket\" = ? AND \"name\" = ?"), {bucketName, path});
    const bool exists = existing.ok && !existing.rows.isEmpty();
    const bool upsert = req.header("x-upsert") == "true";
    // An existing object blocks a POST unless x-upsert is true; PUT on a missing object answers
    // not found instead of creating it.
    if (exists && !update && !upsert)
        return storageError(400, QStringLiteral("409"), QStringLiteral("ResourceAlreadyExists"), QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
    if (!exists && update) return notFound();
    // Overwrites are allowed only for the recorded owner or the service role.
    if (exists && !service && existing.rows[0][0].toString() != uid) return rlsDenied();
    // Replacing keeps the object's existing id, so its ETag value stays the same; new objects get
    // a random uuid.
    const QString id = exists ? existing.rows[0][1].toString() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Owner is NULL when the token has no sub. file_path is not in the column list, so the
    // replaced row loses any earlier file path and serves the new blob.
    m_db.exec(QStringLiteral("INSERT OR REPLACE INTO \"storage_objects\" (\"bucket\",\"name\",\"id\",\"owner\",\"mimetype\",\"cache_control\",\"data\",\"updated_at\") VALUES (?,?,?,?,?,?,?,?)"),
              {bucketName, path, id, uid.isEmpty() ? QVariant() : QVariant(uid), QString::fromLatin1(mime), QString::fromLatin1(cacheControl), data, values::nowMicros()});
    // Key is the bucket and path joined by '/', e.g. "avatars/abc/pic.png".
    return HttpResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("Id"), id}, {QStringLiteral("Key"), bucketName + QLatin1Char('/') + path}})
                                       .toJson(QJsonDocument::Compact));
}

// Looks up one object and hands its bytes or file path, headers and timestamp to serveBytes. With
// needsAuth, any accepted token is enough; the owner is not checked on reads.
HttpResponse StorageService::read(const HttpRequest& req, const QString& bucketName, const QString& path, bool needsAuth) {
    if (needsAuth) {
        QString role, uid;
        if (auto refused = callerOf(req, m_secret, &role, &uid)) return *refused;
    }
    const auto r = m_db.exec(QStringLiteral("SELECT \"id\", \"mimetype\", \"cache_control\", \"data\", \"file_path\", \"updated_at\" FROM \"storage_objects\" WHERE \"bucket\" = ? AND \"name\" = ?"),
                             {bucketName, path});
    if (!r.ok || r.rows.isEmpty()) return notFound();
    const auto& row = r.rows.first();
    ServedBytes what;
    what.data = row[3].toByteArray();
    what.filePath = row[4].toString();
    what.contentType = row[1].toString().toLatin1();
    what.cacheControl = row[2].toString().toLatin1();
    // The object id in quotes is the ETag.
    what.etag = "\"" + row[0].toString().toLatin1() + "\"";
    // updated_at is stored in microseconds and is cut to milliseconds for Last-Modified.
    what.lastModified = QDateTime::fromMSecsSinceEpoch(row[5].toLongLong() / 1000, QTimeZone::utc());
    return serveBytes(req, what);
}

// Deletes an object after the token check. Only the service role or the recorded owner may delete
// it.
HttpResponse StorageService::remove(const HttpRequest& req, const QString& bucketName, const QString& path) {
    QString role, uid;
    if (auto refused = callerOf(req, m_secret, &role, &uid)) return *refused;
    const auto existing = m_db.exec(QStringLiteral("SELECT \"owner\" FROM \"storage_objects\" WHERE \"bucket\" = ? AND \"name\" = ?"), {bucketName, path});
    // Objects the caller may not touch are as good as missing.
    if (!existing.ok || existing.rows.isEmpty() || (role != QLatin1String("service_role") && existing.rows[0][0].toString() != uid)) return notFound();
    m_db.exec(QStringLiteral("DELETE FROM \"storage_objects\" WHERE \"bucket\" = ? AND \"name\" = ?"), {bucketName, path});
    // A successful delete answers 200 with a fixed message body.
    return HttpResponse::json(200, R"({"message":"Successfully deleted"})");
}

}  // namespace testbackend
