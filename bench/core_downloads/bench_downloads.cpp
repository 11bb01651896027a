// Downloading a 256 MB file from loopback with DownloadProvider, against
// `curl -o` on the same file in the same run. The store should reach at least
// 0.9 of curl's throughput, and the process should grow by less than 32 MB
// of resident memory while the transfer runs (the body goes straight to disk).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/providers/download_provider.h"
#include "app/services/preferences.h"
#include "tests/core_downloads/streaming_file_server.h"

namespace {

// 256 MiB, written as 256 copies of one 1 MiB block.
constexpr qint64 kFileBytes = 256LL * 1024 * 1024;

QTemporaryDir* workDir = nullptr;
testsupport::StreamingFileServer* server = nullptr;

// Reads VmRSS, given in kB, from Linux procfs; for example, "VmRSS:   123456 kB" yields 123456 ×
// 1024 bytes. If the file cannot be opened or has no such line, the result is 0.
qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// The highest resident size seen while it lives, sampled every 5 ms.
class PeakResident {
public:
    // The members are declared with _thread last, so both atomics exist before the sampling thread
    // starts reading them.
    PeakResident() : _peak(residentBytes()), _thread([this] {
        while (!_stop) {
            const qint64 now = residentBytes();
            if (now > _peak) _peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }) {}
    ~PeakResident() { stop(); }
    // The joinable check makes a second call, such as the one from the destructor, a no-op that
    // returns the same peak.
    qint64 stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
        return _peak;
    }

private:
    std::atomic<bool> _stop{false};
    std::atomic<qint64> _peak;
    std::thread _thread;
};

bool makeSourceFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // Seed 42 makes the content identical across runs; fillRange counts quint32 values, hence size
    // / 4.
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    // kFileBytes is an exact multiple of the block, so the loop writes exactly 256 blocks.
    for (qint64 written = 0; written < kFileBytes; written += block.size()) {
        if (file.write(block) != block.size()) return false;
    }
    return true;
}

// Timing includes starting the process. -f makes an HTTP error give a non-zero exit. Returns -1 on
// a 120 s timeout, a failure or a wrong size; otherwise the output is removed before the store's
// run.
double curlSeconds(const QString& target) {
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), target,
                                        server->url(QStringLiteral("/big.mp4")).toString()});
    if (!curl.waitForFinished(120'000) || curl.exitCode() != 0) return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (QFileInfo(target).size() != kFileBytes) return -1;
    QFile::remove(target);
    return seconds;
}

double providerSeconds(const QString& folder, qint64* residentGrowth) {
    // A new store per iteration, so no state carries over between runs.
    DownloadProvider store(folder);
    int notifications = 0;
    QObject::connect(&store, &DownloadProvider::changed, [&] { ++notifications; });
    // Pending events are handled before the resident baseline and the timer start, keeping that
    // work out of both.
    QCoreApplication::processEvents();
    const qint64 before = residentBytes();
    PeakResident peak;
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(store.startDownload(QStringLiteral("big"), {}, QStringLiteral("Grande"),
                                       server->url(QStringLiteral("/big.mp4")).toString()));
    const double seconds = timer.nsecsElapsed() / 1e9;
    *residentGrowth = peak.stop() - before;
    const auto item = store.getById(QStringLiteral("big"));
    // -1 marks a failed download; the completed file is removed so the next run starts without it.
    if (!item || !item->isCompleted || QFileInfo(item->localPath).size() != kFileBytes) return -1;
    QFile::remove(item->localPath);
    benchmark::DoNotOptimize(notifications);
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // This expects a non-empty vector; for example, {3, 1, 2, 4} sorts to 1 2 3 4 and gives (2 +
    // 3) / 2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One iteration: curl, then the store, on the same file. The machine may be
// shared, so the figures are the medians of the iterations.
void DownloadAgainstCurl(benchmark::State& state) {
    const QString folder = workDir->filePath(QStringLiteral("Documents"));
    std::vector<double> curlRates, storeRates, ratios;
    qint64 worstGrowth = 0;
    for (auto _ : state) {
        const double c = curlSeconds(workDir->filePath(QStringLiteral("curl.out")));
        qint64 growth = 0;
        const double s = providerSeconds(folder, &growth);
        if (c <= 0 || s <= 0) {
            state.SkipWithError("a download failed");
            return;
        }
        curlRates.push_back(kFileBytes / c / 1048576.0);
        storeRates.push_back(kFileBytes / s / 1048576.0);
        // c / s is the store's throughput over curl's; for example, curl taking 2 s and the store
        // 2.2 s gives 0.91.
        ratios.push_back(c / s);
        worstGrowth = std::max(worstGrowth, growth);
        // With UseManualTime, only the store's seconds become the reported iteration time, not
        // curl's.
        state.SetIterationTime(s);
    }
    const double ratio = median(ratios);
    state.counters["curl_MBps"] = median(curlRates);
    state.counters["store_MBps"] = median(storeRates);
    state.counters["ratio"] = ratio;
    state.counters["rss_growth_MB"] = worstGrowth / 1048576.0;
    state.SetBytesProcessed(qint64(state.iterations()) * kFileBytes);
    std::fprintf(stderr, "downloads: curl %.0f MB/s, store %.0f MB/s, ratio %.2f (need >= 0.90; per run:",
                 median(curlRates), median(storeRates), ratio);
    for (double r : ratios) std::fprintf(stderr, " %.2f", r);
    std::fprintf(stderr, "), resident growth %.1f MB at most (need < 32) -> %s\n", worstGrowth / 1048576.0,
                 ratio >= 0.9 && worstGrowth < 32LL * 1024 * 1024 ? "ok" : "FAILED");
}

}  // namespace

// Seven iterations, an odd count, so each median is a single middle run.
BENCHMARK(DownloadAgainstCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    workDir = &dir;
    // Preferences go into the temporary folder, so the store writes no settings outside it.
    Preferences::setStorePath(dir.filePath(QStringLiteral("prefs.ini")));
    const QString source = dir.filePath(QStringLiteral("big.mp4"));
    if (!makeSourceFile(source)) {
        std::fprintf(stderr, "cannot write the 256 MB source file\n");
        return 1;
    }
    testsupport::StreamingFileServer fileServer;
    // Served with a Content-Length header, so the client knows the full size up front.
    fileServer.addFile(QStringLiteral("/big.mp4"), source, testsupport::StreamingFileServer::Framing::ContentLength);
    if (!fileServer.start()) return 1;
    server = &fileServer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
