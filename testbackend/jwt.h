#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace testbackend {

// HS256 JSON Web Tokens, as the hosted projects sign their keys and sessions.
namespace jwt {

QByteArray sign(const QJsonObject& claims, const QByteArray& secret);

enum class Status { Ok, Malformed, BadSignature, Expired, NotYetValid };

struct Verified {
    Status status = Status::Malformed;
    QJsonObject claims;
    QString error;  // the text the services put in their error bodies
    bool ok() const { return status == Status::Ok; }
};

// Verifies the signature and the time claims (with the usual 30 s of skew).
Verified verify(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds);

QByteArray base64Url(const QByteArray& bytes);

}  // namespace jwt
}  // namespace testbackend
