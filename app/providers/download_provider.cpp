/*
 * Downloads video files over http or https into one folder and keeps a list of DownloadItem
 * records. Only completed items are saved in the preferences, and init restores them. Each start
 * creates a Transfer with its own network manager, registered in _running under the item id with a
 * new token. The reply's signals feed onReadyRead and onFinished, which check that token, so a
 * cancelled or replaced transfer only cleans up after itself. Progress goes through
 * updateDownloadState and completion through markCompleted. Each ending passes through
 * endTransfer, which resumes the startDownload coroutine waiting on TransferEnd.
 */
#include "app/providers/download_provider.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <coroutine>

#include "app/models/stored_json.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "app/utils/stream_address.h"

namespace {

// At most this much of a response waits in memory between two chunks; the
// network layer stops reading the socket while it is full.
constexpr qint64 kReadBufferBytes = 256 * 1024;
// A chunk goes to the file in pieces of this size: larger writes copy slower
// into the page cache once the piece no longer fits the processor's cache.
constexpr qint64 kWritePieceBytes = 64 * 1024;

// Writes the line without quotes, so logged paths and messages appear as they are.
void logLine(const QString& line) { qDebug().noquote() << line; }

// The result is always false, so that callers can write `return fail(...)`.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// A missing or null field reads as empty text and counts as success; a field of any other non-text
// type fails, with a message naming the key. readCount and readFlag follow the same rule with 0
// and false.
bool readText(const QJsonObject& object, const QString& key, QString* out, QString* error) {
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined()) {
        out->clear();
        return true;
    }
    if (!value.isString()) return fail(error, QStringLiteral("\"%1\" is not a text").arg(key));
    *out = value.toString();
    return true;
}

bool readCount(const QJsonObject& object, const QString& key, qint64* out, QString* error) {
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined()) {
        *out = 0;
        return true;
    }
    // When storedjson::wholeNumber gives no value, the field is rejected rather than rounded.
    const auto number = storedjson::wholeNumber(value);
    if (!number) return fail(error, QStringLiteral("\"%1\" is not an integer").arg(key));
    *out = *number;
    return true;
}

bool readFlag(const QJsonObject& object, const QString& key, bool* out, QString* error) {
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined()) {
        *out = false;
        return true;
    }
    if (!value.isBool()) return fail(error, QStringLiteral("\"%1\" is not true or false").arg(key));
    *out = value.toBool();
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// DownloadItem

DownloadItem DownloadItem::copyWith(qint64 newDownloadedBytes, qint64 newTotalBytes, double newProgress,
                                    double newSpeed, std::optional<bool> newIsCompleted) const {
    // Only the counts, progress and speed change; isCompleted stays as it is unless a value is
    // given, and id, title and paths are always copied.
    DownloadItem copy = *this;
    copy.downloadedBytes = newDownloadedBytes;
    copy.totalBytes = newTotalBytes;
    copy.progress = newProgress;
    copy.speed = newSpeed;
    if (newIsCompleted) copy.isCompleted = *newIsCompleted;
    return copy;
}

QByteArray DownloadItem::toJsonText() const {
    // Progress and speed are not stored; fromJson derives them again from isCompleted.
    return storedjson::orderedObject({
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("imageUrl"), imageUrl},
        {QStringLiteral("localPath"), localPath},
        {QStringLiteral("originalUrl"), originalUrl},
        {QStringLiteral("isCompleted"), isCompleted},
        {QStringLiteral("totalBytes"), totalBytes},
        {QStringLiteral("downloadedBytes"), downloadedBytes},
    });
}

// Parsing the stored text again keeps the object form identical to what gets saved.
QJsonObject DownloadItem::toJson() const { return QJsonDocument::fromJson(toJsonText()).object(); }

