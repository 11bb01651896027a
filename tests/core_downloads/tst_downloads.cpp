/*
 * Exercises DownloadProvider end to end and checks the state announcements, the saved files, the
 * stored metadata preference and the logged debug lines. Most transfers go to a TestBackend whose
 * faults slow the body, inject an error status or cut it short. StreamingFileServer supplies
 * bodies that have no Content-Length. init gives each test a fresh temporary folder, a fresh
 * preferences file, cleared backend faults and request log, and emptied captured messages. The
 * last tests cover standalone helpers: the stored JSON form of DownloadItem, SpeedWindow, and the
 * byte, speed and remaining-time formatters.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroTask>
#include <csignal>
#include <sys/resource.h>

#include "app/providers/download_provider.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "testbackend/test_backend.h"
#include "tests/backend/log_capture.h"
#include "tests/core_downloads/streaming_file_server.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

using testbackend::Fault;
using testsupport::StreamingFileServer;

namespace {

// Debug-level messages captured since testlog::install() in initTestCase, emptied by init before
// each test.
QStringList debugLines() { return testlog::messages(QtDebugMsg); }

// Patterns are regular expressions; the tests anchor them with ^ so only whole log lines that
// start that way count.
int linesMatching(const QString& pattern) {
    return int(debugLines().filter(QRegularExpression(pattern)).size());
}

// Backend path of the sample; faults and the request log are keyed by it.
const QString kSample = QStringLiteral("/media/sample_10s.mp4");

// An unreadable file gives an empty array, so a comparison fails rather than the test crashing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tests expect nullopt after a failed or cancelled download, meaning the key was never written.
std::optional<QString> storedMetadata() { return Preferences::instance()->getString(prefkeys::downloadsMetadata); }

// Every state the store announced for one id.
struct StateLog {
    // One snapshot per change notification in which the id was present.
    QList<DownloadItem> states;
    // Counts every notification; comparing it with states.size() shows that every notification
    // carried the item.
    int notifications = 0;
    // The store is the connection's context, so the connection ends when the store is destroyed.
    void attach(DownloadProvider& store, const QString& id) {
        QObject::connect(&store, &DownloadProvider::changed, &store, [this, &store, id] {
            ++notifications;
            if (auto item = store.getById(id)) states.append(*item);
        });
    }
};

}  // namespace

// Lets QFETCH and addColumn use these types as data columns.
Q_DECLARE_METATYPE(ChunkRecord)
Q_DECLARE_METATYPE(StreamingFileServer::Framing)

class TstDownloads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Each slot with a _data partner runs once per row that partner adds.
    void completesWithContentLength();
    void completesWithoutContentLength_data();
    void completesWithoutContentLength();
    void failedTransfersLeaveNothing_data();
    void failedTransfersLeaveNothing();
    void unwritableFileTakesTheFailurePath_data();
    void unwritableFileTakesTheFailurePath();
    void eightParallelDownloadsFromOneHostAllMakeProgress();
    void refusesAddressesOtherThanHttp_data();
    void refusesAddressesOtherThanHttp();
    void acceptsAddressesAsWritten_data();
    void acceptsAddressesAsWritten();
    void secondStartOfTheSameIdDoesNothing();
    void cancelMidTransfer();
    void cancelThenImmediateRestart();
    void fileNames_data();
    void fileNames();
    void initKeepsFinishedDownloadsWithFiles_data();
    void initKeepsFinishedDownloadsWithFiles();
    void deleteRemovesItemMetadataAndFile();
    void deleteLeavesFilesOutsideTheFolder_data();
    void deleteLeavesFilesOutsideTheFolder();
    void storedFormRoundTrip();
    void speedWindow_data();
    void speedWindow();
    void formatBytes_data();
    void formatBytes();
    void formatSpeed_data();
    void formatSpeed();
    void formatEta_data();
    void formatEta();

private:
    // Not created here; the provider creates it when needed (fileNames relies on this with a
    // nested folder).
    QString folderPath() const { return _dir->filePath(QStringLiteral("Documents")); }
    // Hidden files are included, so a leftover hidden file still counts as left behind.
    QStringList filesInFolder() const { return QDir(folderPath()).entryList(QDir::Files | QDir::Hidden); }

    // Started once for the whole run; faults and the request log are reset per test in init.
    testbackend::TestBackend _backend;
    // Reference bytes that every completed download is compared against.
    QByteArray _sample;
    std::unique_ptr<QTemporaryDir> _dir;
};

// The sample must exceed 100,000 bytes, because completesWithoutContentLength builds its body from
// 100,000-byte slices of it.
void TstDownloads::initTestCase() {
    QString error;
    testlog::install();
    QVERIFY2(_backend.start(&error), qPrintable(error));
    _sample = readFile(buildpaths::mediaDir() + QStringLiteral("/sample_10s.mp4"));
    QVERIFY(_sample.size() > 100'000);
}

// The store path must be set before resetInstance so the next Preferences::instance() uses this
// test's file.
void TstDownloads::init() {
    _dir = std::make_unique<QTemporaryDir>();
    Preferences::setStorePath(_dir->filePath(QStringLiteral("prefs.ini")));
    Preferences::resetInstance();
    _backend.clearFaults();
    _backend.clearRequestLog();
    testlog::clear();
}

// Preferences are dropped before the folder holding their file is deleted.
void TstDownloads::cleanup() {
    Preferences::resetInstance();
    _dir.reset();
}

void TstDownloads::completesWithContentLength() {
    DownloadProvider store(folderPath());
    StateLog log;
    log.attach(store, QStringLiteral("42_ep_3"));
    // Small pieces, so that several chunks are reported.
    _backend.setFault(kSample, Fault::slowBody(200));
    // Arguments are the id, an image address, a title and the address to download; waitFor runs
    // the event loop until the task ends.
    QCoro::waitFor(store.startDownload(QStringLiteral("42_ep_3"), QStringLiteral("http://img/p.jpg"),
                                       QStringLiteral("Capítulo 3"), _backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString()));

    QCOMPARE(store.downloads().size(), 1);
    const DownloadItem done = store.downloads().first();
    QVERIFY(done.isCompleted);
    QCOMPARE(done.progress, 1.0);
    QCOMPARE(done.speed, 0.0);
    QCOMPARE(done.downloadedBytes, qint64(_sample.size()));
    QCOMPARE(done.totalBytes, qint64(_sample.size()));
    QCOMPARE(readFile(done.localPath), _sample);
    QCOMPARE(QFileInfo(done.localPath).absolutePath(), QDir(folderPath()).absolutePath());

    // Added, the size reported once, then one state per chunk rising to 1, then finished.
    QVERIFY2(log.states.size() >= 6, qPrintable(QString::number(log.states.size())));
    QCOMPARE(log.notifications, log.states.size());
    QCOMPARE(log.states[0].downloadedBytes, qint64(0));
    QCOMPARE(log.states[1].totalBytes, qint64(_sample.size()));
    // Skips the added state (0) and the size state (1) and stops before the last, finished state.
    // Each state in between must rise in bytes and have progress equal to downloaded over total.
    for (qsizetype i = 2; i + 1 < log.states.size(); ++i) {
        QVERIFY(log.states[i].downloadedBytes > log.states[i - 1].downloadedBytes);
        QCOMPARE(log.states[i].progress, double(log.states[i].downloadedBytes) / _sample.size());
        QVERIFY(!log.states[i].isCompleted);
    }
    // The last in-progress state carries a speed; the finished state has speed 0, as checked
    // above.
    QVERIFY(log.states[log.states.size() - 2].speed > 0);

    // The stored metadata holds the finished item.
    const QJsonArray stored = QJsonDocument::fromJson(storedMetadata().value_or(QString()).toUtf8()).array();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].toObject().value(QStringLiteral("localPath")).toString(), done.localPath);
    QCOMPARE(stored[0].toObject().value(QStringLiteral("totalBytes")).toInteger(), qint64(_sample.size()));

    // The request asked for the file as it is.
    const auto requests = _backend.requestsTo(kSample);
    // One request only, with the headers the provider sends; Accept-Encoding identity asks for the
    // body uncompressed.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].header("User-Agent"), QByteArray("Mozilla/5.0 Reelvane/1.0"));
    QCOMPARE(requests[0].header("Accept"), QByteArray("*/*"));
    QCOMPARE(requests[0].header("Accept-Encoding"), QByteArray("identity"));
}

