// The community chat in a real window against the local backend. Another
// signed-in client inserts rows over loopback HTTP from its own thread:
// - InsertToPaint: from the start of its request to the first paint of the
//   message list that shows the row (median and worst of 25);
// - Burst200: 200 rows within one second; the longest gap between two ticks
//   of a 16 ms timer on the UI thread (a frame cannot be shorter than that
//   gap), the longest frame of the window (its update request: paint and
//   flush), the longest paint of the message list within it, and whether the
//   list ends complete and in order.
// Run under a real X server (scripts/bench uses Xvfb).
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/screens/chat_screen.h"
#include "tests/accounts/account_screen_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Bench {
    accountstest::Fixture f;
    QPointer<ChatScreen> screen;
    QString token;
    QString userId;
    QJsonValue profileId;
};
Bench* bench = nullptr;

// Posts rows as the other client: one request at a time, `spacing` apart,
// each started at the time returned in `started`.
void postRows(const QStringList& texts, std::chrono::milliseconds spacing, std::vector<Clock::time_point>* started) {
    QNetworkAccessManager net;
    const QUrl url(bench->f.server.catalogue().toString() + QStringLiteral("/rest/v1/recomendaciones_chat"));
    for (const QString& text : texts) {
        QNetworkRequest request(url);
        request.setRawHeader("apikey", bench->f.server.anonKey().toUtf8());
        request.setRawHeader("Authorization", "Bearer " + bench->token.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Prefer", "return=minimal");
        const QJsonObject row{{"user_id", bench->userId},   {"profile_id", bench->profileId}, {"user_name", "Luis"},
                              {"mensaje", text},            {"parent_id", QJsonValue()},       {"referenced_content_id", QJsonValue()},
                              {"referenced_content_type", QJsonValue()}};
        const auto at = Clock::now();
        if (started) started->push_back(at);
        QNetworkReply* reply = net.post(request, QJsonDocument(row).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->error() != QNetworkReply::NoError) qWarning("insert failed: %s", qPrintable(reply->errorString()));
        reply->deleteLater();
        std::this_thread::sleep_until(at + spacing);
    }
}

// When something below the message list last painted.
class PaintWatch : public QObject {
public:
    QWidget* list = nullptr;
    Clock::time_point lastListPaint{};

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            for (auto* w = static_cast<QWidget*>(o); w; w = w->parentWidget())
                if (w == list) {
                    lastListPaint = Clock::now();
                    break;
                }
        }
        return false;
    }
};

// The longest handling of one kind of event by one object: the filter hands
// the event on itself and times it.
class EventTimer : public QObject {
public:
    EventTimer(QObject* target, QEvent::Type type) : _target(target), _type(type) { target->installEventFilter(this); }
    ~EventTimer() override { _target->removeEventFilter(this); }
    double longest = 0;
    int count = 0;
    int over50 = 0;  // handled in 50 ms or more

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != _target || e->type() != _type) return false;
        o->removeEventFilter(this);
        const auto start = Clock::now();
        QCoreApplication::sendEvent(o, e);
        const double took = msSince(start, Clock::now());
        longest = std::max(longest, took);
        ++count;
        if (took >= 50) ++over50;
        o->installEventFilter(this);
        return true;
    }

private:
    QObject* _target;
    QEvent::Type _type;
};

int rowIndex(const QString& text) {
    const auto& rows = bench->screen->messages();
    for (int i = int(rows.size()) - 1; i >= 0; --i)
        if (rows[i].value(QStringLiteral("mensaje")).toString() == text) return i;
    return -1;
}

// Whether the message of `text` is an item of the list's model.
bool shown(const QString& text) {
    const int i = rowIndex(text);
    return i >= 0 && i < bench->screen->messageList()->messageModel()->rowCount();
}

