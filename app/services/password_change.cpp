/*
 * Sends a password change request with the current session's bearer token. It refuses to start
 * without a session or with an address that may not carry the token. It reports every failure as a
 * std::runtime_error whose text is meant for the user.
 */
#include "app/services/password_change.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <stdexcept>

#include "app/services/backend_client.h"
#include "backend/client.h"
#include "backend/http.h"
#include "backend/ordered_json.h"

namespace passwordchange {

namespace {

const QString kFailed = QStringLiteral("Error al cambiar contraseña");

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// Https to any host passes. Plain http passes only for "localhost" or for a host that QHostAddress
// parses as a loopback IP. Any other scheme, an empty host, or an http host name is refused, since
// names are not resolved here.
bool mayCarryToken(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    if (url.host() == QLatin1String("localhost")) return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

}  // namespace

QCoro::Task<void> changePassword(QString webBackendBaseUrl, QString newPassword,
                                 std::optional<QString> currentPassword, std::chrono::milliseconds timeout) {
    backend::Client* client = backendClient();
    const auto session = client ? client->auth().currentSession() : std::nullopt;
    // A missing backend client, a missing session and an empty access token all give the same
    // failure.
    if (!session || session->accessToken.isEmpty()) fail(QStringLiteral("Sesión no válida"));

    const QUrl url(webBackendBaseUrl + QStringLiteral("/api/user/change-password"));
    if (!mayCarryToken(url)) fail(QStringLiteral("La dirección del servidor no es segura"));

    backend::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Authorization", "Bearer " + session->accessToken.toUtf8());
    // orderedJson keeps newPassword before currentPassword; an absent current password is sent as
    // JSON null.
    request.body = backend::orderedJson(
        {{QStringLiteral("newPassword"), newPassword},
         {QStringLiteral("currentPassword"), currentPassword ? QJsonValue(*currentPassword) : QJsonValue()}});
    request.timeout = timeout;

    // The client's transport never follows redirects.
    const backend::HttpResponse response = co_await client->transport().send(request);
    if (response.transportFailed)
        fail(response.timedOut ? QStringLiteral("Network error: no answer within %1 s").arg(timeout.count() / 1000)
                               : QStringLiteral("Network error: ") + response.transportError);
    // Only exactly 200 succeeds; other 2xx codes and redirects fall through to the error path.
    if (response.status == 200) co_return;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    const QJsonValue error = doc.isObject() ? doc.object().value(QStringLiteral("error")) : QJsonValue();
    // A non-JSON body, a missing or non-string error, or an empty one all give kFailed.
    fail(error.isString() && !error.toString().isEmpty() ? error.toString() : kFailed);
}

}  // namespace passwordchange
