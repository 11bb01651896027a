#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <QCoro/QCoroTask>

#include "app/providers/watch_history_provider.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "tests/backend/log_capture.h"
#include "tests/support/test_main.h"

namespace {

QStringList debugLines() { return testlog::messages(QtDebugMsg); }

struct Key {
    QString movieId;
    std::optional<int> season;
    std::optional<int> episode;
    bool operator==(const Key&) const = default;
};

QList<Key> keysOf(const QList<WatchHistoryItem>& items) {
    QList<Key> keys;
    for (const auto& item : items) keys.append({item.movieId, item.seasonNumber, item.episodeNumber});
    return keys;
}

WatchProgress progress(const QString& id, std::optional<int> season = {}, std::optional<int> episode = {},
                       int position = 10) {
    WatchProgress p;
    p.movieId = id;
    p.title = QStringLiteral("Título ") + id;
    p.imageUrl = QStringLiteral("http://img/") + id;
    p.position = position;
    p.duration = 2700;
    p.type = QStringLiteral("series");
    p.seasonNumber = season;
    p.episodeNumber = episode;
    return p;
}

QString storedText() { return Preferences::instance()->getString(prefkeys::watchHistory).value_or(QString()); }

}  // namespace

Q_DECLARE_METATYPE(QList<Key>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TstWatchHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testlog::install(); }
    void init();
    void cleanup();

    void identity_data();
    void identity();
    void secondSaveReplacesTheFirst();
    void capKeepsTheNewestFifty();
    void load_data();
    void load();
    void roundTripKeepsNullsAndValues();
    void derivedValues_data();
    void derivedValues();
    void removeItemRewritesAndNotifiesWithoutMatch();
    void failedWriteKeepsTheChangeAndNotifies();
    void readsLocalTimesOfAnyZone_data();
    void readsLocalTimesOfAnyZone();
    void entryInADaylightSavingGapKeepsTheHistory();

private:
    static void setZone(const QByteArray& zone);

    std::unique_ptr<QTemporaryDir> _dir;
    const QByteArray _savedZone = qgetenv("TZ");
};

void TstWatchHistory::init() {
    _dir = std::make_unique<QTemporaryDir>();
    Preferences::setStorePath(_dir->filePath(QStringLiteral("prefs.ini")));
    Preferences::resetInstance();
    testlog::clear();
}

void TstWatchHistory::cleanup() {
    Preferences::resetInstance();
    _dir.reset();
    setZone(_savedZone);
}

// The zone this process reads local times in ("" restores the machine's own).
void TstWatchHistory::setZone(const QByteArray& zone) {
    if (zone.isEmpty()) qunsetenv("TZ");
    else qputenv("TZ", zone);
    tzset();
}

void TstWatchHistory::identity_data() {
    QTest::addColumn<QList<Key>>("saves");
    QTest::addColumn<QList<Key>>("expected");  // newest first
    const QString a = QStringLiteral("42_ep_3");
    QTest::newRow("same key twice") << QList<Key>{{a, 1, 3}, {a, 1, 3}} << QList<Key>{{a, 1, 3}};
    QTest::newRow("another episode") << QList<Key>{{a, 1, 3}, {a, 1, 4}} << QList<Key>{{a, 1, 4}, {a, 1, 3}};
    QTest::newRow("another season") << QList<Key>{{a, 1, 3}, {a, 2, 3}} << QList<Key>{{a, 2, 3}, {a, 1, 3}};
    QTest::newRow("absent numbers beside present ones")
        << QList<Key>{{a, 1, 1}, {a, {}, {}}} << QList<Key>{{a, {}, {}}, {a, 1, 1}};
    QTest::newRow("absent season only") << QList<Key>{{a, {}, 1}, {a, 1, 1}, {a, {}, 1}}
                                        << QList<Key>{{a, {}, 1}, {a, 1, 1}};
    QTest::newRow("older match moves to the front")
        << QList<Key>{{QStringLiteral("1"), {}, {}}, {QStringLiteral("2"), {}, {}}, {QStringLiteral("1"), {}, {}}}
        << QList<Key>{{QStringLiteral("1"), {}, {}}, {QStringLiteral("2"), {}, {}}};
}