std::optional<DownloadItem> DownloadItem::fromJson(const QJsonObject& object, QString* error) {
    DownloadItem item;
    // The && chain stops at the first failing field, so error describes that field and the later
    // fields are not read.
    const bool ok = readText(object, QStringLiteral("id"), &item.id, error) &&
                    readText(object, QStringLiteral("title"), &item.title, error) &&
                    readText(object, QStringLiteral("imageUrl"), &item.imageUrl, error) &&
                    readText(object, QStringLiteral("localPath"), &item.localPath, error) &&
                    readText(object, QStringLiteral("originalUrl"), &item.originalUrl, error) &&
                    readFlag(object, QStringLiteral("isCompleted"), &item.isCompleted, error) &&
                    readCount(object, QStringLiteral("totalBytes"), &item.totalBytes, error) &&
                    readCount(object, QStringLiteral("downloadedBytes"), &item.downloadedBytes, error);
    if (!ok) return std::nullopt;
    // A restored item is either complete (progress 1) or not started (0), and never has a speed.
    item.progress = item.isCompleted ? 1 : 0;
    item.speed = 0;
    return item;
}

// ---------------------------------------------------------------------------
// SpeedWindow

void SpeedWindow::add(qint64 bytes, qint64 atMs) {
    // Records older than kSpanMs relative to the newest one are dropped. This relies on atMs
    // coming from a clock that never goes back, so the oldest record is always at the front.
    _records.push_back({bytes, atMs});
    _bytes += bytes;
    while (!_records.empty() && atMs - _records.front().atMs > kSpanMs) {
        _bytes -= _records.front().bytes;
        _records.pop_front();
    }
}

double SpeedWindow::speed() const {
    if (_records.size() < 2) return 0;
    const qint64 spanMs = _records.back().atMs - _records.front().atMs;
    if (spanMs <= 0) return 0;
    // Example: 100 KiB recorded at 0 ms and 100 KiB at 500 ms give 204800 / 500 * 1000 = 409600
    // B/s. The bytes of the first record count too, even though they arrived at the start of the
    // span.
    return double(_bytes) / double(spanMs) * 1000.0;
}

// ---------------------------------------------------------------------------
// Formatters

