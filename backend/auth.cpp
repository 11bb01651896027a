#include "backend/auth.h"

#include "backend/client.h"

namespace backend {

Auth::Auth(Client& client) : QObject(&client), _client(client) {}

std::optional<User> Auth::currentUser() const {
    if (!_session)
        return std::nullopt;
    return _session->user;
}

}  // namespace backend
