#include "app/utils/password_rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include "backend/session.h"
#include "ui/palette.h"

namespace passwordrules {

namespace {
constexpr QRgb kOrangeAccent = 0xFFFFAB40;
constexpr QRgb kYellowAccent = 0xFFFFFF00;
const QLatin1String kGoogle("google");
}  // namespace

std::optional<Strength> getPasswordStrength(const QString& password) {
    using namespace ui::palette;
    if (password.isEmpty()) return std::nullopt;
    if (password.size() < 6) return Strength{QStringLiteral("Muy corta"), color(kRedAccent), 0.2};
    if (password.size() < 8) return Strength{QStringLiteral("Débil"), color(kOrangeAccent), 0.4};
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    if (digit.match(password).hasMatch() && upper.match(password).hasMatch())
        return Strength{QStringLiteral("Fuerte"), color(kGreenAccent), 1.0};
    return Strength{QStringLiteral("Moderada"), color(kYellowAccent), 0.65};
}

bool canSubmitPasswordChange(bool requestRunning, const QString& newPassword, const QString& confirmation,
                             bool isGoogle, bool currentPasswordEntered) {
    const QString trimmed = newPassword.trimmed();
    return !requestRunning && trimmed.size() >= 6 && trimmed == confirmation.trimmed() &&
           (isGoogle || currentPasswordEntered);
}

bool isGoogleAccount(const std::optional<backend::User>& user) {
    if (!user) return false;
    if (user->appMetadata.value(QStringLiteral("provider")).toString() == kGoogle) return true;
    for (const QJsonValue& identity : user->identities)
        if (identity.toObject().value(QStringLiteral("provider")).toString() == kGoogle) return true;
    return false;
}

}  // namespace passwordrules
