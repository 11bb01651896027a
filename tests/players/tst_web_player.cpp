#include <QMenu>
#include <QtTest>

#include "app/screens/windows_webview_player_screen.h"
#include "player_fakes.h"
#include "player_fixture.h"
#include "tests/backend/log_capture.h"
#include "ui/snack_bar.h"
#include "ui/timing.h"

using playertest::entry;

namespace {

const QList<ServerEntry> kThree{{{"server", "Uno"}, {"url", "https://s1/e"}},
                                {{"server", "Dos"}, {"url", "https://s2/e"}},
                                {{"server", "Tres"}, {"url", "https://s3/e"}}};

enum class Failure { PageMessage, Timeout, NoAnswer };

struct Open {
    playertest::Stores stores;
    fakes::WebViewFactory views;
    fakes::KeepAwake keepAwake;
    std::unique_ptr<WindowsWebviewPlayerScreen> screen;

    WindowsWebviewPlayerScreen& open(PlayerRequest request, WindowsWebviewPlayerScreen::Timing timing = {},
                                     bool withViews = true) {
        PlayerContext context = stores.context();
        if (withViews) context.webViews = &views;
        context.keepAwake = &keepAwake;
        screen = std::make_unique<WindowsWebviewPlayerScreen>(std::move(request), context);
        screen->setTiming(timing);
        screen->resize(1280, 720);
        screen->show();
        return *screen;
    }
    fakes::WebView* view() const { return views.last(); }
    QString snack() const {
        ui::SnackBar* bar = ui::currentSnackBar(screen.get());
        return bar ? bar->text() : QString();
    }
    // Makes the current load fail in the way asked for.
    void fail(Failure how) {
        switch (how) {
        case Failure::PageMessage:
            view()->finish(true);
            view()->post(QStringLiteral("video_error:%1").arg(screen->loadGeneration()));
            break;
        case Failure::Timeout:
            QTest::qWaitFor([&] { return screen->loadGeneration() != generationBefore; }, 1000);
            break;
        case Failure::NoAnswer:
            view()->failWithoutAnswer();
            break;
        }
    }
    quint64 generationBefore = 0;
    std::optional<WatchHistoryItem> front() const {
        if (stores.history->history().isEmpty()) return std::nullopt;
        return stores.history->history().first();
    }
};

PlayerRequest request(const QString& url, const QList<ServerEntry>& servers = kThree) {
    PlayerRequest r;
    r.videoUrl = url;
    r.title = QStringLiteral("Anime");
    r.movieId = QStringLiteral("57_ep_1");
    r.type = QStringLiteral("anime");
    r.servers = servers;
    r.episodeNumber = 1;
    return r;
}

}  // namespace

Q_DECLARE_METATYPE(Failure)

class TstWebPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        testlog::install();
        ui::timing::setScale(0.0);
    }
    void switching_data();
    void switching();
    void allFailedAgainOnALaterError();
    void oneServer();
    void manualChoiceKeepsTheCount();
    void switchLeavesElapsedSeconds();
    void startSelection();
    void addressRule();
    void messageFilter_data();
    void messageFilter();
    void historyAfterNext();
    void nextTakesTheEntrysServers();
    void nothingRecordedBeforeInitialized();
    void pageScriptAfterEveryLoad();
    void lateEndOfAnOlderLoad();
    void serverMenuKeepsItsEntriesAcrossTicks();
    void closingSavesTheCount();
};

void TstWebPlayer::switching_data() {
    QTest::addColumn<Failure>("how");
    QTest::newRow("page reports an error") << Failure::PageMessage;
    QTest::newRow("loading time-out") << Failure::Timeout;
    QTest::newRow("no answer") << Failure::NoAnswer;
}