QString formatBytes(qint64 bytes) {
    // Zero and negative counts both show as "0 B". Examples: 1536 gives "1.5 KB", 1048576 gives
    // "1.0 MB", and 2147483648 gives "2.00 GB".
    if (bytes < 1) return QStringLiteral("0 B");
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576) return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes >= 1073741824) return QString::number(bytes / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
    return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString formatSpeed(double bytesPerSecond) {
    // The negated comparison also catches NaN, which a plain `<= 0` test would let through.
    if (!(bytesPerSecond > 0)) return QStringLiteral("0 B/s");
    if (bytesPerSecond < 1024) return QString::number(bytesPerSecond, 'f', 0) + QStringLiteral(" B/s");
    if (bytesPerSecond >= 1048576)
        return QString::number(bytesPerSecond / 1048576.0, 'f', 1) + QStringLiteral(" MB/s");
    return QString::number(bytesPerSecond / 1024.0, 'f', 1) + QStringLiteral(" KB/s");
}

QString formatEta(qint64 downloadedBytes, qint64 totalBytes, double bytesPerSecond) {
    if (!(bytesPerSecond > 0) || totalBytes < 1) return {};
    const qint64 remaining = totalBytes - downloadedBytes;
    if (remaining < 1) return {};
    // Example: 150000 bytes left at 1000 B/s is 150 s, so ceil(2.5) gives "3min restantes". 59 s
    // or less is shown in seconds.
    const qint64 seconds = std::llround(double(remaining) / bytesPerSecond);
    if (seconds > 59) return QStringLiteral("%1min restantes").arg(qint64(std::ceil(seconds / 60.0)));
    return QStringLiteral("%1s restantes").arg(seconds);
}

// ---------------------------------------------------------------------------
// DownloadProvider

// One start of a download: its reply, its file, its counts and its speed window.
struct DownloadProvider::Transfer {
    // Two starts of the same id get different tokens, so a handler of an earlier start can tell
    // that it is no longer current.
    quint64 token = 0;
    QString id;
    QString path;
    // A client of its own: one shared client opens at most six connections
    // to a host, and a seventh download would wait at 0 B for a free one.
    QNetworkAccessManager* network = nullptr;
    QNetworkReply* reply = nullptr;
    QFile file;
    // The status check and the file opening happen once, on the first data or at finish, whichever
    // comes first.
    bool bodyStarted = false;
    // Stays 0 when the server gives no usable length; progress is then reported as unknown.
    qint64 expected = 0;
    qint64 received = 0;
    SpeedWindow window;
    // Set only by endTransfer; the handlers return at once afterwards.
    bool ended = false;
    // The suspended startDownload, taken and resumed at most once.
    std::coroutine_handle<> waiter;
};

// Suspends startDownload until its transfer has ended. It holds no owning
// pointer and is always a named local: GCC 12 destroys a braced awaiter
// temporary of a co_await expression twice, which dropped the transfer's
// last reference while the coroutine still held it.
struct DownloadProvider::TransferEnd {
    Transfer* transfer;
    // A transfer that has already ended lets startDownload go on without suspending.
    bool await_ready() const noexcept { return transfer->ended; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { transfer->waiter = handle; }
    void await_resume() const noexcept {}
};

DownloadProvider::DownloadProvider(QString folder, QObject* parent)
    : QObject(parent),
      _folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : std::move(folder)) {
    // This monotonic clock supplies the times the speed windows work with.
    _clock.start();
}

DownloadProvider::~DownloadProvider() {
    // Running downloads do not outlive the store: stop them and drop their partial files.
    const auto running = _running.values();
    _running.clear();
    for (const TransferPtr& transfer : running) discard(transfer);
}

QCoro::Task<void> DownloadProvider::init() {
    const auto fail = [](const QString& error) { logLine(QStringLiteral("DownloadProvider init error: ") + error); };
    QString error;
    Preferences* prefs = Preferences::instance(&error);
    if (!prefs) {
        fail(error);
        co_return;
    }
    // With no stored text the list stays empty and no signal is emitted.
    const std::optional<QString> stored = prefs->getString(prefkeys::downloadsMetadata);
    if (!stored) co_return;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(parseError.errorString());
        co_return;
    }
    if (!document.isArray()) {
        fail(QStringLiteral("the stored downloads are not a list"));
        co_return;
    }
    QList<DownloadItem> loaded;
    const QJsonArray array = document.array();
    // One bad entry stops the whole load and leaves _downloads as it was.
    for (qsizetype i = 0; i < array.size(); ++i) {
        std::optional<DownloadItem> item;
        if (array.at(i).isObject()) item = DownloadItem::fromJson(array.at(i).toObject(), &error);
        else error = QStringLiteral("not an object");
        if (!item) {
            fail(QStringLiteral("entry %1: %2").arg(i).arg(error));
            co_return;
        }
        // The stored text keeps what is left out here until the next save.
        if (item->isCompleted && QFileInfo(item->localPath).isFile()) loaded.append(std::move(*item));
    }
    _downloads = std::move(loaded);
    emit changed();
}

std::optional<DownloadItem> DownloadProvider::getById(const QString& id) const {
    const qsizetype i = indexOf(id);
    if (i < 0) return std::nullopt;
    return _downloads.at(i);
}

qsizetype DownloadProvider::indexOf(const QString& id) const {
    for (qsizetype i = 0; i < _downloads.size(); ++i) {
        if (_downloads.at(i).id == id) return i;
    }
    return -1;
}

QString DownloadProvider::buildPath(const QString& id) {
    // Every character outside letters, digits, '_' and '-' becomes '_', so "a b/c" gives "a_b_c".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    const QString base = QString(id).replace(unsafe, QStringLiteral("_"));
    const QDir dir(_folder);
    // Two starts of one id in the same millisecond (a cancel and a restart)
    // must not share a file: the later one takes the next free count.
    for (qint64 ms = _epochMs();; ++ms) {
        const QString path = dir.absoluteFilePath(QStringLiteral("%1_%2.mp4").arg(base, QString::number(ms)));
        const bool taken = QFileInfo::exists(path) || _pendingDeletes.contains(path) ||
                           std::any_of(_downloads.cbegin(), _downloads.cend(),
                                       [&](const DownloadItem& item) { return item.localPath == path; });
        if (!taken) return path;
    }
}