void TstWatchHistory::identity() {
    QFETCH(QList<Key>, saves);
    QFETCH(QList<Key>, expected);
    WatchHistoryProvider store;
    QCoro::waitFor(store.init());
    for (const Key& k : saves) QCoro::waitFor(store.saveProgress(progress(k.movieId, k.season, k.episode)));
    QCOMPARE(keysOf(store.history()), expected);
    for (const Key& k : expected) {
        const auto found = store.getProgress(k.movieId, k.episode, k.season);
        QVERIFY(found);
        QCOMPARE((Key{found->movieId, found->seasonNumber, found->episodeNumber}), k);
    }
    QVERIFY(!store.getProgress(QStringLiteral("42_ep_3"), 99, 1));
}

void TstWatchHistory::secondSaveReplacesTheFirst() {
    WatchHistoryProvider store;
    QCoro::waitFor(store.init());
    QSignalSpy changed(&store, &WatchHistoryProvider::changed);
    WatchProgress first = progress(QStringLiteral("7"), 1, 2, 100);
    first.episodeTitle = QStringLiteral("Piloto");
    first.videoUrl = QStringLiteral("http://v/1.mp4");
    QCoro::waitFor(store.saveProgress(first));
    const QDateTime firstTime = store.history().first().lastWatched;
    QTest::qWait(5);
    WatchProgress second = progress(QStringLiteral("7"), 1, 2, 200);
    second.title = QStringLiteral("Otro título");
    QCoro::waitFor(store.saveProgress(second));

    QCOMPARE(changed.count(), 2);
    QCOMPARE(store.history().size(), 1);
    const WatchHistoryItem& item = store.history().first();
    QCOMPARE(item.lastPosition, 200);
    QCOMPARE(item.title, QStringLiteral("Otro título"));
    // Nothing of the replaced entry carries over.
    QCOMPARE(item.episodeTitle, std::nullopt);
    QCOMPARE(item.videoUrl, std::nullopt);
    QVERIFY(item.lastWatched > firstTime);
}

void TstWatchHistory::capKeepsTheNewestFifty() {
    WatchHistoryProvider store;
    QCoro::waitFor(store.init());
    for (int i = 0; i <= WatchHistoryProvider::kMaxEntries; ++i)
        QCoro::waitFor(store.saveProgress(progress(QString::number(i))));
    QCOMPARE(store.history().size(), WatchHistoryProvider::kMaxEntries);
    QCOMPARE(store.history().first().movieId, QStringLiteral("50"));
    QCOMPARE(store.history().last().movieId, QStringLiteral("1"));
    QVERIFY(!store.getProgress(QStringLiteral("0")));

    // Re-saving an entry of a full list moves it to the front and drops nothing.
    QCoro::waitFor(store.saveProgress(progress(QStringLiteral("1"))));
    QCOMPARE(store.history().size(), WatchHistoryProvider::kMaxEntries);
    QCOMPARE(store.history().first().movieId, QStringLiteral("1"));
    QCOMPARE(store.history().last().movieId, QStringLiteral("2"));

    // The stored list is capped too.
    QCOMPARE(QJsonDocument::fromJson(storedText().toUtf8()).array().size(), WatchHistoryProvider::kMaxEntries);
}

void TstWatchHistory::load_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QStringList>("ids");  // empty with an error line expected when `fails`
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("notifications");
    const QString good = QStringLiteral(
        R"({"movieId":"5","title":"T","imageUrl":"","lastPosition":10,"totalDuration":20,)"
        R"("lastWatched":"2026-12-15T07:13:58.179","type":"movie","seasonNumber":null,)"
        R"("episodeNumber":null,"episodeTitle":null,"videoUrl":null})");
    const auto with = [&](const QString& from, const QString& to) { return QString(good).replace(from, to); };

    QTest::newRow("absent key") << std::optional<QString>() << QStringList{} << false << 0;
    QTest::newRow("empty list") << std::optional<QString>(QStringLiteral("[]")) << QStringList{} << false << 1;
    QTest::newRow("one entry") << std::optional<QString>("[" + good + "]") << QStringList{"5"} << false << 1;
    QTest::newRow("numeric movieId") << std::optional<QString>("[" + with(R"("movieId":"5")", R"("movieId":42)") + "]")
                                     << QStringList{"42"} << false << 1;
    QTest::newRow("optional keys left out")
        << std::optional<QString>("[" + with(R"(,"seasonNumber":null,"episodeNumber":null,"episodeTitle":null,"videoUrl":null)", "") + "]")
        << QStringList{"5"} << false << 1;
    QTest::newRow("not json") << std::optional<QString>(QStringLiteral("[{oops")) << QStringList{} << true << 0;
    QTest::newRow("object instead of list") << std::optional<QString>(good) << QStringList{} << true << 0;
    QTest::newRow("fractional position")
        << std::optional<QString>("[" + good + "," + with(R"("lastPosition":10)", R"("lastPosition":10.5)") + "]")
        << QStringList{} << true << 0;
    QTest::newRow("title missing") << std::optional<QString>("[" + with(R"("title":"T",)", "") + "]")
                                   << QStringList{} << true << 0;
    QTest::newRow("season as text") << std::optional<QString>("[" + with(R"("seasonNumber":null)", R"("seasonNumber":"1")") + "]")
                                    << QStringList{} << true << 0;
    QTest::newRow("bad date") << std::optional<QString>("[" + with("2026-12-15T07:13:58.179", "yesterday") + "]")
                              << QStringList{} << true << 0;
    QTest::newRow("element not an object") << std::optional<QString>("[" + good + ",3]") << QStringList{} << true << 0;
}

