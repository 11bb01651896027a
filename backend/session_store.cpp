/*
 * Keeps one session blob either in memory or in the operating system's credential store. For the
 * credential store, each method starts a QtKeychain job and awaits its finished signal. The
 * credential store's three methods share one flag. Once any job reports an error other than a
 * missing entry, the flag is set and one warning is logged. From then on every read, write and
 * erase goes to the embedded memory store, and nothing shown here clears the flag again.
 */
#include "backend/session_store.h"

#include "backend/logging.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

namespace backend {

QCoro::Task<std::optional<QByteArray>> MemorySessionStore::read() {
    co_return _data;
}

QCoro::Task<void> MemorySessionStore::write(QByteArray data) {
    _data = std::move(data);
    co_return;
}

QCoro::Task<void> MemorySessionStore::erase() {
    _data.reset();
    co_return;
}

CredentialSessionStore::CredentialSessionStore(QString service, QString key)
    : _service(std::move(service)), _key(std::move(key)) {}

// The early return keeps the warning to a single line, however many later calls fail.
void CredentialSessionStore::fallBackToMemory(const QString& reason) {
    if (_memoryOnly)
        return;
    _memoryOnly = true;
    qCWarning(lcAuth).noquote() << "No credential store available (" + reason +
                                       "); the session is kept in memory only";
}

namespace {

template <typename JobT>
QCoro::Task<JobT*> runJob(JobT* job) {
    // Auto-delete is off so the job still exists after finished fires and its error and data can
    // be read; each caller then hands it to deleteLater.
    job->setAutoDelete(false);
    // Never the plain-text fallback: tokens do not go to a settings file.
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job;
}

bool isUnavailable(QKeychain::Error error) {
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> CredentialSessionStore::read() {
    if (_memoryOnly)
        co_return co_await _memory.read();
    auto* raw = new QKeychain::ReadPasswordJob(_service);
    raw->setKey(_key);
    auto* job = co_await runJob(raw);
    const QKeychain::Error error = job->error();
    const QByteArray data = job->binaryData();
    const QString errorText = job->errorString();
    job->deleteLater();
    // A missing entry only means nothing was saved yet, so it yields none and does not switch to
    // memory.
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    // On any other error the read is answered from the memory store, which stays empty until a
    // write goes there.
    if (isUnavailable(error)) {
        fallBackToMemory(errorText);
        co_return co_await _memory.read();
    }
    co_return data;
}

QCoro::Task<void> CredentialSessionStore::write(QByteArray data) {
    if (_memoryOnly) {
        co_await _memory.write(std::move(data));
        co_return;
    }
    auto* raw = new QKeychain::WritePasswordJob(_service);
    raw->setKey(_key);
    raw->setBinaryData(data);
    auto* job = co_await runJob(raw);
    const QKeychain::Error error = job->error();
    const QString errorText = job->errorString();
    job->deleteLater();
    // After a failed keychain write the bytes still go to memory, so the session lasts for the
    // rest of the run.
    if (isUnavailable(error)) {
        fallBackToMemory(errorText);
        co_await _memory.write(std::move(data));
    }
}

QCoro::Task<void> CredentialSessionStore::erase() {
    // Memory is cleared first, so a session held there is gone whether or not the keychain
    // answers.
    co_await _memory.erase();
    if (_memoryOnly)
        co_return;
    auto* raw = new QKeychain::DeletePasswordJob(_service);
    raw->setKey(_key);
    auto* job = co_await runJob(raw);
    const QKeychain::Error error = job->error();
    const QString errorText = job->errorString();
    job->deleteLater();
    // A missing entry counts as already erased; any other error switches to memory.
    if (isUnavailable(error))
        fallBackToMemory(errorText);
}

}  // namespace backend