QCoro::Task<void> DownloadProvider::startDownload(QString id, QString imageUrl, QString title, QString url) {
    // Steps up to the registration never yield, so a double start cannot slip in.
    if (indexOf(id) >= 0) co_return;
    const std::optional<QUrl> address = streams::webUrl(url);
    if (!address) {
        logLine(QStringLiteral("Download error for %1: only http and https addresses are downloaded").arg(id));
        // failed is emitted from the event loop, after this call has returned, never during it.
        QMetaObject::invokeMethod(this, [this, id] { emit failed(id); }, Qt::QueuedConnection);
        co_return;
    }
    // The result is not checked; a folder that cannot be made shows up later as a failed file open
    // in beginBody.
    QDir().mkpath(_folder);

    DownloadItem item;
    item.id = id;
    item.title = title;
    item.imageUrl = imageUrl;
    item.localPath = buildPath(id);
    item.originalUrl = url;
    // The item is listed before the request is made, so the list shows it at 0 at once.
    _downloads.append(item);
    emit changed();

    auto transfer = std::make_shared<Transfer>();
    transfer->token = _nextToken++;
    transfer->id = id;
    transfer->path = item.localPath;
    _running.insert(id, transfer);

    QNetworkRequest request(*address);
    request.setRawHeader("User-Agent", "Mozilla/5.0 Reelvane/1.0");
    request.setRawHeader("Accept", "*/*");
    // No transparent compression: the sizes and counts are those of the file.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The manager is a child of the store and is deleted in endTransfer.
    transfer->network = new QNetworkAccessManager(this);
    QNetworkReply* reply = transfer->network->get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    transfer->reply = reply;
    // The lambdas hold the shared transfer, so it lives as long as these connections do;
    // endTransfer disconnects them.
    connect(reply, &QNetworkReply::readyRead, this, [this, transfer] { onReadyRead(transfer); });
    connect(reply, &QNetworkReply::finished, this, [this, transfer] { onFinished(transfer); });

    TransferEnd end{transfer.get()};
    co_await end;
    // The store may be gone by now: nothing of it is touched after the wait.
}

bool DownloadProvider::isCurrent(const TransferPtr& transfer) const {
    const auto it = _running.constFind(transfer->id);
    // A transfer is current only while it is the registered one for its id and carries the same
    // token.
    return it != _running.constEnd() && (*it)->token == transfer->token;
}

bool DownloadProvider::beginBody(const TransferPtr& transfer) {
    QNetworkReply* reply = transfer->reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP response arrived, for example after a connection failure.
    if (!status.isValid()) {
        fail(transfer, reply->errorString());
        return false;
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        fail(transfer, QStringLiteral("HTTP %1").arg(code));
        return false;
    }
    transfer->file.setFileName(transfer->path);
    // Truncate makes a file start empty. Unbuffered sends each write straight to the system, since
    // writeChunk already writes in pieces.
    if (!transfer->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(transfer, transfer->file.errorString());
        return false;
    }
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // A missing, unreadable or zero length gives 0, and writeChunk then reports the progress as
    // -1.
    transfer->expected = known && length > 0 ? length : 0;
    transfer->bodyStarted = true;
    // The counts start at 0 before the first chunk arrives, and the size becomes known here.
    updateDownloadState(transfer->id, 0, transfer->expected, 0, 0);
    return true;
}

// Everything the reply holds now is one chunk. It passes through one small
// buffer kept for the store's life: a fresh buffer for every chunk costs more
// (page faults) than the copy.
bool DownloadProvider::writeChunk(const TransferPtr& transfer) {
    // The buffer is allocated once, at kWritePieceBytes, and each read takes at most that much.
    if (_readBuffer.isEmpty()) _readBuffer.resize(kWritePieceBytes);
    qint64 chunkBytes = 0;
    for (;;) {
        const qint64 n = transfer->reply->read(_readBuffer.data(), _readBuffer.size());
        // A read of 0 means the reply is drained for now, and -1 means a read error; either ends
        // the loop, and errors reach onFinished.
        if (n <= 0) break;
        if (transfer->file.write(_readBuffer.constData(), n) != n) {
            fail(transfer, transfer->file.errorString());
            return false;
        }
        chunkBytes += n;
    }
    // An empty read produces no state update and no signal.
    if (chunkBytes == 0) return true;
    transfer->window.add(chunkBytes, _clock.elapsed());
    transfer->received += chunkBytes;
    // Example: 3 MiB received of 12 MiB expected gives 0.25; with an unknown length it is -1,
    // which updateDownloadState shows as 0.
    const double progress =
        transfer->expected < 1 ? -1.0 : double(transfer->received) / double(transfer->expected);
    updateDownloadState(transfer->id, transfer->received, transfer->expected, transfer->window.speed(), progress);
    return true;
}