void TstDownloads::completesWithoutContentLength_data() {
    QTest::addColumn<StreamingFileServer::Framing>("framing");
    QTest::newRow("body ends with the connection") << StreamingFileServer::Framing::CloseDelimited;
    QTest::newRow("chunked") << StreamingFileServer::Framing::Chunked;
}

// The body is 40 × 100,000 = 4,000,000 bytes, which the server sends as 16 pieces of up to 262,144
// bytes.
void TstDownloads::completesWithoutContentLength() {
    QFETCH(StreamingFileServer::Framing, framing);
    // A body large enough to come in several chunks.
    QByteArray body;
    for (int i = 0; i < 40; ++i) body += _sample.left(100'000);
    const QString source = _dir->filePath(QStringLiteral("source.bin"));
    QFile out(source);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(body);
    out.close();
    StreamingFileServer server;
    server.addFile(QStringLiteral("/v.mp4"), source, framing);
    // Fails when no port could be bound.
    QVERIFY(server.start());

    DownloadProvider store(folderPath());
    StateLog log;
    log.attach(store, QStringLiteral("7"));
    QCoro::waitFor(store.startDownload(QStringLiteral("7"), {}, QStringLiteral("Película"),
                                       server.url(QStringLiteral("/v.mp4")).toString()));

    // value(0) gives a default item when the list is empty, so the check fails instead of
    // crashing.
    const DownloadItem done = store.downloads().value(0);
    QVERIFY(done.isCompleted);
    QCOMPARE(done.totalBytes, qint64(body.size()));
    QCOMPARE(done.downloadedBytes, qint64(body.size()));
    QCOMPARE(readFile(done.localPath), body);
    QVERIFY(log.states.size() >= 4);
    // With no length known, every state before the last has total 0 and progress 0; only the
    // finished state reaches 1.
    for (qsizetype i = 0; i + 1 < log.states.size(); ++i) {
        QCOMPARE(log.states[i].progress, 0.0);
        QCOMPARE(log.states[i].totalBytes, qint64(0));
    }
    QCOMPARE(log.states.last().progress, 1.0);
}

// status 0 injects no status, and an empty message accepts any error text.
void TstDownloads::failedTransfersLeaveNothing_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");  // 0: no injected status
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("message");
    QTest::newRow("404") << kSample << 404 << false << QStringLiteral("HTTP 404");
    QTest::newRow("500") << kSample << 500 << false << QStringLiteral("HTTP 500");
    QTest::newRow("unknown file") << QStringLiteral("/media/none.mp4") << 0 << false << QStringLiteral("HTTP 404");
    QTest::newRow("body shorter than its length") << kSample << 0 << true << QString();
}