void TstWebPlayer::switching() {
    QFETCH(Failure, how);
    Open o;
    WindowsWebviewPlayerScreen::Timing timing;
    timing.loadingTimeoutMs = how == Failure::Timeout ? 40 : 60000;
    o.open(request("https://s1/e"), timing);
    QCOMPARE(o.view()->loads, QStringList{"https://s1/e"});
    const QStringList snacks{"Error/Lentitud detectado. Cambiando a Dos...", "Error/Lentitud detectado. Cambiando a Tres...",
                             "Error/Lentitud detectado. Cambiando a Uno..."};
    for (int i = 0; i < 3; ++i) {
        o.generationBefore = o.screen->loadGeneration();
        o.fail(how);
        QCOMPARE(o.snack(), snacks[i]);
        QCOMPARE(o.screen->switchCount(), i + 1);
    }
    QCOMPARE(o.view()->loads, (QStringList{"https://s1/e", "https://s2/e", "https://s3/e", "https://s1/e"}));
    o.generationBefore = o.screen->loadGeneration();
    if (how == Failure::Timeout) QTest::qWait(150);
    else o.fail(how);
    if (how != Failure::Timeout) QCOMPARE(o.snack(), QString("Todos los servidores disponibles han fallado."));
    QCOMPARE(o.view()->loads.size(), 4);
    QCOMPARE(o.screen->switchCount(), 3);
}

void TstWebPlayer::allFailedAgainOnALaterError() {
    Open o;
    o.open(request("https://s1/e"));
    for (int i = 0; i < 4; ++i) o.fail(Failure::NoAnswer);
    QCOMPARE(o.snack(), QString("Todos los servidores disponibles han fallado."));
    ui::currentSnackBar(o.screen.get())->dismiss();
    QTRY_VERIFY(!ui::currentSnackBar(o.screen.get()));
    // A server chosen by hand after that fails too: the notice again, no switch.
    o.screen->_switchServer(1);
    QCOMPARE(o.view()->loads.last(), QString("https://s2/e"));
    o.fail(Failure::PageMessage);
    QCOMPARE(o.snack(), QString("Todos los servidores disponibles han fallado."));
    QCOMPARE(o.view()->loads.size(), 5);
}

void TstWebPlayer::oneServer() {
    Open o;
    WindowsWebviewPlayerScreen::Timing timing;
    timing.loadingTimeoutMs = 30;
    WindowsWebviewPlayerScreen& screen = o.open(request("https://s1/e", {kThree[0]}), timing);
    QVERIFY(!screen.findChild<QWidget*>("serverButton")->isVisibleTo(&screen));
    QTest::qWait(120);
    QVERIFY(screen.isLoading());  // the spinner stays
    QCOMPARE(o.view()->loads.size(), 1);
    QVERIFY(o.snack().isEmpty());
}

void TstWebPlayer::manualChoiceKeepsTheCount() {
    Open o;
    WindowsWebviewPlayerScreen& screen = o.open(request("https://s1/e"));
    QVERIFY(screen.findChild<QWidget*>("serverButton")->isVisibleTo(&screen));
    o.fail(Failure::PageMessage);
    QCOMPARE(screen.serverIndex(), 1);
    // The menu's third entry.
    QList<QAction*> entries = screen.serverMenu()->actions();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[1]->text(), QString("Dos"));
    QVERIFY(entries[1]->isChecked());
    entries[2]->trigger();
    QCOMPARE(screen.serverIndex(), 2);
    QCOMPARE(screen.switchCount(), 1);
    QVERIFY(screen.serverMenu()->actions()[2]->isChecked());
    o.fail(Failure::PageMessage);
    QCOMPARE(screen.serverIndex(), 0);
    QCOMPARE(screen.switchCount(), 2);
    QCOMPARE(o.view()->loads, (QStringList{"https://s1/e", "https://s2/e", "https://s3/e", "https://s1/e"}));
}

void TstWebPlayer::switchLeavesElapsedSeconds() {
    Open o;
    WindowsWebviewPlayerScreen::Timing timing;
    timing.progressMs = 40;
    WindowsWebviewPlayerScreen& screen = o.open(request("https://s1/e"), timing);
    QTRY_VERIFY(screen.elapsedSeconds() >= 10);
    const int elapsed = screen.elapsedSeconds();
    screen._switchServer(2);
    QCOMPARE(screen.elapsedSeconds(), elapsed);
    QCOMPARE(o.front()->lastPosition, 10);  // the switch records 10
    QCOMPARE(o.front()->videoUrl, std::optional<QString>("https://s3/e"));
}