void DownloadProvider::onReadyRead(const TransferPtr& transfer) {
    if (transfer->ended) return;
    if (!isCurrent(transfer)) {
        // Cancelled or replaced: stop reading and leave no file behind.
        discard(transfer);
        return;
    }
    // When beginBody fails it has already called fail, which ended the transfer.
    if (!transfer->bodyStarted && !beginBody(transfer)) return;
    writeChunk(transfer);
}

void DownloadProvider::onFinished(const TransferPtr& transfer) {
    if (transfer->ended) return;
    if (!isCurrent(transfer)) {
        discard(transfer);
        return;
    }
    QNetworkReply* reply = transfer->reply;
    if (reply->error() != QNetworkReply::NoError) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A status outside 2xx is preferred as the message over the network error text.
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
            fail(transfer, QStringLiteral("HTTP %1").arg(status.toInt()));
        else
            fail(transfer, reply->errorString());
        return;
    }
    // A body that never raised readyRead, for instance an empty one, still gets its file opened
    // and created here.
    if (!transfer->bodyStarted && !beginBody(transfer)) return;
    if (reply->bytesAvailable() > 0 && !writeChunk(transfer)) return;
    // A short body can only be detected when the length was known.
    if (transfer->expected >= 1 && transfer->received < transfer->expected) {
        fail(transfer, QStringLiteral("the body ended after %1 of %2 bytes")
                           .arg(transfer->received)
                           .arg(transfer->expected));
        return;
    }
    // The final close error check catches a write failure reported only when the file is closed.
    transfer->file.close();
    if (transfer->file.error() != QFileDevice::NoError) {
        fail(transfer, transfer->file.errorString());
        return;
    }
    // The transfer leaves _running before markCompleted, and endTransfer schedules the coroutine's
    // resumption for later.
    _running.remove(transfer->id);
    endTransfer(transfer);
    markCompleted(transfer->id, transfer->received);
}

void DownloadProvider::fail(const TransferPtr& transfer, const QString& error) {
    // Only the registered transfer of its id gets here (the others are discarded first).
    logLine(QStringLiteral("Download error for %1: %2").arg(transfer->id, error));
    endTransfer(transfer);
    transfer->file.close();
    _running.remove(transfer->id);
    const qsizetype i = indexOf(transfer->id);
    if (i >= 0) {
        _downloads.removeAt(i);
        emit changed();
    }
    emit failed(transfer->id);
    // The failed reply has let go of the file by now; errors are of no interest here.
    deleteFileLater(transfer->path, kFailureDeleteDelayMs, {});
}

void DownloadProvider::discard(const TransferPtr& transfer) {
    // The transfer is ended first, so its reply stops writing before the file is closed and
    // removed.
    endTransfer(transfer);
    transfer->file.close();
    // The path came from buildPath, so it lies inside the folder; the listed item, if any, is left
    // for the caller.
    QFile::remove(transfer->path);
}

// Stops the reply (if still open) and lets startDownload return. The waiting
// coroutine is resumed from the event loop, never from inside this store.
void DownloadProvider::endTransfer(const TransferPtr& transfer) {
    if (transfer->ended) return;
    transfer->ended = true;
    // The exchanges make sure that the reply and the manager are released only once. deleteLater
    // is used because this may run inside one of the reply's own signals.
    if (QNetworkReply* reply = std::exchange(transfer->reply, nullptr)) {
        // Disconnecting stops any later readyRead or finished from reaching the store's handlers.
        reply->disconnect(this);
        if (reply->isRunning()) reply->abort();
        reply->deleteLater();
    }
    if (QNetworkAccessManager* network = std::exchange(transfer->network, nullptr)) network->deleteLater();
    if (auto waiter = std::exchange(transfer->waiter, {})) {
        // The timer has no context object, so the coroutine resumes even if the store is gone by
        // then; startDownload touches nothing of the store after the wait.
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }
}