void TstDownloads::failedTransfersLeaveNothing() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(bool, cut);
    QFETCH(QString, message);
    if (status) _backend.setFault(path, Fault::withStatus(status, "<html>error page</html>", "text/html"));
    if (cut) _backend.setFault(path, Fault::cutMidBody());

    DownloadProvider store(folderPath());
    QSignalSpy changed(&store, &DownloadProvider::changed);
    // For "/media/none.mp4" the backend has no file and answers 404 on its own.
    QCoro::waitFor(store.startDownload(QStringLiteral("9"), {}, QStringLiteral("T"),
                                       _backend.baseUrl().toString() + path));

    QVERIFY(store.downloads().isEmpty());
    QVERIFY(!store.getById(QStringLiteral("9")));
    // At least one notification adds the item and one removes it.
    QVERIFY(changed.count() >= 2);  // added, removed
    // A given message must match the whole line, such as "Download error for 9: HTTP 404"; with no
    // message, any non-empty text after the prefix passes.
    const QString line = message.isEmpty() ? QStringLiteral("^Download error for 9: .+")
                                           : QStringLiteral("^Download error for 9: ") + message + '$';
    QCOMPARE(linesMatching(line), 1);
    QCOMPARE(storedMetadata(), std::nullopt);
    // Polled for up to 2 s, because the partial file may be removed after the task has ended.
    QTRY_VERIFY_WITH_TIMEOUT(filesInFolder().isEmpty(), 2000);
}

namespace {

// Caps the size of any file this process writes (as a full disk would) for
// its own life; writes past the cap fail with EFBIG instead of a signal.
class FileSizeCap {
public:
    // SIGXFSZ is ignored first so that a write past the limit returns an error instead of killing
    // the process. Only the soft limit is lowered, leaving the hard limit free for the restore.
    // ok() is false if setrlimit refused the new value.
    explicit FileSizeCap(rlim_t bytes) {
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &_old);
        rlimit capped = _old;
        capped.rlim_cur = bytes;
        _ok = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    // Restores in reverse order: the old limit first, then the old signal handler.
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldHandler);
    }
    bool ok() const { return _ok; }

private:
    rlimit _old{};
    void (*_oldHandler)(int) = nullptr;
    bool _ok = false;
};

}  // namespace

void TstDownloads::unwritableFileTakesTheFailurePath_data() {
    QTest::addColumn<bool>("folderIsAFile");
    QTest::newRow("the disk fills up mid-transfer") << false;
    QTest::newRow("the file cannot be created") << true;
}

