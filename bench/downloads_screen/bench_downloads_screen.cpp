// The downloads screen with 50 items, one of them a transfer from the local
// backend whose body arrives in small pieces (about 100 a second) at a low
// rate: the GUI thread's CPU time with the screen shown, less its CPU time
// with another page pushed over it, in percent of one core. Shown and hidden
// phases alternate so that a change of the machine's load hits both.
// The backend answers on its own thread; only the GUI thread is counted.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/providers/download_provider.h"
#include "app/screens/downloads_screen.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "testbackend/test_backend.h"
#include "ui/fonts.h"
#include "ui/navigator.h"
#include "ui/theme.h"

namespace {

constexpr int kItems = 50;
constexpr int kPhaseMs = 4000;
constexpr int kRounds = 4;
constexpr int kTransferMs = 2 * kRounds * kPhaseMs + 20000;  // outlasts every phase

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Percent of one core the GUI thread spends over `ms` of event loop.
double phasePercent(int ms) {
    const double start = threadCpuSeconds();
    QTest::qWait(ms);
    return (threadCpuSeconds() - start) / (ms / 1000.0) * 100.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::applyTheme(app);
    ui::loadBundledIconFonts(QStringLiteral(REELVANE_BUNDLE_DIR "/data/assets"));

    testbackend::TestBackend backend;
    QString error;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "bench_downloads_screen: the local backend did not start: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    Preferences::setStorePath(dir.filePath(QStringLiteral("prefs.ini")));
    Preferences::resetInstance();
    const QString folder = dir.filePath(QStringLiteral("downloads"));
    QDir().mkpath(folder);

    // 49 finished downloads, stored the way the store keeps them.
    QJsonArray stored;
    for (int i = 1; i < kItems; ++i) {
        DownloadItem item;
        item.id = QString::number(i);
        item.title = QStringLiteral("Película descargada número %1").arg(i);
        item.imageUrl = backend.siteUrl().toString() + QStringLiteral("/posters/movie/%1.png").arg(i);
        item.localPath = QDir(folder).filePath(item.id + QStringLiteral("_1700000000000.mp4"));
        item.originalUrl = QStringLiteral("https://cdn.example/%1.mp4").arg(i);
        item.isCompleted = true;
        QFile file(item.localPath);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(QByteArray(1024 * i, 'x'));
        item.totalBytes = item.downloadedBytes = 1024 * i;
        stored.append(item.toJson());
    }
    Preferences::instance()->setString(prefkeys::downloadsMetadata,
                                       QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    DownloadProvider store(folder);
    QCoro::waitFor(store.init());
    if (store.downloads().size() != kItems - 1) {
        std::fprintf(stderr, "bench_downloads_screen: the stored downloads were not listed\n");
        return 1;
    }

    QWidget window;
    window.resize(1280, 800);
    auto* navigator = new ui::Navigator(&window);
    navigator->resize(window.size());
    auto* screen = new DownloadsScreen(store, [](const PlayerRequest&) {});
    navigator->push(screen, ui::Transition::None);
    window.show();
    QTest::qWaitForWindowExposed(&window);

    // The running transfer: the sample file, its body spread over kTransferMs.
    backend.setFault(QStringLiteral("/media/sample_10s.mp4"), testbackend::Fault::slowBody(kTransferMs));
    const QString url = backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString();
    auto transfer = store.startDownload(QStringLiteral("running"), QString(), QStringLiteral("Descarga en curso"), url);
    if (!QTest::qWaitFor([&] {
            const auto item = store.getById(QStringLiteral("running"));
            return item && item->downloadedBytes > 0;
        }, 10000)) {
        std::fprintf(stderr, "bench_downloads_screen: the transfer did not start\n");
        return 1;
    }
    QTest::qWait(1000);  // posters loaded, the speed window filled

    std::vector<double> shown, hidden;
    const qint64 bytesBefore = store.getById(QStringLiteral("running"))->downloadedBytes;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < kRounds; ++round) {
        shown.push_back(phasePercent(kPhaseMs));
        navigator->push(new QWidget, ui::Transition::None);
        navigator->finishTransition();
        QTest::qWait(200);
        hidden.push_back(phasePercent(kPhaseMs));
        navigator->pop();
        navigator->finishTransition();
        QTest::qWait(200);
    }
    const auto item = store.getById(QStringLiteral("running"));
    if (!item || item->isCompleted) {
        std::fprintf(stderr, "bench_downloads_screen: the transfer ended before the phases did\n");
        return 1;
    }
    const double rate = double(item->downloadedBytes - bytesBefore) / (clock.elapsed() / 1000.0);
    const double s = median(shown), h = median(hidden);
    std::printf("downloads screen, %d items, one transfer at %.1f KB/s in pieces of about 10 ms\n", kItems,
                rate / 1000.0);
    std::printf("%-44s %8s\n", "GUI thread CPU, % of one core (median)", "");
    std::printf("%-44s %8.2f\n", "screen shown", s);
    std::printf("%-44s %8.2f\n", "screen hidden (a page over it)", h);
    std::printf("%-44s %8.2f  (goal < 5)\n", "shown less hidden", s - h);
    std::printf("phases of %d ms, %d rounds; shown:", kPhaseMs, kRounds);
    for (double v : shown) std::printf(" %.2f", v);
    std::printf("  hidden:");
    for (double v : hidden) std::printf(" %.2f", v);
    std::printf("\n");
    store.cancelDownload(QStringLiteral("running"));
    QTest::qWait(500);
    delete navigator;
    return 0;
}