void DownloadProvider::cancelDownload(const QString& id) {
    // take() removes the transfer before it is discarded, so signals already queued for it find it
    // not current.
    if (const TransferPtr transfer = _running.take(id)) discard(transfer);
    const qsizetype i = indexOf(id);
    if (i < 0) return;
    const QString path = _downloads.at(i).localPath;
    _downloads.removeAt(i);
    emit changed();
    // The file is deleted after a delay, and its path stays reserved until then.
    deleteFileLater(path, kCancelDeleteDelayMs, QStringLiteral("Error deleting cancelled file: "));
}

void DownloadProvider::deleteFileLater(const QString& path, int delayMs, const QString& errorPrefix) {
    _pendingDeletes.insert(path);
    // The timer is tied to the store, so if the store is destroyed first the delayed delete never
    // runs.
    QTimer::singleShot(delayMs, this, [this, path, errorPrefix] {
        _pendingDeletes.remove(path);
        QString error;
        // An empty prefix means that failures are not logged.
        if (!removeFile(path, &error) && !errorPrefix.isEmpty()) logLine(errorPrefix + error);
    });
}

bool DownloadProvider::removeFile(const QString& path, QString* error) const {
    const QFileInfo info(path);
    // A path that does not exist and is not a dangling link counts as deleted.
    if (!info.exists() && !info.isSymLink()) return true;
    // Only files of the downloads folder are ever deleted, whatever the stored path says.
    const QString folder = QFileInfo(_folder).canonicalFilePath();
    const QString parent = info.absoluteDir().canonicalPath();
    // Both sides are resolved to canonical paths. A stored path such as "<folder>/../x.mp4"
    // resolves to the folder's parent and is refused, and a folder that cannot be resolved refuses
    // everything.
    if (folder.isEmpty() || parent != folder) {
        if (error) *error = QStringLiteral("%1 lies outside the downloads folder").arg(path);
        return false;
    }
    QFile file(path);
    if (file.remove()) return true;
    if (error) *error = file.errorString();
    return false;
}

QCoro::Task<void> DownloadProvider::deleteDownload(QString id) {
    const qsizetype i = indexOf(id);
    if (i < 0) co_return;
    if (const TransferPtr transfer = _running.take(id)) discard(transfer);
    const QString path = _downloads.at(i).localPath;
    _downloads.removeAt(i);
    // The list is saved before the file is removed, so a failed removal still drops the item from
    // the saved list.
    saveMetadata();
    emit changed();
    QString error;
    if (!removeFile(path, &error)) logLine(QStringLiteral("Error deleting completed download: ") + error);
}

void DownloadProvider::updateDownloadState(const QString& id, qint64 receivedBytes, qint64 totalBytes,
                                           double speed, double progress) {
    const qsizetype i = indexOf(id);
    if (i < 0) return;
    // A negative progress (length unknown) shows as 0, and values outside 0..1 are clamped, so 1.2
    // shows as 1.
    const double shown = progress < 0 ? 0.0 : std::clamp(progress, 0.0, 1.0);
    _downloads[i] = _downloads.at(i).copyWith(receivedBytes, totalBytes, shown, speed);
    emit changed();
}

void DownloadProvider::markCompleted(const QString& id, qint64 receivedBytes) {
    const qsizetype i = indexOf(id);
    if (i < 0) return;
    const DownloadItem& item = _downloads.at(i);
    // When the length was unknown, the received count becomes the total, so a finished item always
    // has a size.
    const qint64 size = item.totalBytes < 1 ? receivedBytes : item.totalBytes;
    _downloads[i] = item.copyWith(receivedBytes, size, 1.0, 0.0, true);
    saveMetadata();
    emit changed();
}

void DownloadProvider::saveMetadata() {
    QList<QByteArray> finished;
    for (const DownloadItem& item : std::as_const(_downloads)) {
        // Only completed items are saved, which is why init never restores a running download.
        if (item.isCompleted) finished.append(item.toJsonText());
    }
    QString error;
    Preferences* prefs = Preferences::instance(&error);
    if (!prefs || !prefs->setString(prefkeys::downloadsMetadata, QString::fromUtf8(storedjson::array(finished)), &error))
        logLine(QStringLiteral("DownloadProvider save error: ") + error);
}
