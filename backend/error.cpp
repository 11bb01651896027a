/*
 * Builds the one-line text of a backend failure when the error is made. It keeps that text as
 * UTF-8 so what() returns a pointer valid as long as the error.
 */
#include "backend/error.h"

#include <QStringList>

namespace backend {

Error::Error(Kind kind, QString message, int status, QString code, QString details, QString hint)
    : _kind(kind),
      _message(std::move(message)),
      _status(status),
      _code(std::move(code)),
      _details(std::move(details)),
      _hint(std::move(hint)) {
    _what = toString().toUtf8();
}

// Example: message "m", details "d", code "c", status 400 gives "m — d (code c, HTTP 400)". With
// no code and status 0, no parentheses are added.
QString Error::toString() const {
    QString text = _message;
    if (!_details.isEmpty())
        text += QStringLiteral(" — ") + _details;
    if (!_hint.isEmpty())
        text += QStringLiteral(" — ") + _hint;
    QStringList tags;
    if (!_code.isEmpty())
        tags << QStringLiteral("code ") + _code;
    if (_status != 0)
        tags << QStringLiteral("HTTP %1").arg(_status);
    if (!tags.isEmpty())
        text += QStringLiteral(" (") + tags.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

}  // namespace backend
