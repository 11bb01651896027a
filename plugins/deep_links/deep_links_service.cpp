/*
 * Decides at start-up whether this process receives sign-in links or passes its link to one that
 * does. Under a lock file it probes the socket: if a server answers, the link is sent and the
 * process expects "ok\n" back; otherwise it tries to listen. The listening instance reads one
 * newline-terminated link per connection, checks its size and that it is the sign-in callback, and
 * replies "ok\n" either way. Accepted links are queued until linkReceived has a receiver and are
 * then emitted in arrival order.
 */
#include "plugins/deep_links/deep_links_service.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QStandardPaths>
#include <QTimer>

Q_LOGGING_CATEGORY(lcDeepLinks, "reelvane.deeplinks")

namespace plugins {

namespace {

// Never log the link itself: it carries a one-time sign-in code.
void logDropped() {
    qCInfo(lcDeepLinks) << "Dropped an incoming link that is not the sign-in callback";
}

// Sent in reply to every complete line, whether the link was taken or dropped.
const QByteArray kReplyOk = QByteArrayLiteral("ok\n");

}  // namespace

DeepLinksService::DeepLinksService(QObject* parent) : engine::DeepLinks(parent) {}

DeepLinksService::~DeepLinksService() {
    if (m_server) m_server->close();
}

QString DeepLinksService::defaultSocketPath() {
    // The runtime folder is the user's own (mode 0700); Qt checks that and
    // falls back to a private folder of its own making when it is not set.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty runtime location falls back to the temp folder.
    if (dir.isEmpty()) dir = QDir::tempPath();
    return QDir(dir).absoluteFilePath(QStringLiteral("reelvane-links"));
}

std::optional<QUrl> DeepLinksService::callbackLinkFromArguments(const std::vector<std::string>& args) {
    std::optional<QUrl> found;
    for (const std::string& arg : args) {
        const QUrl url(QString::fromStdString(arg), QUrl::StrictMode);
        // Options ("-platform") and plain words have no scheme; a one-letter
        // scheme is a drive letter.
        if (!url.isValid() || url.scheme().size() < 2) continue;
        // A second callback, or any other link, takes the else branch.
        if (!found && engine::DeepLinks::isSignInCallback(url)) {
            found = url;
        } else {
            logDropped();
        }
    }
    return found;
}

DeepLinksService::StartOutcome DeepLinksService::start(const QString& socketPath,
                                                       const std::optional<QUrl>& link) {
    // Two starts at the same moment must not both take the socket.
    QLockFile lock(socketPath + QStringLiteral(".lock"));
    // 10000 ms: a lock left by a start that died more than 10 s ago can be taken over.
    lock.setStaleLockTime(10000);
    // Waits up to 1000 + 2000 = 3000 ms. If the wait runs out, this start goes on without the lock
    // and can never become Primary.
    const bool locked = lock.tryLock(kConnectTimeoutMs + kReplyTimeoutMs);

    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool running = probe.waitForConnected(kConnectTimeoutMs);
    // The probe only learns whether a server answers; nothing is sent on it.
    probe.abort();

    // The lock is released when lock leaves scope at return, after listen has bound the socket.
    StartOutcome outcome = StartOutcome::Secondary;
    if (running) {
        if (link && handOver(socketPath, *link)) return StartOutcome::HandedOver;
    } else if (locked && listen(socketPath)) {
        outcome = StartOutcome::Primary;
    }
    // A link that was refused, or that arrived with no server running, stays with this process.
    if (link) accept(*link);
    return outcome;
}

bool DeepLinksService::handOver(const QString& socketPath, const QUrl& link) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    // Newline-terminated to match readFrom's framing.
    socket.write(link.toEncoded() + '\n');
    if (!socket.waitForBytesWritten(kReplyTimeoutMs)) return false;
    QByteArray reply;
    QDeadlineTimer deadline(kReplyTimeoutMs);
    // Reads until a newline arrives or 2000 ms pass in total, each wait using only the time left.
    while (!reply.contains('\n') && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime()))) break;
        reply += socket.readAll();
    }
    // An empty, partial or different reply counts as a refusal.
    if (reply != kReplyOk) {
        qCWarning(lcDeepLinks) << "The running instance did not take the sign-in callback; handling it here";
        return false;
    }
    qCInfo(lcDeepLinks) << "Handed the sign-in callback to the running instance";
    return true;
}

bool DeepLinksService::listen(const QString& socketPath) {
    // Nothing answered on the socket: a file left there is stale.
    QLocalServer::removeServer(socketPath);
    auto* server = new QLocalServer(this);
    // Restricts connections to the same user.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) {
        qCWarning(lcDeepLinks) << "Cannot receive sign-in callbacks from later starts:"
                               << server->errorString();
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &DeepLinksService::onNewConnection);
    m_server = server;
    return true;
}

void DeepLinksService::onNewConnection() {
    // One newConnection signal can stand for several queued peers, so all are drained.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // A peer that connects and sends nothing (a later start without a
        // link, or a stuck one) is not kept.
        QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); socket->deleteLater(); });
    }
}

void DeepLinksService::readFrom(QLocalSocket* socket) {
    // Bytes of an unfinished line are kept on the socket as a dynamic property between readyRead
    // calls.
    QByteArray buffer = socket->property("pending").toByteArray();
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        // With more than kMaxLinkBytes buffered and no newline, the connection ends without a
        // reply.
        if (buffer.size() > kMaxLinkBytes) {
            logDropped();
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->setProperty("pending", buffer);
        return;
    }
    // Only the first line is used; any bytes after the newline are discarded.
    const QUrl link = QUrl::fromEncoded(buffer.left(end), QUrl::StrictMode);
    socket->setProperty("pending", QVariant());
    // A line longer than kMaxLinkBytes is dropped even when it arrived whole.
    if (end <= kMaxLinkBytes && isSignInCallback(link)) {
        accept(link);
    } else {
        logDropped();
    }
    // One link per connection.
    socket->write(kReplyOk);
    socket->disconnectFromServer();
}

void DeepLinksService::accept(const QUrl& link) {
    m_pending.append(link);
    deliverPending();
}

void DeepLinksService::deliverPending() {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&engine::DeepLinks::linkReceived);
    // With no receiver connected, links wait in m_pending.
    while (!m_pending.isEmpty() && isSignalConnected(signal)) {
        emit linkReceived(m_pending.takeFirst());
    }
}

void DeepLinksService::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&engine::DeepLinks::linkReceived) && !m_pending.isEmpty()) {
        // Queued, so the waiting links go out from the event loop rather than inside the connect
        // call.
        QMetaObject::invokeMethod(this, &DeepLinksService::deliverPending, Qt::QueuedConnection);
    }
}

}  // namespace plugins
