#pragma once

#include <QList>
#include <QLocalServer>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "engine/services/deep_links.h"

class QLocalSocket;

namespace plugins {

// One running instance per user receives the sign-in callback: a later start
// that carries the link hands it over through a local socket in the user's
// runtime folder (reachable by that user only) and ends; a later start
// without a link runs as a program of its own, so that a running instance
// whose window never appeared cannot swallow it.
class DeepLinksService : public engine::DeepLinks {
    Q_OBJECT
public:
    // How long a later start waits for the running instance before it
    // handles the link itself.
    static constexpr int kConnectTimeoutMs = 1000;
    static constexpr int kReplyTimeoutMs = 2000;
    // How long the running instance keeps a connection that sends nothing.
    static constexpr int kIdleConnectionMs = 3000;

    explicit DeepLinksService(QObject* parent = nullptr);
    ~DeepLinksService() override;

    // <user runtime folder>/reelvane-links.
    static QString defaultSocketPath();
    // The first sign-in callback among the program's arguments; every other
    // argument that is a link (has a scheme) is dropped with a log line.
    static std::optional<QUrl> callbackLinkFromArguments(const std::vector<std::string>& args);

    enum class StartOutcome {
        Primary,          // this process now receives later starts' links
        HandedOver,       // the link went to the running instance: end this one
        Secondary,        // another instance runs; this one goes on by itself
    };
    // Decides what this start is. A link that is not handed over is kept
    // for this process's own receivers.
    StartOutcome start(const QString& socketPath, const std::optional<QUrl>& link);

    bool isPrimaryInstance() const override { return m_server && m_server->isListening(); }

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    bool handOver(const QString& socketPath, const QUrl& link);
    bool listen(const QString& socketPath);
    void onNewConnection();
    void readFrom(QLocalSocket* socket);
    void accept(const QUrl& link);
    void deliverPending();

    QPointer<QLocalServer> m_server;
    QList<QUrl> m_pending;
};

}  // namespace plugins
