/*
 * Sends one HTTP request through one network manager and turns the outcome into an HttpResponse
 * without throwing. A time-out or connection-level failure sets transportFailed with a short
 * reason. Any answer from the service, error statuses included, keeps its status, body and
 * lower-cased header names. Request-side header lookup ignores case.
 */
#include "backend/http.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

namespace backend {

// Replaces the value of the first case-insensitive match, keeping that header's spelling, or else
// appends a new pair.
void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    // An absent header and an empty value both give an empty array.
    return {};
}

Transport::Transport(QObject* parent) : QObject(parent), _nam(new QNetworkAccessManager(this)) {
    // The services answer directly; a redirect would carry the credentials
    // to another address.
    _nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<HttpResponse> Transport::send(HttpRequest request) {
    QNetworkRequest req(request.url);
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);
    // Qt would otherwise cache or pipeline; every call here stands alone.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QPointer<QNetworkReply> reply;
    if (request.body.isEmpty() && (request.method == "GET" || request.method == "DELETE"))
        reply = _nam->sendCustomRequest(req, request.method);
    else
        reply = _nam->sendCustomRequest(req, request.method, request.body);

    bool timedOut = false;
    QTimer timer;
    if (request.timeout) {
        timer.setSingleShot(true);
        // With the reply as context, this handler is dropped if the reply is destroyed first.
        QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
            timedOut = true;
            if (reply)
                reply->abort();
        });
        timer.start(*request.timeout);
    }

    co_await qCoro(reply.data()).waitForFinished();
    timer.stop();

    HttpResponse response;
    // The QPointer is null when the reply was deleted during the wait.
    if (!reply) {
        response.transportFailed = true;
        response.transportError = QStringLiteral("the request was dropped");
        co_return response;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Checked before the error code: an aborted reply reports OperationCanceledError, which lies
    // below ContentAccessDenied and would otherwise read as a plain connection failure.
    if (timedOut) {
        response.transportFailed = true;
        response.timedOut = true;
        response.transportError = QStringLiteral("no answer within %1 ms").arg(request.timeout->count());
    } else if (!status.isValid() || (reply->error() != QNetworkReply::NoError &&
                                     reply->error() < QNetworkReply::ContentAccessDenied)) {
        // Errors below ContentAccessDenied are connection-level (refused,
        // closed, reset, cut mid-body): the answer, if any, is incomplete.
        response.transportFailed = true;
        response.transportError = reply->errorString();
        // errorString() can quote the address; keep only the text before it.
        const int at = response.transportError.indexOf(QLatin1String("http"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            response.transportError = response.transportError.left(at).trimmed();
        if (response.transportError.isEmpty())
            response.transportError = QStringLiteral("the connection failed");
    } else {
        // Errors from ContentAccessDenied upward are HTTP-level, so such answers still reach the
        // caller as status and body.
        response.status = status.toInt();
        response.body = reply->readAll();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            response.headers.insert(name.toLower(), value);
    }
    // The manager owns the reply; it is freed once control returns to the event loop.
    reply->deleteLater();
    co_return response;
}

}  // namespace backend