// When folderIsAFile is set, a plain file sits where the folder should be, so the download file
// cannot be created. Otherwise a 64 KiB cap, below the sample's size, makes writing fail partway
// through.
void TstDownloads::unwritableFileTakesTheFailurePath() {
    QFETCH(bool, folderIsAFile);
    QString folder = folderPath();
    if (folderIsAFile) {
        folder = _dir->filePath(QStringLiteral("not a folder"));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    DownloadProvider store(folder);
    bool everCompleted = false;
    // Every change is scanned, so even a completed state that lasts only briefly is caught.
    QObject::connect(&store, &DownloadProvider::changed, &store, [&] {
        for (const DownloadItem& item : store.downloads()) everCompleted |= item.isCompleted;
    });
    _backend.setFault(kSample, Fault::slowBody(300));
    {
        // The cap is scoped to the download alone, so the checks afterwards, including any
        // preferences write, run without it.
        std::optional<FileSizeCap> cap;
        if (!folderIsAFile) {
            cap.emplace(64 * 1024);
            QVERIFY(cap->ok());
        }
        QCoro::waitFor(store.startDownload(QStringLiteral("full"), {}, QStringLiteral("T"),
                                           _backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString()));
    }
    QVERIFY(!everCompleted);
    QVERIFY(store.downloads().isEmpty());
    QCOMPARE(linesMatching(QStringLiteral("^Download error for full: .+")), 1);
    QCOMPARE(storedMetadata(), std::nullopt);
    // Only meaningful when the folder is real; in the other row the folder path names a file.
    if (!folderIsAFile) QTRY_VERIFY_WITH_TIMEOUT(filesInFolder().isEmpty(), 2000);
}

void TstDownloads::eightParallelDownloadsFromOneHostAllMakeProgress() {
    constexpr int kCount = 8;
    DownloadProvider store(folderPath());
    // Each body takes a few seconds: all of them run at the same time.
    _backend.setFault(kSample, Fault::slowBody(4000));
    const QString url = _backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString();
    std::vector<QCoro::Task<void>> transfers;
    for (int i = 0; i < kCount; ++i)
        transfers.push_back(store.startDownload(QString::number(i), {}, QStringLiteral("T"), url));
    QCOMPARE(store.downloads().size(), kCount);

    // Both lambdas re-read downloads() on each call, so the polling below sees live values.
    const auto receiving = [&] {
        return std::count_if(store.downloads().cbegin(), store.downloads().cend(),
                             [](const DownloadItem& item) { return item.downloadedBytes > 0; });
    };
    const auto completed = [&] {
        return std::count_if(store.downloads().cbegin(), store.downloads().cend(),
                             [](const DownloadItem& item) { return item.isCompleted; });
    };
    // Waits up to 20 s for whichever comes first: all eight receiving bytes, or any one
    // completing. The two checks after it then fail if a transfer finished before the others had
    // started.
    QTRY_VERIFY_WITH_TIMEOUT(receiving() == kCount || completed() > 0, 20000);
    // Every transfer got bytes before the first one finished.
    QCOMPARE(completed(), 0);
    QCOMPARE(receiving(), kCount);

    // The tasks are awaited in order; each must have completed with the full sample.
    for (auto& transfer : transfers) QCoro::waitFor(std::move(transfer));
    QCOMPARE(completed(), kCount);
    for (const DownloadItem& item : store.downloads()) QCOMPARE(readFile(item.localPath), _sample);
}

void TstDownloads::refusesAddressesOtherThanHttp_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("data") << QStringLiteral("data:video/mp4;base64,AAAA");
    QTest::newRow("qrc") << QStringLiteral("qrc:/config.json");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/x.mp4");
    QTest::newRow("no scheme") << QStringLiteral("/etc/hostname");
    QTest::newRow("no host") << QStringLiteral("http:///media/sample_10s.mp4");
    QTest::newRow("lookalike scheme") << QStringLiteral("httpx://127.0.0.1/x.mp4");
    QTest::newRow("empty") << QString();
}

// An address is refused before any item is added: no notification, no file, and one error line.
void TstDownloads::refusesAddressesOtherThanHttp() {
    QFETCH(QString, url);
    DownloadProvider store(folderPath());
    QSignalSpy changed(&store, &DownloadProvider::changed);
    QCoro::waitFor(store.startDownload(QStringLiteral("x"), {}, QStringLiteral("T"), url));
    QVERIFY(store.downloads().isEmpty());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(linesMatching(QStringLiteral("^Download error for x: only http and https")), 1);
    QVERIFY(filesInFolder().isEmpty());
}

// Addresses as the backend writes them: blanks around, a "|" or a space in the query.
void TstDownloads::acceptsAddressesAsWritten_data() {
    QTest::addColumn<QString>("suffix");
    QTest::newRow("blanks around") << QStringLiteral(" ");
    QTest::newRow("bar in the query") << QStringLiteral("?s=a|b");
    QTest::newRow("space in the query") << QStringLiteral("?s=a b");
}

void TstDownloads::acceptsAddressesAsWritten() {
    QFETCH(QString, suffix);
    DownloadProvider store(folderPath());
    // Two leading blanks are always added; for the first row the suffix adds a trailing one.
    const QString url = QStringLiteral("  ") + _backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString() + suffix;
    QCoro::waitFor(store.startDownload(QStringLiteral("x"), {}, QStringLiteral("T"), url));
    QCOMPARE(store.downloads().size(), 1);
    QVERIFY(store.downloads().first().isCompleted);
    QCOMPARE(readFile(store.downloads().first().localPath), _sample);
    // It is kept as it was handed in: the details page finds it by that address.
    QCOMPARE(store.downloads().first().originalUrl, url);
}

// A second start with the same id, while the first is running and again after it has finished,
// changes nothing: the title stays "T", the backend sees one request, and one file exists.
void TstDownloads::secondStartOfTheSameIdDoesNothing() {
    DownloadProvider store(folderPath());
    _backend.setFault(kSample, Fault::slowBody(500));
    const QString url = _backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString();
    auto first = store.startDownload(QStringLiteral("1"), {}, QStringLiteral("T"), url);
    // Returns at once because the start is ignored; the first transfer is still running.
    QCoro::waitFor(store.startDownload(QStringLiteral("1"), {}, QStringLiteral("Otro"), url));  // while running
    QCoro::waitFor(first);
    QCoro::waitFor(store.startDownload(QStringLiteral("1"), {}, QStringLiteral("Otro"), url));  // after finishing
    QCOMPARE(store.downloads().size(), 1);
    QCOMPARE(store.downloads().first().title, QStringLiteral("T"));
    QVERIFY(store.downloads().first().isCompleted);
    QCOMPARE(_backend.requestsTo(kSample).size(), 1);
    QCOMPARE(filesInFolder().size(), 1);
}

