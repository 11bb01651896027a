#pragma once

// Where the signed-in session is kept between runs. The session holds the
// access and refresh tokens, so it goes to the operating system's credential
// store (Secret Service or KWallet through QtKeychain), never to the
// preference store or a plain file. Tests use the in-memory store.

#include <QByteArray>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace backend {

class SessionStore {
public:
    virtual ~SessionStore() = default;
    // The stored session's bytes, or none.
    virtual QCoro::Task<std::optional<QByteArray>> read() = 0;
    virtual QCoro::Task<void> write(QByteArray data) = 0;
    virtual QCoro::Task<void> erase() = 0;
};

class MemorySessionStore : public SessionStore {
public:
    QCoro::Task<std::optional<QByteArray>> read() override;
    QCoro::Task<void> write(QByteArray data) override;
    QCoro::Task<void> erase() override;

    // Direct access for tests and for the fallback of the credential store.
    const std::optional<QByteArray>& contents() const { return _data; }
    void setContents(std::optional<QByteArray> data) { _data = std::move(data); }

private:
    std::optional<QByteArray> _data;
};

// The operating system's credential store. When it is not available (no
// Secret Service or KWallet on the session bus, access refused) the session
// lives in memory for the rest of the run and one log line says so.
class CredentialSessionStore : public SessionStore {
public:
    CredentialSessionStore(QString service, QString key);

    QCoro::Task<std::optional<QByteArray>> read() override;
    QCoro::Task<void> write(QByteArray data) override;
    QCoro::Task<void> erase() override;

    bool usesMemoryOnly() const { return _memoryOnly; }

private:
    void fallBackToMemory(const QString& reason);

    QString _service;
    QString _key;
    bool _memoryOnly = false;
    MemorySessionStore _memory;
};

}  // namespace backend
