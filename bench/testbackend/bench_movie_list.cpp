// Serving the 10,000-title premium_movies list over HTTP, against writing the
// same JSON from memory. The first should cost only a few times the second.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "testbackend/test_backend.h"

namespace {

// Both pointers are set in main before any benchmark runs.
testbackend::TestBackend* backend = nullptr;
QNetworkAccessManager* nam = nullptr;

// Asks the catalogue project for the premium_movies rows, newest first. The anon key is sent both
// as apikey and as a bearer token.
QByteArray fetchList() {
    QNetworkRequest request(QUrl(backend->projectUrl(QStringLiteral("catalogue")).toString() +
                                 QStringLiteral("/rest/v1/premium_movies?select=*&order=created_at.desc")));
    const QByteArray key = backend->anonKey(QStringLiteral("catalogue")).toLatin1();
    request.setRawHeader("apikey", key);
    request.setRawHeader("Authorization", "Bearer " + key);
    QNetworkReply* reply = nam->get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // No application event loop is running, so a local one spins until the reply finishes and the
    // call is synchronous.
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

void ServeMovieList(benchmark::State& state) {
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray body = fetchList();
        // DoNotOptimize keeps the body from being discarded, and the byte total lets the library
        // report throughput.
        benchmark::DoNotOptimize(body.data());
        bytes += body.size();
    }
    state.SetBytesProcessed(bytes);
}

void WriteMovieListFromMemory(benchmark::State& state) {
    // The list is fetched and parsed once, outside the timed loop, so only serialisation to
    // compact JSON is measured.
    const QJsonArray rows = QJsonDocument::fromJson(fetchList()).array();
    // This is skipped when fewer than the 10,000 generated rows come back.
    if (rows.size() < 10000) state.SkipWithError("the list is not there");
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(body.data());
        bytes += body.size();
    }
    state.SetBytesProcessed(bytes);
}

}  // namespace

// Wall time: the backend works on its own thread.
BENCHMARK(ServeMovieList)->Unit(benchmark::kMillisecond)->UseRealTime();
// CPU time, the default, is used here because serialisation runs on this thread.
BENCHMARK(WriteMovieListFromMemory)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testbackend::TestBackend::Options options;
    // Sample data is turned off, and 10,000 titles are generated before the benchmarks start.
    options.sampleData = false;
    testbackend::TestBackend server(options);
    if (!server.start()) return 1;
    server.generateTitles(10000);
    backend = &server;
    QNetworkAccessManager manager;
    nam = &manager;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
