#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace backend {
struct User;
}

// The account card's password rules.
namespace passwordrules {

struct Strength {
    QString label;  // "Muy corta", "Débil", "Moderada", "Fuerte"
    QColor color;
    double fill = 0.0;  // share of the meter's bar
};

// The strength of a new password as typed (not trimmed); none while empty.
std::optional<Strength> getPasswordStrength(const QString& password);

// Whether the change button is enabled.
bool canSubmitPasswordChange(bool requestRunning, const QString& newPassword, const QString& confirmation,
                             bool isGoogle, bool currentPasswordEntered);

// True when the account signs in with Google: its app metadata's provider,
// or the provider of any of its identities, is "google".
bool isGoogleAccount(const std::optional<backend::User>& user);

}  // namespace passwordrules
