#pragma once

// The HTTP layer every service of the client sends through. It knows nothing
// of keys or sessions (the services put their headers on each request) and it
// never logs a header or a body.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace backend {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // None: wait as long as the answer takes.
    std::optional<std::chrono::milliseconds> timeout;

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
};

struct HttpResponse {
    // Set when no HTTP answer arrived (status is then 0).
    bool transportFailed = false;
    bool timedOut = false;
    QString transportError;  // Qt's error text; holds no URL query or header

    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers;  // names in lower case

    bool isSuccess() const { return !transportFailed && status >= 200 && status < 300; }
    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
};

class Transport : public QObject {
    Q_OBJECT
public:
    explicit Transport(QObject* parent = nullptr);

    // Sends the request and waits for the whole answer. Never throws: a
    // missing answer is reported in the response.
    QCoro::Task<HttpResponse> send(HttpRequest request);

private:
    QNetworkAccessManager* _nam;
};

}  // namespace backend
