/*
 * Reads and writes the authentication service's user and token JSON. User keeps the whole object
 * as received, and its toJson hands it back unchanged, so Session::toJson nests the user exactly
 * as it arrived. Session::fromJson takes the receive time to derive whichever of expiresAt and
 * expiresIn is missing.
 */
#include "backend/session.h"

namespace backend {

std::optional<User> User::fromJson(const QJsonObject& json) {
    const QJsonValue id = json.value(QLatin1String("id"));
    // A missing or non-string id rejects the object; the other members become empty when absent or
    // of another type.
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    User user;
    user.id = id.toString();
    user.email = json.value(QLatin1String("email")).toString();
    user.userMetadata = json.value(QLatin1String("user_metadata")).toObject();
    user.appMetadata = json.value(QLatin1String("app_metadata")).toObject();
    user.identities = json.value(QLatin1String("identities")).toArray();
    user.raw = json;
    return user;
}

std::optional<Session> Session::fromJson(const QJsonObject& json, qint64 nowSecs) {
    const QJsonValue access = json.value(QLatin1String("access_token"));
    const QJsonValue refresh = json.value(QLatin1String("refresh_token"));
    if (!access.isString() || access.toString().isEmpty() || !refresh.isString() ||
        refresh.toString().isEmpty())
        return std::nullopt;
    // A missing user member reads as an empty object, which has no id, so the whole session is
    // rejected.
    auto user = User::fromJson(json.value(QLatin1String("user")).toObject());
    if (!user)
        return std::nullopt;
    Session s;
    s.accessToken = access.toString();
    s.refreshToken = refresh.toString();
    // Falls back to "bearer" when the member is absent or not a string.
    s.tokenType = json.value(QLatin1String("token_type")).toString(QStringLiteral("bearer"));
    // Numbers arrive as doubles; go through an integer path.
    s.expiresIn = static_cast<qint64>(json.value(QLatin1String("expires_in")).toDouble(0));
    const QJsonValue at = json.value(QLatin1String("expires_at"));
    // Received at nowSecs 1000 with expires_in 3600 and no expires_at, expiresAt becomes 4600.
    // With only expires_at, expiresIn becomes the seconds left, clamped to 0 once the time has
    // passed.
    if (at.isDouble() && at.toDouble() > 0)
        s.expiresAt = static_cast<qint64>(at.toDouble());
    else if (s.expiresIn > 0)
        s.expiresAt = nowSecs + s.expiresIn;
    else
        return std::nullopt;  // a session without a known end cannot be refreshed in time
    if (s.expiresIn <= 0)
        s.expiresIn = qMax<qint64>(0, s.expiresAt - nowSecs);
    s.user = *user;
    return s;
}

QJsonObject Session::toJson() const {
    // Integers are stored as doubles, the only JSON number type, so fromJson reads them back
    // unchanged.
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_in"), static_cast<double>(expiresIn)},
        {QStringLiteral("expires_at"), static_cast<double>(expiresAt)},
        {QStringLiteral("user"), user.toJson()},
    };
}

}  // namespace backend