void TstWebPlayer::startSelection() {
    {
        Open o;
        WindowsWebviewPlayerScreen& screen = o.open(request("https://s3/e"));
        QCOMPARE(screen.serverIndex(), 2);
        QCOMPARE(o.view()->loads, QStringList{"https://s3/e"});
        QVERIFY(screen.serverMenu()->actions()[2]->isChecked());
        QVERIFY(!screen.serverMenu()->actions()[0]->isChecked());
    }
    {
        Open o;
        WindowsWebviewPlayerScreen& screen = o.open(request("https://other/e"));
        QCOMPARE(screen.serverIndex(), 0);
        QCOMPARE(o.view()->loads, QStringList{"https://s1/e"});
    }
    {
        Open o;
        o.open(request("https://v/e", {{{"server", "Sin dirección"}}, kThree[1]}));
        QCOMPARE(o.view()->loads, QStringList{"https://v/e"});
    }
}

void TstWebPlayer::addressRule() {
    Open o;
    WindowsWebviewPlayerScreen& screen =
        o.open(request("//s1/e", {{{"url", "//s1/e"}}, {{"url", "http://s2/e"}}, {{"url", "javascript:alert(1)"}}}));
    QCOMPARE(o.view()->loads, QStringList{"https://s1/e"});
    screen._switchServer(1);
    QCOMPARE(o.view()->loads.last(), QString("http://s2/e"));
    // Not a web address: never loaded, a failed server.
    screen._switchServer(2);
    QCOMPARE(o.view()->loads.size(), 2);
    QTRY_COMPARE(screen.serverIndex(), 0);
    QCOMPARE(o.view()->loads.last(), QString("https://s1/e"));
}

void TstWebPlayer::messageFilter_data() {
    QTest::addColumn<QStringList>("messages");  // "@" stands for the current generation, "@-1" the one before
    QTest::addColumn<int>("switches");
    QTest::newRow("plain") << QStringList{"video_error"} << 1;
    QTest::newRow("json string") << QStringList{"\"video_error\""} << 1;
    QTest::newRow("this load") << QStringList{"video_error:@"} << 1;
    QTest::newRow("trailing blank") << QStringList{"video_error "} << 0;
    QTest::newRow("other text") << QStringList{"playing", "error"} << 0;
    QTest::newRow("an older load") << QStringList{"video_error:@-1"} << 0;
    // After the first, the load that reported it is an older one.
    QTest::newRow("a second error of one load") << QStringList{"video_error:@", "video_error:@"} << 1;
}

void TstWebPlayer::messageFilter() {
    QFETCH(QStringList, messages);
    QFETCH(int, switches);
    Open o;
    WindowsWebviewPlayerScreen& screen = o.open(request("https://s1/e"));
    o.view()->finish(true);
    const quint64 generation = screen.loadGeneration();
    for (QString text : messages) {
        text.replace("@-1", QString::number(generation - 1)).replace("@", QString::number(generation));
        o.view()->post(text);
    }
    QCOMPARE(screen.switchCount(), switches);
    QCOMPARE(o.view()->loads.size(), 1 + switches);
}

void TstWebPlayer::historyAfterNext() {
    Open o;
    WindowsWebviewPlayerScreen::Timing timing;
    timing.progressMs = 100;
    PlayerRequest r = request("https://s1/e");
    r.playlist = {entry("https://s1/e", "Episodio 1", "1", ""), entry("https://a/2", "Episodio 2", "2", "")};
    WindowsWebviewPlayerScreen& screen = o.open(r, timing);
    QVERIFY(!screen.findChild<QWidget*>("previousButton")->isVisibleTo(&screen));
    QVERIFY(screen.findChild<QWidget*>("nextButton")->isVisibleTo(&screen));
    screen._playNext();
    auto saved = o.front();
    QCOMPARE(saved->movieId, QString("57_ep_2"));
    QCOMPARE(saved->lastPosition, 10);
    QCOMPARE(saved->totalDuration, 1440);
    QCOMPARE(saved->episodeNumber, std::optional<int>(2));
    QCOMPARE(saved->seasonNumber, std::nullopt);
    QCOMPARE(saved->episodeTitle, std::optional<QString>("Episodio 2"));
    QCOMPARE(saved->videoUrl, std::optional<QString>("https://a/2"));
    QCOMPARE(saved->type, QString("anime"));
    QTRY_COMPARE_WITH_TIMEOUT(o.front()->lastPosition, 20, 2000);
    QVERIFY(screen.findChild<QWidget*>("previousButton")->isVisibleTo(&screen));
    QVERIFY(!screen.findChild<QWidget*>("nextButton")->isVisibleTo(&screen));
}