// Waits until bytes have arrived so the partial file exists. Cancelling is synchronous: the item
// is gone and exactly one notification has fired. After the delayed deletion window, no further
// notification and no "Error deleting" line may appear.
void TstDownloads::cancelMidTransfer() {
    DownloadProvider store(folderPath());
    _backend.setFault(kSample, Fault::slowBody(4000));
    auto task = store.startDownload(QStringLiteral("5"), {}, QStringLiteral("T"),
                                    _backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString());
    QTRY_VERIFY(store.getById(QStringLiteral("5")).value_or(DownloadItem{}).downloadedBytes > 0);
    QCOMPARE(filesInFolder().size(), 1);

    QSignalSpy changed(&store, &DownloadProvider::changed);
    store.cancelDownload(QStringLiteral("5"));
    QVERIFY(store.downloads().isEmpty());
    QCOMPARE(changed.count(), 1);
    QCoro::waitFor(task);  // the transfer has ended
    QTRY_VERIFY_WITH_TIMEOUT(filesInFolder().isEmpty(), 2000);
    QCOMPARE(storedMetadata(), std::nullopt);
    // Past the provider's deferred deletion, with a 100 ms margin.
    QTest::qWait(DownloadProvider::kCancelDeleteDelayMs + 100);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(linesMatching(QStringLiteral("^Error deleting")), 0);
}

// A fixed clock gives both starts the same timestamp. The restart must still get a different path
// than the cancelled file, or that file's delayed deletion would remove the new one.
void TstDownloads::cancelThenImmediateRestart() {
    DownloadProvider store(folderPath());
    // Both starts fall in the same millisecond.
    store.setEpochClock([] { return qint64(1'700'000'000'000); });
    const QString url = _backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString();
    _backend.setFault(kSample, Fault::slowBody(4000), 1);  // only the first request is slow
    auto first = store.startDownload(QStringLiteral("5"), {}, QStringLiteral("T"), url);
    QTRY_VERIFY(store.getById(QStringLiteral("5")).value_or(DownloadItem{}).downloadedBytes > 0);
    // Read before cancelling, because cancelling removes the item.
    const QString cancelledPath = store.getById(QStringLiteral("5"))->localPath;

    store.cancelDownload(QStringLiteral("5"));
    // Starts again before the cancelled transfer's task has ended.
    auto second = store.startDownload(QStringLiteral("5"), {}, QStringLiteral("T"), url);
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    // Past the cancelled file's delayed deletion.
    QTest::qWait(DownloadProvider::kCancelDeleteDelayMs + 200);

    QCOMPARE(store.downloads().size(), 1);
    const DownloadItem done = store.downloads().first();
    QVERIFY(done.isCompleted);
    QCOMPARE(done.downloadedBytes, qint64(_sample.size()));
    QCOMPARE(readFile(done.localPath), _sample);
    QVERIFY(done.localPath != cancelledPath);
    // Only the restarted file remains, and there are two requests: the cancelled one and the
    // restart.
    QCOMPARE(filesInFolder(), QStringList{QFileInfo(done.localPath).fileName()});
    const QJsonArray stored = QJsonDocument::fromJson(storedMetadata().value_or(QString()).toUtf8()).array();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(_backend.requestsTo(kSample).size(), 2);
}

// The expected prefix is the id with some characters turned into '_', followed by '_'. For
// example, "a/b c" gives "a_b_c_", "../x" gives "___x_", and in "año-1" the 'ñ' becomes '_' while
// '-' stays.
void TstDownloads::fileNames_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("episode id") << QStringLiteral("42_ep_3") << QStringLiteral("42_ep_3_");
    QTest::newRow("episode id of season 2") << QStringLiteral("42_ep_3_s2") << QStringLiteral("42_ep_3_s2_");
    QTest::newRow("slash and blank") << QStringLiteral("a/b c") << QStringLiteral("a_b_c_");
    QTest::newRow("climbing out") << QStringLiteral("../x") << QStringLiteral("___x_");
    QTest::newRow("letters beyond ascii") << QStringLiteral("año-1") << QStringLiteral("a_o-1_");
}

