#pragma once

#include <QString>
#include <exception>

// The sign-in form's rules: field validators and the wording of failures.
namespace authrules {

// The e-mail pattern the form checks the trimmed address against: word
// characters, "." and "-" before the "@", dot-separated parts after it and a
// last part of two to four characters.
inline constexpr const char* kEmailPattern = R"(^[\w.-]+@([\w-]+\.)+[\w-]{2,4}$)";
inline constexpr int kMinPasswordLength = 6;

// Each validator returns the message to show under its field, or an empty
// text when the value passes.
QString validateName(const QString& name);
QString validateEmail(const QString& email);
// The password as typed (spaces count).
QString validatePassword(const QString& password);
QString validateConfirmation(const QString& confirmation, const QString& password);

// What the user reads for a failure message of a sign-in or sign-up.
QString translateAuthError(const QString& message);
// The message of a failure: an authentication failure's own message,
// otherwise the failure's text form.
QString failureMessage(const std::exception& error);

}  // namespace authrules