void TstWebPlayer::nextTakesTheEntrysServers() {
    Open o;
    PlayerRequest r = request("https://s1/e");
    PlaylistEntry second = entry("https://b/2", "Episodio 2", "2");
    second["servers_json"] = R"([{"server":"A","url":"https://a/2"},{"server":"B","url":"https://b/2"}])";
    r.playlist = {entry("https://s1/e", "Episodio 1", "1"), second, entry("https://c/3", "Episodio 3", "3")};
    WindowsWebviewPlayerScreen& screen = o.open(r);
    o.fail(Failure::PageMessage);
    QCOMPARE(screen.switchCount(), 1);
    screen._playNext();
    QCOMPARE(screen.switchCount(), 0);
    QCOMPARE(screen.servers().size(), 2);
    QCOMPARE(screen.serverIndex(), 1);
    QCOMPARE(o.view()->loads.last(), QString("https://b/2"));
    o.fail(Failure::PageMessage);
    QCOMPARE(o.view()->loads.last(), QString("https://a/2"));
    QCOMPARE(o.snack(), QString("Error/Lentitud detectado. Cambiando a A..."));
    // An entry without servers: just its own address, no switching.
    screen._playNext();
    QCOMPARE(screen.servers().size(), 1);
    QVERIFY(!screen.findChild<QWidget*>("serverButton")->isVisibleTo(&screen));
    const int loads = o.view()->loads.size();
    o.fail(Failure::PageMessage);
    QCOMPARE(o.view()->loads.size(), loads);
}

void TstWebPlayer::nothingRecordedBeforeInitialized() {
    Open o;
    testlog::clear();
    WindowsWebviewPlayerScreen::Timing timing;
    timing.progressMs = 20;
    timing.loadingTimeoutMs = 30;
    WindowsWebviewPlayerScreen& screen = o.open(request("https://s1/e", {kThree[0]}), timing, false);
    QCOMPARE(testlog::messages(QtDebugMsg).count("Error initializing webview: no web view on this build"), 1);
    QTest::qWait(150);
    QVERIFY(!screen.isInitialized());
    QCOMPARE(screen.elapsedSeconds(), 0);
    QVERIFY(o.stores.history->history().isEmpty());
    // The time-out still runs its course.
    QVERIFY(testlog::messages(QtDebugMsg).contains("Loading timeout reached (12s) in WindowsWebviewPlayer. Switching server..."));
    QVERIFY(o.keepAwake.isHeldBy(&screen));
}

void TstWebPlayer::pageScriptAfterEveryLoad() {
    Open o;
    o.open(request("https://s1/e"));
    o.view()->finish(false);  // an error status is still a page
    QCOMPARE(o.view()->scripts.size(), 2);
    QCOMPARE(o.view()->scripts[0].first, engine::WebViewWidget::ScriptWorld::Page);
    QCOMPARE(o.view()->scripts[1].first, engine::WebViewWidget::ScriptWorld::Host);
    QVERIFY(o.view()->scripts[1].second.contains(QString("})(%1);").arg(o.screen->loadGeneration())));
    QCOMPARE(o.view()->background, QColor(Qt::black));
    o.view()->failWithoutAnswer();  // the browser's error page gets no script
    QCOMPARE(o.view()->scripts.size(), 2);
}