void TstDownloads::fileNames() {
    QFETCH(QString, id);
    QFETCH(QString, prefix);
    // The folder does not exist yet: the first download creates it.
    DownloadProvider store(folderPath() + QStringLiteral("/nested"));
    // Brackets the start so the timestamp in the name can be checked to lie between these two
    // times.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QCoro::waitFor(store.startDownload(id, {}, QStringLiteral("T"),
                                       _backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString()));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const DownloadItem done = store.downloads().value(0);
    QVERIFY(done.isCompleted);
    const QFileInfo file(done.localPath);
    QCOMPARE(file.absolutePath(), QDir(folderPath() + QStringLiteral("/nested")).absolutePath());
    // Expects the prefix, then the digits of a millisecond timestamp, then ".mp4".
    const QRegularExpressionMatch m =
        QRegularExpression('^' + QRegularExpression::escape(prefix) + QStringLiteral("(\\d+)\\.mp4$")).match(file.fileName());
    QVERIFY2(m.hasMatch(), qPrintable(file.fileName()));
    QVERIFY(m.captured(1).toLongLong() >= before && m.captured(1).toLongLong() <= after);

    // With a fixed clock the name is exact; a second id of the same name takes the next count.
    store.setEpochClock([] { return qint64(1'700'000'000'000); });
    // '#' and '?' both become '_', so both ids give the same name. With the clock at
    // 1700000000000, the first gets "<prefix>_1700000000000.mp4" and the second gets
    // "<prefix>_1700000000001.mp4".
    QCoro::waitFor(store.startDownload(id + QStringLiteral("#"), {}, QStringLiteral("T"),
                                       _backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString()));
    QCoro::waitFor(store.startDownload(id + QStringLiteral("?"), {}, QStringLiteral("T"),
                                       _backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString()));
    QCOMPARE(QFileInfo(store.downloads().value(1).localPath).fileName(), prefix + QStringLiteral("_1700000000000.mp4"));
    QCOMPARE(QFileInfo(store.downloads().value(2).localPath).fileName(), prefix + QStringLiteral("_1700000000001.mp4"));
}

// Rows marked fails must load nothing and log one init error; the others load exactly the listed
// ids.
void TstDownloads::initKeepsFinishedDownloadsWithFiles_data() {
    QTest::addColumn<QString>("stored");  // "%1": a path whose file exists, "%2": a missing one
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("fails");
    QTest::newRow("missing file dropped")
        << R"([{"id":"a","localPath":"%1","isCompleted":true},{"id":"b","localPath":"%2","isCompleted":true}])"
        << QStringList{"a"} << false;
    QTest::newRow("unfinished dropped")
        << R"([{"id":"a","localPath":"%1","isCompleted":false},{"id":"c","localPath":"%1","isCompleted":true}])"
        << QStringList{"c"} << false;
    QTest::newRow("absent flag is unfinished") << R"([{"id":"a","localPath":"%1"}])" << QStringList{} << false;
    QTest::newRow("nulls take defaults")
        << R"([{"id":"a","title":null,"localPath":"%1","isCompleted":true,"totalBytes":null}])" << QStringList{"a"} << false;
    QTest::newRow("count as text") << R"([{"id":"a","localPath":"%1","isCompleted":true,"totalBytes":"x"}])"
                                   << QStringList{} << true;
    QTest::newRow("fractional count") << R"([{"id":"a","localPath":"%1","isCompleted":true,"downloadedBytes":1.5}])"
                                      << QStringList{} << true;
    QTest::newRow("flag as text") << R"([{"id":"a","localPath":"%1","isCompleted":"true"}])" << QStringList{} << true;
    QTest::newRow("id as number") << R"([{"id":1,"localPath":"%1","isCompleted":true}])" << QStringList{} << true;
    QTest::newRow("not json") << "[{" << QStringList{} << true;
    QTest::newRow("not a list") << R"({"id":"a"})" << QStringList{} << true;
    QTest::newRow("element not an object") << R"([{"id":"a","localPath":"%1","isCompleted":true},7])"
                                           << QStringList{} << true;
}

// kept.mp4 is the existing file; gone.mp4 is never created.
void TstDownloads::initKeepsFinishedDownloadsWithFiles() {
    QFETCH(QString, stored);
    QFETCH(QStringList, ids);
    QFETCH(bool, fails);
    QVERIFY(QDir().mkpath(folderPath()));
    const QString present = folderPath() + QStringLiteral("/kept.mp4");
    QFile file(present);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("video");
    file.close();
    const QString text = QString(stored).replace(QStringLiteral("%1"), present)
                             .replace(QStringLiteral("%2"), folderPath() + QStringLiteral("/gone.mp4"));
    QVERIFY(Preferences::instance()->setString(prefkeys::downloadsMetadata, text));

    DownloadProvider store(folderPath());
    QSignalSpy changed(&store, &DownloadProvider::changed);
    QCoro::waitFor(store.init());
    QStringList loaded;
    // Loaded items have progress 1 and speed 0. The title is empty, because the stored text either
    // has no title or has it as null.
    for (const auto& item : store.downloads()) {
        loaded << item.id;
        QCOMPARE(item.progress, 1.0);
        QCOMPARE(item.speed, 0.0);
        QCOMPARE(item.title, QString());
    }
    QCOMPARE(loaded, ids);
    // A successful load notifies once, even when nothing is kept; a failed load does not notify at
    // all.
    QCOMPARE(changed.count(), fails ? 0 : 1);
    QCOMPARE(linesMatching(QStringLiteral("^DownloadProvider init error: .+")), fails ? 1 : 0);
    // The stored text stays as written, even when entries were dropped.
    QCOMPARE(storedMetadata(), std::optional<QString>(text));  // not rewritten
}

