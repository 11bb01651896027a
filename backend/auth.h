#pragma once

// Authentication of the catalogue project: the current session and its user.

#include "backend/session.h"

#include <QObject>
#include <optional>

namespace backend {

class Client;

class Auth : public QObject {
    Q_OBJECT
public:
    explicit Auth(Client& client);

    // The session of the signed-in user, or none when nobody is signed in.
    std::optional<Session> currentSession() const { return _session; }
    std::optional<User> currentUser() const;

private:
    Client& _client;
    std::optional<Session> _session;
};

}  // namespace backend