// The end of a page that a newer load replaced, arriving late: the new load
// keeps its spinner and time-out, and no script goes into the old page; the
// new load's own end then gets its script.
void TstWebPlayer::lateEndOfAnOlderLoad() {
    Open o;
    WindowsWebviewPlayerScreen::Timing timing;
    timing.loadingTimeoutMs = 300;
    WindowsWebviewPlayerScreen& screen = o.open(request("https://s1/e"), timing);
    const quint64 first = o.view()->lastLoad();
    screen._switchServer(1);
    QCOMPARE(o.view()->loads.last(), QString("https://s2/e"));
    QVERIFY(o.view()->lastLoad() > first);

    o.view()->failWithoutAnswer(first);  // the first server's page, late
    o.view()->finish(true, first);
    QVERIFY(screen.isLoading());
    QVERIFY(o.view()->scripts.isEmpty());
    QCOMPARE(screen.switchCount(), 0);
    // Its time-out still runs: the second server times out and the third loads.
    QTRY_COMPARE_WITH_TIMEOUT(screen.serverIndex(), 2, 3000);
    QCOMPARE(screen.switchCount(), 1);

    o.view()->finish(true);
    QVERIFY(!screen.isLoading());
    QCOMPARE(o.view()->scripts.size(), 2);
    QVERIFY(o.view()->scripts[1].second.contains(QString("})(%1);").arg(screen.loadGeneration())));
}

// The history tick redraws the screen; an open server menu keeps its entries
// and the one highlighted.
void TstWebPlayer::serverMenuKeepsItsEntriesAcrossTicks() {
    Open o;
    WindowsWebviewPlayerScreen::Timing timing;
    timing.progressMs = 30;
    WindowsWebviewPlayerScreen& screen = o.open(request("https://s1/e"), timing);
    o.view()->finish(true);
    QMenu* menu = screen.serverMenu();
    QList<QPointer<QAction>> actions;
    for (QAction* a : menu->actions()) actions << a;
    QCOMPARE(actions.size(), 3);
    QVERIFY(actions[0]->isChecked());
    menu->popup(screen.mapToGlobal(QPoint(100, 100)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    menu->setActiveAction(actions[2]);
    const int before = screen.elapsedSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(screen.elapsedSeconds() >= before + 30, 3000);
    QVERIFY(menu->isVisible());
    const auto same = [&] {
        const QList<QAction*> now = menu->actions();
        if (now.size() != actions.size()) return false;
        for (int i = 0; i < now.size(); ++i)
            if (!actions[i] || now[i] != actions[i].data()) return false;
        return true;
    };
    QVERIFY2(same(), "the menu was rebuilt");
    QVERIFY(menu->activeAction() == actions[2].data());

    // Another server moves the mark in place.
    screen._switchServer(2);
    QVERIFY(same());
    QVERIFY(!actions[0]->isChecked());
    QVERIFY(actions[2]->isChecked());
    menu->close();
}

// Closing keeps the count up to the close, not just its last 10 s mark.
void TstWebPlayer::closingSavesTheCount() {
    Open o;
    WindowsWebviewPlayerScreen::Timing timing;
    timing.progressMs = 400;
    WindowsWebviewPlayerScreen& screen = o.open(request("https://s1/e"), timing);
    o.view()->finish(true);
    QTRY_VERIFY_WITH_TIMEOUT(screen.elapsedSeconds() >= 10, 3000);
    QTest::qWait(150);  // part of the next 10 s
    const int counted = screen.elapsedSeconds();
    QVERIFY(o.front() && o.front()->lastPosition == counted);
    o.screen.reset();
    QVERIFY2(o.front()->lastPosition > counted && o.front()->lastPosition < counted + 10,
             qPrintable(QString::number(o.front()->lastPosition)));
    QCOMPARE(o.front()->totalDuration, 1440);
    QCOMPARE(o.front()->movieId, QString("57_ep_1"));
    QCOMPARE(o.front()->videoUrl, std::optional<QString>("https://s1/e"));
    QCOMPARE(o.stores.history->history().size(), 1);

    // Nothing is saved by a player whose web view never came.
    Open none;
    none.open(request("https://s1/e"), timing, false);
    none.screen.reset();
    QVERIFY(none.stores.history->history().isEmpty());
}

int runWebPlayer(int argc, char** argv) {
    TstWebPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_web_player.moc"