void TstDownloads::deleteRemovesItemMetadataAndFile() {
    DownloadProvider store(folderPath());
    const QString url = _backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString();
    QCoro::waitFor(store.startDownload(QStringLiteral("1"), {}, QStringLiteral("Uno"), url));
    QCoro::waitFor(store.startDownload(QStringLiteral("2"), {}, QStringLiteral("Dos"), url));
    QCOMPARE(filesInFolder().size(), 2);

    QSignalSpy changed(&store, &DownloadProvider::changed);
    // Deleting "1" removes its item and its file with one notification; the file of "2" stays.
    QCoro::waitFor(store.deleteDownload(QStringLiteral("1")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(store.downloads().size(), 1);
    QCOMPARE(filesInFolder(), QStringList{QFileInfo(store.downloads().first().localPath).fileName()});

    // A restarted store lists what is left.
    DownloadProvider restarted(folderPath());
    // A new store built from the preferences sees only "2", with its title and byte count restored
    // from the stored form.
    QCoro::waitFor(restarted.init());
    QCOMPARE(restarted.downloads().size(), 1);
    QCOMPARE(restarted.downloads().first().id, QStringLiteral("2"));
    QCOMPARE(restarted.downloads().first().title, QStringLiteral("Dos"));
    QCOMPARE(restarted.downloads().first().totalBytes, qint64(_sample.size()));
}

// "Documents/../keep.mp4" starts inside the folder as written but resolves outside it.
void TstDownloads::deleteLeavesFilesOutsideTheFolder_data() {
    QTest::addColumn<QString>("relative");  // to the temporary folder that holds Documents
    QTest::newRow("another folder") << QStringLiteral("elsewhere/keep.mp4");
    QTest::newRow("climbing out of the folder") << QStringLiteral("Documents/../keep.mp4");
}

// The file exists, so the item loads. Deleting it drops the item and leaves metadata "[]", but the
// file is kept and an error is logged. The same stored entry is then loaded into a fresh store and
// cancelled.
void TstDownloads::deleteLeavesFilesOutsideTheFolder() {
    QFETCH(QString, relative);
    QVERIFY(QDir().mkpath(folderPath()));
    const QString path = _dir->filePath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not ours");
    file.close();
    const QString stored = QStringLiteral(R"([{"id":"o","localPath":"%1","isCompleted":true}])").arg(path);
    QVERIFY(Preferences::instance()->setString(prefkeys::downloadsMetadata, stored));

    DownloadProvider store(folderPath());
    QCoro::waitFor(store.init());
    QCOMPARE(store.downloads().size(), 1);
    QCoro::waitFor(store.deleteDownload(QStringLiteral("o")));
    QVERIFY(store.downloads().isEmpty());
    QVERIFY(QFile::exists(path));
    QCOMPARE(readFile(path), QByteArray("not ours"));
    QCOMPARE(linesMatching(QStringLiteral("^Error deleting completed download: .*outside the downloads folder")), 1);
    QCOMPARE(storedMetadata(), std::optional<QString>(QStringLiteral("[]")));

    // Cancelling it (the screens never do) leaves the file too.
    QVERIFY(Preferences::instance()->setString(prefkeys::downloadsMetadata, stored));
    DownloadProvider again(folderPath());
    QCoro::waitFor(again.init());
    again.cancelDownload(QStringLiteral("o"));
    // Waits past the deferred deletion so its attempt, and the error it logs, have happened.
    QTest::qWait(DownloadProvider::kCancelDeleteDelayMs + 100);
    QVERIFY(QFile::exists(path));
    QCOMPARE(linesMatching(QStringLiteral("^Error deleting cancelled file: .*outside the downloads folder")), 1);
}

// The stored form starts with id and title and ends with isCompleted, totalBytes and
// downloadedBytes. Progress and speed are not stored; reading back gives progress 1 and speed 0.
// Counts of 5,000,000,000 exceed 32 bits.
void TstDownloads::storedFormRoundTrip() {
    DownloadItem item;
    item.id = QStringLiteral("42_ep_3");
    item.title = QStringLiteral("Título \"con\" comillas");
    item.imageUrl = QStringLiteral("http://img/a.jpg?x=1&y=2");
    item.localPath = QStringLiteral("/tmp/d/42_ep_3_1.mp4");
    item.originalUrl = QStringLiteral("https://v/a.mp4");
    item.isCompleted = true;
    item.totalBytes = 5'000'000'000;
    item.downloadedBytes = 5'000'000'000;
    item.progress = 0.5;
    item.speed = 12;
    const QByteArray text = item.toJsonText();
    QVERIFY2(text.startsWith(R"({"id":"42_ep_3","title":)"), text.constData());
    QVERIFY(text.endsWith(R"("isCompleted":true,"totalBytes":5000000000,"downloadedBytes":5000000000})"));
    QVERIFY(!text.contains("progress") && !text.contains("speed"));
    const auto back = DownloadItem::fromJson(item.toJson());
    QVERIFY(back);
    QCOMPARE(back->toJsonText(), text);
    QCOMPARE(back->progress, 1.0);
    QCOMPARE(back->speed, 0.0);
}

// Each record is bytes then milliseconds; speed is the bytes kept over the span between the first
// and last kept record. For example, 2000 bytes over 500 ms gives 4000 B/s. With 9000@0, 100@1000
// and 100@1600, the first is more than 1500 ms older than the last and is dropped, leaving 200
// bytes over 600 ms. A zero span gives 0.
void TstDownloads::speedWindow_data() {
    QTest::addColumn<QList<ChunkRecord>>("chunks");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("kept");
    QTest::newRow("none") << QList<ChunkRecord>{} << 0.0 << 0;
    QTest::newRow("one") << QList<ChunkRecord>{{1000, 0}} << 0.0 << 1;
    QTest::newRow("same millisecond") << QList<ChunkRecord>{{1000, 5}, {1000, 5}} << 0.0 << 2;
    QTest::newRow("two over 500 ms") << QList<ChunkRecord>{{1000, 0}, {1000, 500}} << 4000.0 << 2;
    QTest::newRow("exactly 1.5 s apart kept") << QList<ChunkRecord>{{300, 0}, {300, 1500}} << 400.0 << 2;
    QTest::newRow("older than 1.5 s dropped")
        << QList<ChunkRecord>{{9000, 0}, {100, 1000}, {100, 1600}} << 200.0 / 600.0 * 1000.0 << 2;
}

void TstDownloads::speedWindow() {
    QFETCH(QList<ChunkRecord>, chunks);
    QFETCH(double, speed);
    QFETCH(int, kept);
    SpeedWindow window;
    for (const ChunkRecord& c : chunks) window.add(c.bytes, c.atMs);
    QCOMPARE(window.speed(), speed);
    QCOMPARE(int(window.size()), kept);
}

// Below 1024 the result is whole bytes, and negatives show as 0. KB and MB get one decimal and GB
// two. The unit follows the raw value, so 1048575 stays "1024.0 KB"; 1280/1024 = 1.25 shows as
// "1.3".
void TstDownloads::formatBytes_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << qint64(-5) << "0 B";
    QTest::newRow("0") << qint64(0) << "0 B";
    QTest::newRow("1") << qint64(1) << "1 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.0 KB";
    QTest::newRow("1280 tie rounds up") << qint64(1280) << "1.3 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    QTest::newRow("1048575") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
    QTest::newRow("1073741823") << qint64(1073741823) << "1024.0 MB";
    QTest::newRow("1073741824") << qint64(1073741824) << "1.00 GB";
    QTest::newRow("5 GB") << qint64(5368709120) << "5.00 GB";
}

void TstDownloads::formatBytes() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(::formatBytes(bytes), text);
}