void TstWatchHistory::load() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(QStringList, ids);
    QFETCH(bool, fails);
    QFETCH(int, notifications);
    if (stored) QVERIFY(Preferences::instance()->setString(prefkeys::watchHistory, *stored));

    WatchHistoryProvider store;
    QSignalSpy changed(&store, &WatchHistoryProvider::changed);
    QCoro::waitFor(store.init());

    QStringList loadedIds;
    for (const auto& item : store.history()) loadedIds << item.movieId;
    QCOMPARE(loadedIds, ids);
    QCOMPARE(changed.count(), notifications);
    const bool logged = !debugLines().filter(QRegularExpression("^Error loading watch history: .+")).isEmpty();
    QCOMPARE(logged, fails);
    // Loading never rewrites what is stored.
    if (stored) QCOMPARE(storedText(), *stored);
}

void TstWatchHistory::roundTripKeepsNullsAndValues() {
    {
        WatchHistoryProvider store;
        QCoro::waitFor(store.init());
        WatchProgress bare;
        bare.movieId = QStringLiteral("tutorial_0");
        bare.title = QStringLiteral("Cómo empezar");
        bare.type = QStringLiteral("tutorial");
        bare.position = 0;
        bare.duration = 0;
        QCoro::waitFor(store.saveProgress(bare));
        WatchProgress full = progress(QStringLiteral("9_ep_2"), 3, 2, 750);
        full.title = QStringLiteral("Serie \"con\" comillas, y ñ");
        full.episodeTitle = QStringLiteral("");
        full.videoUrl = QStringLiteral("http://v/9.m3u8?a=1&b=2");
        QCoro::waitFor(store.saveProgress(full));
    }
    // Keys are written in field order, absent optional values as null.
    const QString text = storedText();
    QVERIFY2(text.startsWith(QStringLiteral(R"([{"movieId":"9_ep_2","title":)")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral(R"("lastPosition":750,"totalDuration":2700,"lastWatched":")")));
    QVERIFY(text.contains(QStringLiteral(R"("seasonNumber":null,"episodeNumber":null,"episodeTitle":null,"videoUrl":null})")));

    const QList<WatchHistoryItem> before = [] {
        WatchHistoryProvider s;
        QCoro::waitFor(s.init());
        return s.history();
    }();
    Preferences::resetInstance();
    WatchHistoryProvider reopened;
    QCoro::waitFor(reopened.init());
    const QList<WatchHistoryItem>& after = reopened.history();
    QCOMPARE(after.size(), 2);
    QCOMPARE(before.size(), 2);

    const WatchHistoryItem& full = after[0];
    QCOMPARE(full.movieId, QStringLiteral("9_ep_2"));
    QCOMPARE(full.title, QStringLiteral("Serie \"con\" comillas, y ñ"));
    QCOMPARE(full.imageUrl, QStringLiteral("http://img/9_ep_2"));
    QCOMPARE(full.lastPosition, 750);
    QCOMPARE(full.totalDuration, 2700);
    QCOMPARE(full.type, QStringLiteral("series"));
    QCOMPARE(full.seasonNumber, std::optional<int>(3));
    QCOMPARE(full.episodeNumber, std::optional<int>(2));
    QCOMPARE(full.episodeTitle, std::optional<QString>(QString()));
    QCOMPARE(full.videoUrl, std::optional<QString>(QStringLiteral("http://v/9.m3u8?a=1&b=2")));
    QVERIFY(full.lastWatched.isValid());
    QCOMPARE(full.lastWatched.timeSpec(), Qt::LocalTime);
    QVERIFY(qAbs(full.lastWatched.msecsTo(QDateTime::currentDateTime())) < 60'000);

    const WatchHistoryItem& bare = after[1];
    QCOMPARE(bare.movieId, QStringLiteral("tutorial_0"));
    QCOMPARE(bare.imageUrl, QString());
    QCOMPARE(bare.seasonNumber, std::nullopt);
    QCOMPARE(bare.episodeNumber, std::nullopt);
    QCOMPARE(bare.episodeTitle, std::nullopt);
    QCOMPARE(bare.videoUrl, std::nullopt);
    // The stored time keeps its milliseconds.
    QCOMPARE(bare.lastWatched, before[1].lastWatched);
    QCOMPARE(after[0].toJsonText(), before[0].toJsonText());
}

void TstWatchHistory::derivedValues_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("duration");
    QTest::addColumn<double>("percentage");
    QTest::addColumn<bool>("almostFinished");
    QTest::addColumn<QString>("text");
    QTest::newRow("no duration") << 30 << 0 << 0.0 << false << QStringLiteral("0 / 0 min");
    QTest::newRow("past the end") << 3000 << 2700 << 100.0 << true << QStringLiteral("50 / 45 min");
    QTest::newRow("exactly 90") << 90 << 100 << 90.0 << false << QStringLiteral("1 / 1 min");
    QTest::newRow("90.5") << 181 << 200 << 90.5 << true << QStringLiteral("3 / 3 min");
    QTest::newRow("750 of 2700") << 750 << 2700 << 750.0 / 27.0 << false << QStringLiteral("12 / 45 min");
    QTest::newRow("59 of 119") << 59 << 119 << 5900.0 / 119.0 << false << QStringLiteral("0 / 1 min");
}

void TstWatchHistory::derivedValues() {
    QFETCH(int, position);
    QFETCH(int, duration);
    QFETCH(double, percentage);
    QFETCH(bool, almostFinished);
    QFETCH(QString, text);
    WatchHistoryItem item;
    item.movieId = QStringLiteral("m1");
    item.title = QStringLiteral("Una");
    item.lastPosition = position;
    item.totalDuration = duration;
    QCOMPARE(item.progressPercentage(), percentage);
    QCOMPARE(item.isAlmostFinished(), almostFinished);
    QCOMPARE(WatchHistoryProvider::getProgressText(item), text);
    QCOMPARE(item.toString(), QStringLiteral("WatchHistoryItem(movieId: m1, title: Una, progress: %1%)")
                                  .arg(QString::number(percentage, 'f', 1)));
}

void TstWatchHistory::removeItemRewritesAndNotifiesWithoutMatch() {
    // A stored text that failed to load stays until the next write replaces it.
    QVERIFY(Preferences::instance()->setString(prefkeys::watchHistory, QStringLiteral("not json")));
    WatchHistoryProvider store;
    QCoro::waitFor(store.init());
    QSignalSpy changed(&store, &WatchHistoryProvider::changed);
    QCoro::waitFor(store.removeItem(QStringLiteral("nothing")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(storedText(), QStringLiteral("[]"));

    QCoro::waitFor(store.saveProgress(progress(QStringLiteral("5"), 1, 1)));
    QCoro::waitFor(store.saveProgress(progress(QStringLiteral("5"))));
    QCoro::waitFor(store.removeItem(QStringLiteral("5"), 1, 1));
    QCOMPARE(keysOf(store.history()), (QList<Key>{{QStringLiteral("5"), {}, {}}}));
    QCOMPARE(QJsonDocument::fromJson(storedText().toUtf8()).array().size(), 1);
}

void TstWatchHistory::failedWriteKeepsTheChangeAndNotifies() {
    // A file stands where the store's folder should be: nothing can be written.
    QFile blocker(_dir->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences::setStorePath(_dir->filePath(QStringLiteral("blocker/prefs.ini")));
    Preferences::resetInstance();

    WatchHistoryProvider store;
    QCoro::waitFor(store.init());
    QSignalSpy changed(&store, &WatchHistoryProvider::changed);
    QCoro::waitFor(store.saveProgress(progress(QStringLiteral("1"))));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(store.history().size(), 1);
    QCOMPARE(debugLines().filter(QRegularExpression("^Error saving watch history: .+")).size(), 1);
}

namespace {

QString entryWatchedAt(const QString& id, const QString& lastWatched) {
    return QStringLiteral(
               R"({"movieId":"%1","title":"T","imageUrl":"","lastPosition":10,"totalDuration":20,"lastWatched":")")
               .arg(id) +
           lastWatched +
           QStringLiteral(
               R"(","type":"movie","seasonNumber":null,"episodeNumber":null,"episodeTitle":null,"videoUrl":null})");
}

}  // namespace

void TstWatchHistory::readsLocalTimesOfAnyZone_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("instant");  // UTC
    QTest::newRow("ordinary winter time") << QByteArray("Europe/Madrid") << QStringLiteral("2026-12-15T07:13:58.179")
                                          << QStringLiteral("2026-12-15T06:13:58.179Z");
    QTest::newRow("ordinary summer time") << QByteArray("Europe/Madrid") << QStringLiteral("2026-07-01T12:00:00.000")
                                          << QStringLiteral("2026-07-01T10:00:00.000Z");
    // Skipped hours: read as the clock would have shown them without the jump.
    QTest::newRow("gap in Madrid") << QByteArray("Europe/Madrid") << QStringLiteral("2026-03-29T02:30:00.000")
                                   << QStringLiteral("2026-03-29T01:30:00.000Z");
    QTest::newRow("gap in New York") << QByteArray("America/New_York") << QStringLiteral("2026-03-08T02:15:30.250")
                                     << QStringLiteral("2026-03-08T07:15:30.250Z");
    QTest::newRow("gap in Sydney") << QByteArray("Australia/Sydney") << QStringLiteral("2026-10-04T02:45:00.000")
                                   << QStringLiteral("2026-10-03T16:45:00.000Z");
    // Forms other writers of ISO-8601 give.
    QTest::newRow("with an offset") << QByteArray("Europe/Madrid") << QStringLiteral("2026-03-29T02:30:00.000+05:00")
                                    << QStringLiteral("2026-03-28T21:30:00.000Z");
    QTest::newRow("without milliseconds") << QByteArray("UTC") << QStringLiteral("2026-03-29T02:30:00")
                                          << QStringLiteral("2026-03-29T02:30:00.000Z");
}

void TstWatchHistory::readsLocalTimesOfAnyZone() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, stored);
    QFETCH(QString, instant);
    setZone(zone);
    QString error;
    const auto item = WatchHistoryItem::fromJson(
        QJsonDocument::fromJson(entryWatchedAt(QStringLiteral("1"), stored).toUtf8()).object(), &error);
    QVERIFY2(item, qPrintable(error));
    QCOMPARE(item->lastWatched.timeSpec(), Qt::LocalTime);
    QCOMPARE(item->lastWatched.toUTC().toString(Qt::ISODateWithMs), instant);
}

void TstWatchHistory::entryInADaylightSavingGapKeepsTheHistory() {
    // Written on a machine in another zone; read where 02:30 of that night never happened.
    setZone("America/Sao_Paulo");
    {
        WatchHistoryProvider writer;
        QCoro::waitFor(writer.init());
        QCoro::waitFor(writer.saveProgress(progress(QStringLiteral("written here"))));
    }
    const QString written = QJsonDocument::fromJson(storedText().toUtf8()).array().at(0).toObject().value("lastWatched").toString();
    const qint64 writtenAt = QDateTime::fromString(written, Qt::ISODateWithMs).toMSecsSinceEpoch();
    QVERIFY(qAbs(writtenAt - QDateTime::currentMSecsSinceEpoch()) < 60'000);
    const QString stored = QStringLiteral("[") + entryWatchedAt(QStringLiteral("in the gap"), QStringLiteral("2026-03-29T02:30:00.000")) +
                           QStringLiteral(",") + storedText().mid(1);
    QVERIFY(Preferences::instance()->setString(prefkeys::watchHistory, stored));

    setZone("Europe/Madrid");
    WatchHistoryProvider store;
    QCoro::waitFor(store.init());
    QVERIFY2(debugLines().filter(QStringLiteral("Error loading watch history")).isEmpty(), qPrintable(debugLines().join(QLatin1Char('\n'))));
    QCOMPARE(store.history().size(), 2);
    QCOMPARE(store.history().at(0).lastWatched.toUTC(), QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC));
    // The other zone's wall time reads as that wall time here.
    QCOMPARE(store.history().at(1).lastWatched.toString(Qt::ISODateWithMs), written);

    // The next save keeps both older entries.
    QCoro::waitFor(store.saveProgress(progress(QStringLiteral("new"))));
    const QJsonArray saved = QJsonDocument::fromJson(storedText().toUtf8()).array();
    QCOMPARE(saved.size(), 3);
    QCOMPARE(saved.at(1).toObject().value("movieId").toString(), QStringLiteral("in the gap"));
    QCOMPARE(saved.at(2).toObject().value("movieId").toString(), QStringLiteral("written here"));
}

REELVANE_TEST_GUILESS_MAIN(tst_core_history, TstWatchHistory)
#include "tst_watch_history.moc"