void InsertToPaint(benchmark::State& state) {
    PaintWatch watch;
    watch.list = bench->screen->findChild<QAbstractScrollArea*>(QStringLiteral("chatList"));
    qApp->installEventFilter(&watch);
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < 25; ++i) {
            const QString text = QStringLiteral("lat %1 %2").arg(state.iterations()).arg(i);
            std::vector<Clock::time_point> started;
            std::thread writer([&] { postRows({text}, std::chrono::milliseconds(0), &started); });
            testasync::until([&] { return shown(text); }, 5000);
            const auto arrived = Clock::now();
            testasync::until([&] { return watch.lastListPaint > arrived; }, 2000);
            writer.join();
            samples.push_back(msSince(started.front(), watch.lastListPaint));
            QTest::qWait(30);
        }
    }
    qApp->removeEventFilter(&watch);
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["worst_ms"] = samples.back();
}
BENCHMARK(InsertToPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

void Burst200(benchmark::State& state) {
    // A frame: the window's update request (paint and flush); within it the
    // message list's own paint.
    EventTimer frame(bench->f.root.get(), QEvent::UpdateRequest);
    EventTimer listPaint(bench->screen->findChild<QAbstractScrollArea*>(QStringLiteral("chatList"))->viewport(), QEvent::Paint);
    double worstGap = 0;
    bool complete = false;
    for (auto _ : state) {
        QStringList texts;
        for (int i = 0; i < 200; ++i) texts << QStringLiteral("burst %1").arg(i);
        const int before = int(bench->screen->messages().size());
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        tick.setInterval(16);
        QObject::connect(&tick, &QTimer::timeout, [&] { worstGap = std::max(worstGap, double(gap.restart())); });
        tick.start();
        std::thread writer([&] { postRows(texts, std::chrono::milliseconds(5), nullptr); });
        const auto t0 = Clock::now();
        testasync::until([&] { return shown(texts.last()) && bench->screen->messages().size() >= before + 200; }, 20000);
        writer.join();
        QTest::qWait(300);
        tick.stop();
        state.counters["arrival_ms"] = msSince(t0, Clock::now()) - 300;
        const auto& rows = bench->screen->messages();
        complete = rows.size() == before + 200;
        for (int i = 0; complete && i < 200; ++i)
            complete = rows[before + i].value(QStringLiteral("mensaje")).toString() == texts[i];
    }
    // BENCH_CHAT_SHOT=<file.png>: what the X server shows after the burst.
    if (const QByteArray shot = qgetenv("BENCH_CHAT_SHOT"); !shot.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
    state.counters["longest_gap_ms"] = worstGap;
    state.counters["longest_frame_ms"] = frame.longest;
    state.counters["longest_list_paint_ms"] = listPaint.longest;
    state.counters["frames"] = frame.count;
    state.counters["frames_over_50ms"] = frame.over50;
    state.counters["complete_in_order"] = complete ? 1 : 0;
}
BENCHMARK(Burst200)->Iterations(1)->Unit(benchmark::kMillisecond);

bool setUp() {
    if (!bench->f.startOnce()) return false;
    bench->f.setUp();
    auto& b = bench->f.backend();
    const QString email = QStringLiteral("luis@mail.com");
    bench->userId = bench->f.server.user(email, accountstest::kPassword).id;
    bench->profileId = b.insertRow(QStringLiteral("catalogue"), QStringLiteral("cuenta_perfiles"),
                                   {{"user_id", bench->userId}, {"nombre", "Luis"}})
                           .value("id");
    auto other = bench->f.server.client();
    testasync::until([&] { return other->auth().isRestored(); });
    if (!testserver::signIn(*other, email, accountstest::kPassword)) return false;
    bench->token = other->auth().currentSession()->accessToken;
    for (int i = 0; i < 40; ++i)
        b.insertRow(QStringLiteral("catalogue"), QStringLiteral("recomendaciones_chat"),
                    {{"user_id", bench->userId}, {"profile_id", bench->profileId}, {"user_name", "Luis"},
                     {"mensaje", QStringLiteral("Una recomendación de antes, la número %1, con algo de texto").arg(i)},
                     {"created_at", QStringLiteral("2025-03-01T10:%1:00+00:00").arg(i, 2, 10, QLatin1Char('0'))}});
    testasync::until([&] { return !bench->f.root->moviesProvider().isLoading; });
    bench->screen = bench->f.open<ChatScreen>(
        new ChatScreen(bench->f.root->moviesProvider(), bench->f.root->favoritesProvider(), bench->f.auth()));
    return testasync::until([&] {
        return bench->screen->messages().size() == 40 && !bench->screen->isLoading() && bench->screen->chatChannel() &&
               bench->screen->chatChannel()->status() == backend::ChannelStatus::Subscribed;
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bench b;
    bench = &b;
    if (!setUp()) {
        qWarning("chat bench: set-up failed");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    b.f.tearDown();
    bench = nullptr;
    return 0;
}
