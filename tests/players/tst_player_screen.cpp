/*
 * Drives a PlayerScreen end to end, using fake video players and a fake keep-awake service. It
 * checks the opening history save and resume seek, the outcome for each kind of address, the
 * next-episode countdown and its cancel, offline file errors and retry, periodic and closing
 * saves, stale preparations, keys, playlist buttons, the keep-awake hold and full screen. Open
 * owns the stores, fakes, optional host window and screen; open builds the context and shows the
 * screen. prepare finishes the current fake's preparation and waits for the control layer, which
 * the checks need before play starts. Widgets are found by object name, so renaming one breaks
 * these tests.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "app/screens/player_screen.h"
#include "app/widgets/player_controls.h"
#include "player_fakes.h"
#include "player_fixture.h"
#include "tests/backend/log_capture.h"
#include "ui/fonts.h"

using playertest::entry;

namespace {

// Members are destroyed in reverse order, so the screen goes first while the stores, fakes and
// host it uses still exist. If the host went first, it would delete the screen as its child and
// leave screen dangling.
struct Open {
    playertest::Stores stores;
    fakes::VideoPlayerFactory players;
    fakes::KeepAwake keepAwake;
    // The window the screen lies in when it is not a window itself.
    std::unique_ptr<QWidget> host;
    std::unique_ptr<PlayerScreen> screen;

    // The hosted form creates a plain window that becomes the screen's parent, so full screen is
    // read from that window. Timing is set after construction and before the screen is shown. Any
    // earlier screen in the same Open is replaced.
    PlayerScreen& open(PlayerRequest request, PlayerScreen::Timing timing = {}, bool hosted = false) {
        PlayerContext context = stores.context();
        context.videoPlayers = &players;
        context.keepAwake = &keepAwake;
        if (hosted) host = std::make_unique<QWidget>();
        screen = std::make_unique<PlayerScreen>(std::move(request), context, host.get());
        screen->setTiming(timing);
        screen->resize(1280, 720);
        if (host) {
            host->resize(1280, 720);
            host->show();
        }
        screen->show();
        return *screen;
    }
    // This is the last player the factory made, which is the one for the current item.
    fakes::VideoPlayer* video() const { return players.last(); }
    // Prepares the current video and waits for the control layer.
    bool prepare(double duration) {
        // Refused and web-content addresses make no player, so there is nothing to prepare.
        if (!video()) return false;
        video()->finishPreparing(duration);
        // The control layer can appear only after queued events run. qWaitFor spins the event loop
        // for up to 2000 ms until it exists.
        return QTest::qWaitFor([&] { return screen->controlsController() != nullptr; }, 2000);
    }
    // The tests treat the first history item as the most recent save. An empty history gives
    // nullopt.
    std::optional<WatchHistoryItem> front() const {
        if (stores.history->history().isEmpty()) return std::nullopt;
        return stores.history->history().first();
    }
};

// Builds a native-player request titled "Título". Passing nullopt for the id gives a request whose
// progress is never recorded.
PlayerRequest request(const QString& url, std::optional<QString> movieId = QStringLiteral("m1"),
                      const QString& type = QStringLiteral("movie")) {
    PlayerRequest r;
    r.player = PlayerRequest::Player::Native;
    r.videoUrl = url;
    r.title = QStringLiteral("Título");
    r.movieId = movieId;
    r.type = type;
    return r;
}

// Every series request carries the same three-entry playlist and starts at index. For example,
// series(1) opens e2.mp4 as "57_ep_2", episode 2 of season 1.
PlayerRequest series(int index) {
    PlayerRequest r = request(QStringLiteral("https://h/e%1.mp4").arg(index + 1), QStringLiteral("57_ep_%1").arg(index + 1),
                              QStringLiteral("series"));
    r.playlist = {entry("https://h/e1.mp4", "Episodio 1", "1"), entry("https://h/e2.mp4", "Episodio 2", "2"),
                  entry("https://h/e3.mp4", "Episodio 3", "3")};
    r.initialIndex = index;
    r.title = QStringLiteral("Serie");
    r.episodeNumber = index + 1;
    r.seasonNumber = 1;
    return r;
}

// QKeyEvent starts out accepted, and a widget that does not handle the key ignores it. The return
// value therefore tells whether the screen consumed the key.
bool sendKey(QWidget* w, int key, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(w, &press);
    return press.isAccepted();
}

}  // namespace

class TstPlayerScreen : public QObject {
    Q_OBJECT

private slots:
    // Installing the capture once before all tests lets testlog::messages count the screen's debug
    // lines.
    void initTestCase() { testlog::install(); }
    void resume_data();
    void resume();
    void addresses_data();
    void addresses();
    void countdownLeadsToNextEntry();
    void countdownNeverWithoutNextEntry();
    void cancelHoldsUntilItemChanges();
    void missingOfflineFile();
    void historyTimer();
    void supersededPreparationTouchesNothing();
    void keys();
    void playlistButtons();
    void keepAwakeWhileShown();
    void fullScreenSurvivesItemChanges();
    void closingSavesThePosition_data();
    void closingSavesThePosition();
};

// The rows expect a stored position of 4 s, or one near the end (1900 of 2000), to restart from
// the beginning. Stored lengths of 12 and 300 s are replaced by a default of 7200 for "movie" and
// 2700 for any other type. In the "no type" row the saved type becomes "movie" while the duration
// stays 2700.
void TstPlayerScreen::resume_data() {
    QTest::addColumn<int>("storedPosition");  // -1: no entry
    QTest::addColumn<int>("storedDuration");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("openingDuration");  // what the opening save records
    QTest::addColumn<int>("seekTo");           // -1: starts from the beginning
    QTest::newRow("4 s: from the start") << 4 << 3000 << "movie" << 3000 << -1;
    QTest::newRow("6 s of a short entry: judged against 7200") << 6 << 12 << "movie" << 7200 << 6;
    QTest::newRow("95 %: from the start") << 1900 << 2000 << "movie" << 2000 << -1;
    QTest::newRow("290 of 300 judged against 2700") << 290 << 300 << "series" << 2700 << 290;
    QTest::newRow("half way") << 1000 << 2000 << "series" << 2000 << 1000;
    QTest::newRow("no entry, movie") << -1 << 0 << "movie" << 7200 << -1;
    QTest::newRow("no entry, series") << -1 << 0 << "series" << 2700 << -1;
    QTest::newRow("no entry, no type") << -1 << 0 << "" << 2700 << -1;
}

void TstPlayerScreen::resume() {
    QFETCH(int, storedPosition);
    QFETCH(int, storedDuration);
    QFETCH(QString, type);
    QFETCH(int, openingDuration);
    QFETCH(int, seekTo);
    Open o;
    // The entry is stored before opening so the opening save can read it and keep its position.
    if (storedPosition >= 0) o.stores.saveEntry("m1", storedPosition, storedDuration);
    o.open(request("https://h/a.mp4", QStringLiteral("m1"), type));

    // Recorded at once, before anything plays.
    const auto opened = o.front();
    QVERIFY(opened);
    QCOMPARE(opened->movieId, QString("m1"));
    QCOMPARE(opened->lastPosition, std::max(storedPosition, 0));
    QCOMPARE(opened->totalDuration, openingDuration);
    QCOMPARE(opened->type, type.isEmpty() ? QString("movie") : type);
    QCOMPARE(opened->videoUrl, std::optional<QString>("https://h/a.mp4"));

    // Preparing with 3000 s gives the resume decision a real length. The fake records every seek,
    // so an empty list means playback starts from the beginning.
    QVERIFY(o.prepare(3000));
    QCOMPARE(o.video()->seeks, seekTo < 0 ? QList<double>{} : QList<double>{double(seekTo)});
    QVERIFY(!o.video()->isPaused());  // the control layer starts it
}

// "@file" stands for the path of a completed download created in the row. The offline flag alone
// does not let an arbitrary path through, while a listed download opens with or without the flag.
void TstPlayerScreen::addresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("opened");  // "" nothing; "@file" the download's file
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("web");
    QTest::newRow("network mp4") << "https://h/x.mp4" << false << "https://h/x.mp4" << false << false;
    QTest::newRow("hls") << "http://h/x.m3u8" << false << "http://h/x.m3u8" << false << false;
    QTest::newRow("fragment host") << "https://cdn.h/v/123" << false << "https://cdn.h/v/123" << false << false;
    QTest::newRow("frame markup") << "<iframe src=\"https://h/e\"></iframe>" << false << "" << false << true;
    QTest::newRow("file scheme") << "file:///etc/passwd" << false << "" << true << false;
    QTest::newRow("script") << "javascript:x" << false << "" << true << false;
    QTest::newRow("lookalike scheme") << "httpx://h/x.mp4" << false << "" << true << false;
    QTest::newRow("local path, not a download") << "/etc/passwd" << false << "" << true << false;
    QTest::newRow("offline flag, not a download") << "/etc/passwd" << true << "" << true << false;
    QTest::newRow("download without the flag") << "@file" << false << "@file" << false << false;
    QTest::newRow("download with the flag") << "@file" << true << "@file" << false << false;
}

void TstPlayerScreen::addresses() {
    QFETCH(QString, url);
    QFETCH(bool, offline);
    QFETCH(QString, opened);
    QFETCH(bool, error);
    QFETCH(bool, web);
    Open o;
    // addCompletedDownload returns the path of the file it creates for that id.
    const QString file = o.stores.addCompletedDownload("42_ep_3");
    PlayerRequest r = request(url == "@file" ? file : url);
    r.isOffline = offline;
    PlayerScreen& screen = o.open(r);
    if (opened.isEmpty()) {
        QVERIFY(o.players.made.isEmpty());
    } else {
        QVERIFY(o.video());
        // A download is expected to open as a "file:" URL built from its path.
        QCOMPARE(o.video()->opened, QStringList{opened == "@file" ? "file:" + file : opened});
    }
    QCOMPARE(screen.hasError(), error);
    QCOMPARE(screen.isWebContent(), web);
    // The back button appears only for web content, and the retry button only when there is an
    // error.
    QCOMPARE(screen.findChild<QWidget*>("webContentBackButton")->isVisibleTo(&screen), web);
    QCOMPARE(screen.findChild<QWidget*>("retryButton")->isVisibleTo(&screen), error);
}

void TstPlayerScreen::countdownLeadsToNextEntry() {
    Open o;
    PlayerScreen::Timing timing;
    // Ticks long enough that the moment at 0 can be seen on a busy machine.
    timing.countdownTickMs = 300;
    PlayerScreen& screen = o.open(series(0), timing);
    QVERIFY(o.prepare(100));
    o.video()->playTo(79);  // 21 s left
    QVERIFY(!screen.showsNextEpisode());
    o.video()->playTo(80.5);  // 20 s left in whole seconds
    QVERIFY(screen.showsNextEpisode());
    QCOMPARE(screen.countdown(), 10);
    QVERIFY(screen.findChild<QWidget*>("nextEpisodeCard")->isVisibleTo(&screen));
    // 10 down to 0 on the current entry, the next one at the tick after 0.
    QTRY_COMPARE_WITH_TIMEOUT(screen.countdown(), 0, 10000);
    QCOMPARE(screen.nowPlaying().index, 0);
    QTRY_COMPARE_WITH_TIMEOUT(screen.nowPlaying().index, 1, 3000);
    QVERIFY(!screen.showsNextEpisode());
    QCOMPARE(screen.nowPlaying().url, QString("https://h/e2.mp4"));
    // video() now returns the player made for the second entry, which opened its address exactly
    // once.
    QCOMPARE(o.video()->opened, QStringList{"https://h/e2.mp4"});

    // The new item is recorded at once under its own episode id.
    const auto saved = o.front();
    QVERIFY(saved);
    // The id is derived from "57_ep_1" for the next entry, as episodeMovieId does in the rules
    // tests.
    QCOMPARE(saved->movieId, QString("57_ep_2"));
    QCOMPARE(saved->episodeNumber, std::optional<int>(2));
    QCOMPARE(saved->seasonNumber, std::optional<int>(1));
    QCOMPARE(saved->episodeTitle, std::optional<QString>("Episodio 2"));
    QCOMPARE(saved->videoUrl, std::optional<QString>("https://h/e2.mp4"));
    QCOMPARE(saved->title, QString("Serie"));
}

// The card must not appear at 5 s left, either on the last entry (index 2) or when there is no
// playlist at all.
void TstPlayerScreen::countdownNeverWithoutNextEntry() {
    for (bool withPlaylist : {true, false}) {
        Open o;
        PlayerRequest r = series(2);
        if (!withPlaylist) r.playlist.clear();
        PlayerScreen& screen = o.open(r);
        QVERIFY(o.prepare(100));
        o.video()->playTo(95);
        QVERIFY(!screen.showsNextEpisode());
    }
}

// Cancelling hides the card and freezes the countdown for the rest of that item, so later
// positions with under 20 s left do not bring it back.
void TstPlayerScreen::cancelHoldsUntilItemChanges() {
    Open o;
    PlayerScreen& screen = o.open(series(0));
    QVERIFY(o.prepare(100));
    o.video()->playTo(85);
    QVERIFY(screen.showsNextEpisode());
    screen.findChild<QPushButton*>("cancelNextButton")->click();
    QVERIFY(!screen.showsNextEpisode());
    o.video()->playTo(86);
    o.video()->playTo(90);
    QVERIFY(!screen.showsNextEpisode());
    const int countdown = screen.countdown();
    QTest::qWait(50);
    QCOMPARE(screen.countdown(), countdown);  // the countdown stopped

    // The next item gets its own card.
    screen.findChild<QPushButton*>("nextButton")->click();
    // The next item is then prepared on its own, and at 15 s left its card shows again.
    QCOMPARE(screen.nowPlaying().index, 1);
    QVERIFY(o.prepare(100));
    o.video()->playTo(85);
    QVERIFY(screen.showsNextEpisode());
}

// The download's file is removed before opening. The screen must then report the error without
// making a player, log one debug line naming the path, show the offline message with its badge,
// and retry that path on each "Reintentar".
void TstPlayerScreen::missingOfflineFile() {
    Open o;
    const QString file = o.stores.addCompletedDownload("42");
    QVERIFY(QFile::remove(file));
    testlog::clear();
    PlayerRequest r = request(file, QStringLiteral("42"));
    r.isOffline = true;
    PlayerScreen& screen = o.open(r);
    QVERIFY(screen.hasError());
    QVERIFY(o.players.made.isEmpty());
    const QString line = "PlayerScreen: local file not found: " + file;
    // The log is cleared before opening, so exactly one line is expected for the first attempt.
    QCOMPARE(testlog::messages(QtDebugMsg).count(line), 1);
    bool offlineText = false;
    for (QLabel* label : screen.findChildren<QLabel*>())
        offlineText |= label->text() ==
                       "El archivo descargado no se encontró o está dañado. Intenta descargarlo de nuevo." &&
                       label->isVisibleTo(&screen);
    QVERIFY(offlineText);
    QVERIFY(screen.findChild<QWidget*>("offlineBadge")->isVisibleTo(&screen));

    // "Reintentar" tries the same file again.
    auto* retry = screen.findChild<QPushButton*>("retryButton");
    retry->click();
    QCOMPARE(testlog::messages(QtDebugMsg).count(line), 2);
    // Recreating the file, even empty, lets the next retry open it as a "file:" URL.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    retry->click();
    QVERIFY(!screen.hasError());
    QCOMPARE(o.video()->opened, QStringList{"file:" + file});
}

void TstPlayerScreen::historyTimer() {
    Open o;
    PlayerScreen::Timing timing;
    // Saving every 20 ms shows within a short wait whether a save happened.
    timing.progressSaveMs = 20;
    o.open(request("https://h/a.mp4"), timing);
    QVERIFY(o.prepare(3000.9));
    o.video()->playTo(0.9);
    QTest::qWait(120);
    // At 0.9 s nothing is saved over the opening entry, which keeps position 0 and the default
    // length of 7200.
    QCOMPARE(o.front()->lastPosition, 0);  // still the opening save
    QCOMPARE(o.front()->totalDuration, 7200);
    o.video()->playTo(59.9);
    // 59.9 s is saved as 59 and 3000.9 s as 3000, both cut to whole seconds. A movie's episode
    // title is its title.
    QTRY_COMPARE_WITH_TIMEOUT(o.front()->lastPosition, 59, 2000);
    QCOMPARE(o.front()->totalDuration, 3000);
    QCOMPARE(o.front()->episodeTitle, std::optional<QString>("Título"));

    // Without an id nothing is ever recorded.
    Open none;
    none.open(request("https://h/a.mp4", std::nullopt), timing);
    QVERIFY(none.prepare(3000));
    none.video()->playTo(40);
    QTest::qWait(120);
    QVERIFY(none.stores.history->history().isEmpty());
}

// _playNext is called while the first player still prepares, so a second player is made. A late
// failure or finish from the first must then leave the screen loading, with no error and no
// control layer. QPointer guards the first player in case the screen has already deleted it.
void TstPlayerScreen::supersededPreparationTouchesNothing() {
    Open o;
    PlayerScreen& screen = o.open(series(0));
    QPointer<fakes::VideoPlayer> first = o.video();
    screen._playNext();  // while the first item still prepares
    QCOMPARE(o.players.made.size(), 2);
    if (first) {
        first->fail(QStringLiteral("loading failed"));
        first->finishPreparing(100);
    }
    QTest::qWait(20);
    QVERIFY(!screen.hasError());
    QVERIFY(screen.isLoading());
    QVERIFY(!screen.controlsController());

    // "Reintentar" while preparing works the same way.
    QPointer<fakes::VideoPlayer> second = o.video();
    // Calling the retry path while the second player prepares replaces it in the same way, so only
    // the newest player's preparation creates the layer.
    screen._initializePlayer();
    if (second) second->fail(QStringLiteral("loading failed"));
    QVERIFY(!screen.hasError());
    QVERIFY(o.prepare(100));
    QCOMPARE(screen.controlsController()->video(), o.video());
}

void TstPlayerScreen::keys() {
    Open o;
    PlayerScreen& screen = o.open(request("https://h/a.mp4"));
    // No control layer yet: consumed, nothing happens.
    for (int key : {Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QVERIFY(sendKey(&screen, key));
    QVERIFY(o.video()->isPaused());
    QVERIFY(!sendKey(&screen, Qt::Key_Up));
    QVERIFY(!sendKey(&screen, Qt::Key_Down));
    QVERIFY(!sendKey(&screen, Qt::Key_A));

    QVERIFY(o.prepare(100));
    QVERIFY(!o.video()->isPaused());
    // Once the layer exists, Space and Select each toggle pause. An auto-repeated Enter is still
    // consumed but does not toggle.
    QVERIFY(sendKey(&screen, Qt::Key_Space));
    QVERIFY(o.video()->isPaused());
    QVERIFY(sendKey(&screen, Qt::Key_Select));
    QVERIFY(!o.video()->isPaused());
    QVERIFY(sendKey(&screen, Qt::Key_Enter, true));  // a held key does not toggle again
    QVERIFY(!o.video()->isPaused());
}

void TstPlayerScreen::playlistButtons() {
    const struct {
        int index;
        bool withPlaylist;
        bool previous;
        bool next;
    } cases[] = {{0, true, false, true}, {1, true, true, true}, {2, true, true, false}, {0, false, false, false}};
    for (const auto& c : cases) {
        Open o;
        PlayerRequest r = series(c.index);
        if (!c.withPlaylist) r.playlist.clear();
        PlayerScreen& screen = o.open(r);
        QCOMPARE(screen.findChild<QWidget*>("previousButton")->isVisibleTo(&screen), c.previous);
        QCOMPARE(screen.findChild<QWidget*>("nextButton")->isVisibleTo(&screen), c.next);
    }
}

void TstPlayerScreen::keepAwakeWhileShown() {
    Open o;
    PlayerScreen& screen = o.open(request("https://h/a.mp4"));
    // The screen holds the keep-awake while it exists, and destroying it releases the hold.
    QVERIFY(o.keepAwake.isHeldBy(&screen));
    o.screen.reset();
    QVERIFY(!o.keepAwake.isActive());
}

// Full screen stays through a change of item (next, previous, the
// countdown's next entry, "Reintentar"); only closing the player leaves it.
void TstPlayerScreen::fullScreenSurvivesItemChanges() {
    Open o;
    // The hosted form is used because full screen belongs to the top-level window, not to the
    // child screen.
    PlayerScreen& screen = o.open(series(0), {}, true);
    QVERIFY(o.prepare(100));
    // The lookup goes through controlsController() on each call, so it finds the button of
    // whichever layer is current.
    const auto fullScreenButton = [&]() -> QPushButton* {
        for (QPushButton* b : screen.controlsController()->findChildren<QPushButton*>())
            if (b->accessibleName() == QLatin1String("Pantalla completa")) return b;
        return nullptr;
    };
    QVERIFY(fullScreenButton());
    fullScreenButton()->click();
    QVERIFY(o.host->isFullScreen());

    const QString leaveGlyph = ui::materialGlyph(QStringLiteral("fullscreen_exit"));
    screen._playNext();
    QCOMPARE(screen.nowPlaying().index, 1);
    QVERIFY2(o.host->isFullScreen(), "the next episode left full screen");
    QVERIFY(o.prepare(100));
    // After the change of item, the button shows the leave glyph, so the new layer knows the
    // window is already full screen.
    QCOMPARE(fullScreenButton()->text(), leaveGlyph);

    screen._playPrevious();
    QVERIFY2(o.host->isFullScreen(), "the previous episode left full screen");
    QVERIFY(o.prepare(100));

    // The countdown's next entry.
    o.video()->playTo(85);
    QVERIFY(screen.showsNextEpisode());
    screen.findChild<QPushButton*>("playNextButton")->click();
    QCOMPARE(screen.nowPlaying().index, 1);
    QVERIFY(o.host->isFullScreen());

    // A failure, then "Reintentar".
    o.video()->fail(QStringLiteral("loading failed"));
    QVERIFY(screen.hasError());
    QVERIFY(o.host->isFullScreen());
    screen.findChild<QPushButton*>("retryButton")->click();
    QVERIFY(o.host->isFullScreen());
    QVERIFY(o.prepare(100));
    QCOMPARE(fullScreenButton()->text(), leaveGlyph);

    // The layer's own button still leaves and enters it.
    fullScreenButton()->click();
    QVERIFY(!o.host->isFullScreen());
    fullScreenButton()->click();
    QVERIFY(o.host->isFullScreen());

    // Destroying the screen is the close, and the host must leave full screen with it.
    o.screen.reset();
    QVERIFY2(!o.host->isFullScreen(), "closing the player kept full screen");
}

// The rows expect 42.7 s to be saved as 42 and 0.6 s to leave the opening position 0 in place.
// Without an id, no entry exists at any point.
void TstPlayerScreen::closingSavesThePosition_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("withId");
    QTest::addColumn<double>("playedTo");
    QTest::addColumn<int>("saved");  // position of the entry after the close; -1: no entry
    QTest::newRow("played to 42.7 s") << "https://h/a.mp4" << true << 42.7 << 42;
    QTest::newRow("below 1 s: the opening save stays") << "https://h/a.mp4" << true << 0.6 << 0;
    QTest::newRow("without an id nothing is saved") << "https://h/a.mp4" << false << 42.7 << -1;
}

// Closing saves once with the fields of the 10 s save, when its conditions
// hold: what was played since the last 10 s mark is not lost.
void TstPlayerScreen::closingSavesThePosition() {
    QFETCH(QString, url);
    QFETCH(bool, withId);
    QFETCH(double, playedTo);
    QFETCH(int, saved);
    Open o;
    PlayerScreen::Timing timing;
    timing.progressSaveMs = 3600 * 1000;  // no 10 s save happens in this test
    o.open(request(url, withId ? std::optional<QString>(QStringLiteral("m1")) : std::nullopt), timing);
    QVERIFY(o.prepare(3000));
    o.video()->playTo(playedTo);
    // Before the close, only the opening save exists, at position 0.
    QCOMPARE(o.front() ? o.front()->lastPosition : -1, withId ? 0 : -1);  // the opening save
    o.screen.reset();
    QCOMPARE(o.front() ? o.front()->lastPosition : -1, saved);
    if (saved > 0) {
        QCOMPARE(o.front()->totalDuration, 3000);
        QCOMPARE(o.front()->movieId, QString("m1"));
        QCOMPARE(o.front()->videoUrl, std::optional<QString>(url));
        QCOMPARE(o.front()->episodeTitle, std::optional<QString>("Título"));
        // The close updates the opening entry in place, so the history still holds a single item.
        QCOMPARE(o.stores.history->history().size(), 1);
    }
}

// Returns QTest::qExec's result, which is zero only when every test function passed.
int runPlayerScreen(int argc, char** argv) {
    TstPlayerScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player_screen.moc"
