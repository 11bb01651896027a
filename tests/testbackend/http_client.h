#pragma once

// Blocking HTTP for the backend's own tests: the backend runs on its own
// thread, so the test thread may wait here while it answers.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "testbackend/test_backend.h"

namespace tbtest {

// A backend that starts with empty tables.
inline testbackend::TestBackend::Options withoutSampleData() {
    testbackend::TestBackend::Options o;
    o.sampleData = false;
    return o;
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Reply {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QNetworkReply::RawHeaderPair> headers;
    qint64 elapsedMs = 0;
    qint64 firstBytesMs = -1;
    bool timedOut = false;

    QByteArray header(const QByteArray& name) const {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return {};
    }
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QJsonObject object() const { return json().object(); }
    QJsonArray array() const { return json().array(); }
};

inline QNetworkAccessManager& manager() {
    static thread_local QNetworkAccessManager nam;
    return nam;
}

inline Reply send(const QByteArray& method, const QUrl& url, const Headers& headers = {}, const QByteArray& body = {},
                  int timeoutMs = 10000) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& h : headers) request.setRawHeader(h.first, h.second);
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type")) request.setRawHeader("Content-Type", "application/json");
    QElapsedTimer clock;
    clock.start();
    // HEAD must go through head(): as a custom verb the reply would wait for a body.
    QNetworkReply* reply = method == "HEAD" ? manager().head(request) : manager().sendCustomRequest(request, method, body);
    Reply out;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        out.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (out.firstBytesMs < 0) out.firstBytesMs = clock.elapsed();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished()) loop.exec();
    out.elapsedMs = clock.elapsed();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen()) out.body = reply->readAll();
    out.error = reply->error();
    out.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return out;
}

inline Reply get(const QUrl& url, const Headers& headers = {}, int timeoutMs = 10000) {
    return send("GET", url, headers, {}, timeoutMs);
}

// A URL whose query is taken byte for byte as written.
inline QUrl rawUrl(const QUrl& base, const QByteArray& pathAndQuery) {
    return QUrl::fromEncoded(base.toEncoded() + pathAndQuery, QUrl::StrictMode);
}

inline Headers keyHeaders(const QString& key, const QString& bearer = {}) {
    return {{"apikey", key.toLatin1()}, {"Authorization", "Bearer " + (bearer.isEmpty() ? key : bearer).toLatin1()}};
}

inline QList<qint64> ids(const QJsonArray& rows, const QString& column = QStringLiteral("id")) {
    QList<qint64> out;
    for (const auto& r : rows) out << r.toObject().value(column).toInteger();
    return out;
}

}  // namespace tbtest
