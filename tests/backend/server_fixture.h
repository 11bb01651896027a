#pragma once

// The local test backend started in-process for one test executable, and a
// client of its catalogue project with an in-memory session store and short
// waits. Every token a client sees is registered with the log capture.

#include "async_support.h"
#include "log_capture.h"

#include "backend/client.h"
#include "testbackend/test_backend.h"

#include <QJsonDocument>
#include <memory>

namespace testserver {

using namespace std::chrono_literals;

// The password of the accounts the tests make.
inline const QString kPassword = QStringLiteral("Secreto-123!");

inline backend::ClientOptions fastOptions(std::shared_ptr<backend::MemorySessionStore> store = {}) {
    backend::ClientOptions options;
    options.sessionStore = store ? store : std::make_shared<backend::MemorySessionStore>();
    options.auth.refreshRetryFirst = 100ms;
    options.auth.refreshRetryMax = 500ms;
    options.realtime.reconnectDelays = {50ms, 100ms, 200ms};
    options.realtime.rejoinDelays = {50ms, 100ms, 200ms};
    options.realtime.pushTimeout = 3000ms;
    return options;
}

// Registers the tokens of every state the client emits, so that the final
// log check knows them.
inline void watchSecrets(backend::Client& client) {
    testlog::secret(client.key());
    client.auth().onAuthStateChange(&client, [](const backend::AuthState& s) {
        if (s.session) {
            testlog::secret(s.session->accessToken);
            testlog::secret(s.session->refreshToken);
        }
    });
    QObject::connect(&client.auth(), &backend::Auth::stateChanged, &client, [](const backend::AuthState& s) {
        if (s.session) {
            testlog::secret(s.session->accessToken);
            testlog::secret(s.session->refreshToken);
        }
    });
}

struct Server {
    testbackend::TestBackend backend{testbackend::TestBackend::Options{0, {}, false}};

    bool start() {
        QString error;
        if (!backend.start(&error)) {
            qWarning("test backend did not start: %s", qPrintable(error));
            return false;
        }
        testlog::secret(backend.anonKey(QStringLiteral("catalogue")));
        testlog::secret(backend.serviceKey(QStringLiteral("catalogue")));
        return true;
    }

    QUrl catalogue() const { return backend.projectUrl(QStringLiteral("catalogue")); }
    QString anonKey() const { return backend.anonKey(QStringLiteral("catalogue")); }

    std::unique_ptr<backend::Client> client(backend::ClientOptions options = fastOptions()) {
        auto c = std::make_unique<backend::Client>(catalogue(), anonKey(), std::move(options));
        watchSecrets(*c);
        return c;
    }

    // A confirmed account; its password is registered as a secret.
    testbackend::TestBackend::User user(const QString& email, const QString& password = QStringLiteral("Secreto-123!")) {
        testlog::secret(password);
        return backend.createUser(email, password);
    }
};

inline bool signIn(backend::Client& client, const QString& email, const QString& password = QStringLiteral("Secreto-123!")) {
    testlog::secret(password);
    const auto response = testasync::wait(client.auth().signInWithPassword(email, password));
    return response.session.has_value();
}

}  // namespace testserver
