/*
 * Signs and checks HS256 JSON Web Tokens. sign() base64url-encodes a fixed header and the compact
 * claims, MACs "header.payload" with HMAC-SHA256 and appends the encoded MAC. verify() walks the
 * reverse path: split, decode, parse, check the algorithm, recompute the MAC, then test exp and
 * nbf with 30 seconds of skew, returning at the first failure with a status and the error text.
 */
#include "testbackend/jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace testbackend::jwt {

QByteArray base64Url(const QByteArray& bytes) {
    // Padding is dropped, as JWT segments carry no '=' characters.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray sign(const QJsonObject& claims, const QByteArray& secret) {
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signingInput = header + '.' + payload;
    const QByteArray mac = QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256);
    return signingInput + '.' + base64Url(mac);
}

// Looks at every byte and only tests the combined difference at the end; inputs of different
// length return at once.
static bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

Verified verify(const QByteArray& token, const QByteArray& secret, qint64 now) {
    Verified v;
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) {
        v.error = QStringLiteral("Expected 3 parts in JWT; got %1").arg(parts.size());
        return v;
    }
    // AbortOnBase64DecodingErrors makes the result false for characters outside the URL-safe
    // alphabet.
    const auto decode = [](const QByteArray& p, bool* ok) {
        auto r = QByteArray::fromBase64Encoding(p, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        *ok = static_cast<bool>(r);
        return r.decoded;
    };
    bool ok1 = false, ok2 = false, ok3 = false;
    const QByteArray headerJson = decode(parts[0], &ok1);
    const QByteArray payloadJson = decode(parts[1], &ok2);
    const QByteArray signature = decode(parts[2], &ok3);
    QJsonParseError e1{}, e2{};
    const QJsonDocument header = QJsonDocument::fromJson(headerJson, &e1);
    const QJsonDocument payload = QJsonDocument::fromJson(payloadJson, &e2);
    // Any decoding or parse failure leaves the status at its default Malformed, though the text
    // matches the signature error.
    if (!ok1 || !ok2 || !ok3 || e1.error != QJsonParseError::NoError || e2.error != QJsonParseError::NoError ||
        !header.isObject() || !payload.isObject()) {
        v.error = QStringLiteral("JWT cryptographic operation failed");
        return v;
    }
    if (header.object().value(QStringLiteral("alg")).toString() != QStringLiteral("HS256")) {
        v.status = Status::BadSignature;
        v.error = QStringLiteral("JWT cryptographic operation failed");
        return v;
    }
    // The MAC is recomputed over the segments exactly as received, so it does not depend on how
    // the JSON inside was formatted.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], secret, QCryptographicHash::Sha256);
    if (!constantTimeEquals(expected, signature)) {
        v.status = Status::BadSignature;
        v.error = QStringLiteral("JWT cryptographic operation failed");
        return v;
    }
    v.claims = payload.object();
    const qint64 skew = 30;
    // With exp = 1000 a time of 1030 still passes and 1031 is expired; a token without exp never
    // expires here.
    if (v.claims.contains(QStringLiteral("exp")) &&
        now > v.claims.value(QStringLiteral("exp")).toInteger() + skew) {
        v.status = Status::Expired;
        v.error = QStringLiteral("JWT expired");
        return v;
    }
    // With nbf = 1000 the token is accepted from 970 on; 969 is still too early.
    if (v.claims.contains(QStringLiteral("nbf")) &&
        now + skew < v.claims.value(QStringLiteral("nbf")).toInteger()) {
        v.status = Status::NotYetValid;
        v.error = QStringLiteral("JWT not yet valid");
        return v;
    }
    v.status = Status::Ok;
    return v;
}

}  // namespace testbackend::jwt
