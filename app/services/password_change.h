#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

// Sets or changes the signed-in account's password through the maker's web
// backend: POST <webBackendBaseUrl>/api/user/change-password with the
// session's access token, body {"newPassword", "currentPassword"} in this
// order (currentPassword null for an account that signs in with Google).
//
// Status 200 is success, whatever the body. Any other answer fails with the
// body's `error` text, or "Error al cambiar contraseña"; a redirect is not
// followed (the token must not reach another host) and counts as such an
// answer. No session fails with "Sesión no válida". The token goes only to
// https addresses, or http on the loopback host. Neither password is logged.
namespace passwordchange {

// As long as the screen waits for any other request.
inline constexpr std::chrono::milliseconds kTimeout{15000};

// Throws std::runtime_error with the text to show after "Error: ".
QCoro::Task<void> changePassword(QString webBackendBaseUrl, QString newPassword,
                                 std::optional<QString> currentPassword,
                                 std::chrono::milliseconds timeout = kTimeout);

}  // namespace passwordchange
