/*
 * Checks the sign-in form's fields and turns failure texts into what the user reads. Each
 * validator returns a Spanish message for the first rule its value breaks, or an empty text when
 * it passes. translateAuthError lower-cases the backend's failure text and tries groups of
 * fragments in a fixed order; the first group that matches decides the wording. Text that matches
 * no group is returned with its exception prefix removed.
 */
#include "app/utils/auth_rules.h"

#include <QRegularExpression>
#include <initializer_list>

#include "app/utils/error_text.h"
#include "backend/error.h"

namespace authrules {

namespace {

// `lower` is already lower case and QString::contains is case-sensitive here, so each needle must
// be written in lower case to ever match.
bool containsAny(const QString& lower, std::initializer_list<const char*> needles) {
    for (const char* needle : needles)
        if (lower.contains(QLatin1String(needle))) return true;
    return false;
}

}  // namespace

QString validateName(const QString& name) {
    // Trimming first means a name of only blanks counts as missing.
    return name.trimmed().isEmpty() ? QStringLiteral("Ingresa tu nombre completo") : QString();
}

QString validateEmail(const QString& email) {
    // The pattern is compiled once, on the first call, and reused.
    static const QRegularExpression pattern(QString::fromLatin1(kEmailPattern));
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("Ingresa tu correo electrónico");
    if (!pattern.match(trimmed).hasMatch()) return QStringLiteral("Ingresa un correo electrónico válido");
    return {};
}

QString validatePassword(const QString& password) {
    // size() counts UTF-16 units of the untrimmed text, so "abcde" (5) fails and "abc   " (6)
    // passes.
    return password.size() < kMinPasswordLength ? QStringLiteral("La contraseña debe tener al menos 6 caracteres")
                                                 : QString();
}

QString validateConfirmation(const QString& confirmation, const QString& password) {
    // The empty check comes first, so an empty confirmation asks for one even when the password is
    // empty too.
    if (confirmation.isEmpty()) return QStringLiteral("Confirma tu contraseña");
    if (confirmation != password) return QStringLiteral("Las contraseñas no coinciden");
    return {};
}

QString translateAuthError(const QString& message) {
    const QString lower = message.toLower();
    // The order of the groups matters: a text holding both "rate limit" and "network" gets the
    // rate-limit wording, because that group is tried before the connection group.
    if (containsAny(lower, {"email_exists", "already registered", "already exists", "violates foreign key",
                            "cuenta_perfiles_user_id_fkey"}))
        return QStringLiteral("Este correo ya está registrado. Inicia sesión.");
    if (containsAny(lower, {"invalid login credentials", "invalid credentials"}))
        return QStringLiteral("Correo o contraseña incorrectos.");
    if (containsAny(lower, {"for security purposes", "only request this after", "rate limit"})) {
        // The pattern runs on the original text, not the lowered one, so "42 seconds" is found but
        // "42 Seconds" is not; then the general wait message is used instead.
        static const QRegularExpression seconds(QStringLiteral(R"((\d+)\s*second)"));
        const QRegularExpressionMatch m = seconds.match(message);
        if (m.hasMatch())
            return QStringLiteral("Has realizado demasiadas solicitudes. Espera ") + m.captured(1) +
                   QStringLiteral(" segundos antes de intentar.");
        return QStringLiteral("Has intentado demasiadas veces. Espera unos minutos e intenta de nuevo.");
    }
    if (containsAny(lower, {"network", "fetch"}))
        return QStringLiteral("Error de conexión. Verifica tu internet e intenta de nuevo.");
    if (containsAny(lower, {"email address is invalid", "invalid email"}))
        return QStringLiteral("El correo electrónico no es válido.");
    if (lower.contains(QLatin1String("password should be")))
        return QStringLiteral("La contraseña debe tener al menos 6 caracteres.");
    // No group matched: the raw text, minus its exception prefix, is shown.
    return errortext::withoutExceptionPrefix(message);
}

QString failureMessage(const std::exception& error) {
    // An authentication failure already carries a user-facing message, so it is used as is instead
    // of the generic text form.
    if (const auto* auth = dynamic_cast<const backend::AuthError*>(&error)) return auth->message();
    return errortext::of(error);
}

}  // namespace authrules