void TstDownloads::formatSpeed_data() {
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "0 B/s";
    QTest::newRow("negative") << -3.0 << "0 B/s";
    QTest::newRow("512.4") << 512.4 << "512 B/s";
    QTest::newRow("1023.6") << 1023.6 << "1024 B/s";
    QTest::newRow("2048") << 2048.0 << "2.0 KB/s";
    QTest::newRow("1048575") << 1048575.0 << "1024.0 KB/s";
    QTest::newRow("3145728") << 3145728.0 << "3.0 MB/s";
}

void TstDownloads::formatSpeed() {
    QFETCH(double, speed);
    QFETCH(QString, text);
    QCOMPARE(::formatSpeed(speed), text);
}

// Seconds are (total − downloaded) / speed, rounded to the nearest second. Under 60 they show as
// seconds; from 60 up, as minutes rounded up, so 61 s shows as 2min and 59.5 s, rounded to 60, as
// 1min. Zero speed, an unknown total, or nothing left gives an empty string.
void TstDownloads::formatEta_data() {
    QTest::addColumn<qint64>("downloaded");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("text");
    QTest::newRow("30 s") << qint64(1000) << qint64(4000) << 100.0 << "30s restantes";
    QTest::newRow("60 s is one minute") << qint64(0) << qint64(6000) << 100.0 << "1min restantes";
    QTest::newRow("61 s rounds up") << qint64(0) << qint64(6100) << 100.0 << "2min restantes";
    QTest::newRow("59.5 s rounds to 60") << qint64(0) << qint64(5950) << 100.0 << "1min restantes";
    QTest::newRow("59.4 s") << qint64(0) << qint64(5940) << 100.0 << "59s restantes";
    QTest::newRow("three minutes") << qint64(0) << qint64(18000) << 100.0 << "3min restantes";
    QTest::newRow("no speed") << qint64(0) << qint64(6000) << 0.0 << "";
    QTest::newRow("unknown size") << qint64(10) << qint64(0) << 100.0 << "";
    QTest::newRow("nothing left") << qint64(6000) << qint64(6000) << 100.0 << "";
    QTest::newRow("more than expected") << qint64(7000) << qint64(6000) << 100.0 << "";
}

void TstDownloads::formatEta() {
    QFETCH(qint64, downloaded);
    QFETCH(qint64, total);
    QFETCH(double, speed);
    QFETCH(QString, text);
    QCOMPARE(::formatEta(downloaded, total, speed), text);
}

REELVANE_TEST_GUILESS_MAIN(tst_core_downloads, TstDownloads)
#include "tst_downloads.moc"
