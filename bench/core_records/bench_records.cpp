// Turning the 10,000-title premium_movies answer into titles, against only
// parsing the same bytes with QJsonDocument. The first should cost at most
// twice the second.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/config/app_config.h"
#include "app/services/api_service.h"
#include "testbackend/test_backend.h"

namespace {

QByteArray answerBytes;

// Hands every request the stored answer without touching the network.
class StoredAnswer final : public ApiTransport {
public:
    QCoro::Task<backend::HttpResponse> send(backend::HttpRequest) override {
        backend::HttpResponse response;
        response.status = 200;
        response.body = answerBytes;
        co_return response;
    }
};

// The stored answer never waits, so the loader's task is done when it returns.
QCoro::Task<void> collect(QCoro::Task<MovieListResult> task, MovieListResult* out) { *out = co_await std::move(task); }

void ParseAnswerOnly(benchmark::State& state) {
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(answerBytes);
        benchmark::DoNotOptimize(doc.array().size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * answerBytes.size());
}

void AnswerIntoTitles(benchmark::State& state) {
    const ApiService api(std::make_shared<StoredAnswer>());
    for (auto _ : state) {
        MovieListResult result;
        collect(api.getPremiumMovies(), &result);
        if (!result.ok() || result.movies.size() != 10000) state.SkipWithError("the titles were not read");
        benchmark::DoNotOptimize(result.movies.data());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * answerBytes.size());
}

QByteArray fetchAnswer(const testbackend::TestBackend& server) {
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(server.projectUrl(QStringLiteral("catalogue")).toString() +
                                 QStringLiteral("/rest/v1/premium_movies?select=*&order=created_at.desc")));
    const QByteArray key = server.anonKey(QStringLiteral("catalogue")).toLatin1();
    request.setRawHeader("apikey", key);
    request.setRawHeader("Authorization", "Bearer " + key);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

}  // namespace

BENCHMARK(ParseAnswerOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(AnswerIntoTitles)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testbackend::TestBackend::Options options;
    options.sampleData = false;
    testbackend::TestBackend server(options);
    if (!server.start()) return 1;
    server.generateTitles(10000);
    answerBytes = fetchAnswer(server);
    if (QJsonDocument::fromJson(answerBytes).array().size() != 10000) return 1;
    AppConfig config;
    config.siteBaseUrl = server.siteUrl().toString();
    AppConfig::setCurrent(config);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
