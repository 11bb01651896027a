#pragma once

// Failures of the hosted-backend client. Every async operation reports its
// failure by throwing one of these from the awaited task; the service's own
// message, code, details and HTTP status are kept as they came.

#include <QByteArray>
#include <QString>
#include <exception>

namespace backend {

class Error : public std::exception {
public:
    enum class Kind {
        Network,      // no answer: refused, reset, host not found, cut mid-body
        Timeout,      // the request's own time-out ran out
        Http,         // the service answered with a status outside 200-299
        BadResponse,  // a 2xx answer that is not what the call expects
        Refused,      // refused by the client before anything was sent
    };

    Error(Kind kind, QString message, int status = 0, QString code = {}, QString details = {},
          QString hint = {});

    Kind kind() const { return _kind; }
    // The service's human-readable message.
    const QString& message() const { return _message; }
    // HTTP status (storage: the logical status of its body), 0 when none.
    int status() const { return _status; }
    // The service's code: SQLSTATE or PGRSTxxx for REST, error_code for auth,
    // the code (or error) of a storage answer.
    const QString& code() const { return _code; }
    const QString& details() const { return _details; }
    const QString& hint() const { return _hint; }

    // One line: the message, then details, code and status when present.
    QString toString() const;
    const char* what() const noexcept override { return _what.constData(); }

private:
    Kind _kind;
    QString _message;
    int _status;
    QString _code;
    QString _details;
    QString _hint;
    QByteArray _what;
};

// A failure of the REST service (tables and remote procedures).
class RestError : public Error {
public:
    using Error::Error;
};

// A failure of the authentication service or of the sign-in flow.
class AuthError : public Error {
public:
    using Error::Error;
};

// A failure of file storage.
class StorageError : public Error {
public:
    using Error::Error;
};

}  // namespace backend
