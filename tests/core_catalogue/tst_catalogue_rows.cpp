// The catalogue store's logic over lists in memory: the derived rows, the
// Top 10, recommendations, text folding and the release check (with a real
// preference file in a temporary folder).

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "app/providers/movies_provider.h"
#include "app/services/notification_service.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "tests/backend/log_capture.h"
#include "tests/core_catalogue/core_test_support.h"
#include "tests/support/test_main.h"

namespace {


MoviePtr title(const QString& id, qint64 views = 0, std::optional<int> year = std::nullopt,
               std::optional<QString> created = std::nullopt, std::optional<QStringList> genres = std::nullopt,
               const QString& type = QStringLiteral("movie")) {
    MovieFields f;
    f.id = id;
    f.titulo = QStringLiteral("Título ") + id;
    f.vistas = views;
    f.anio = year;
    f.generos = genres;
    f.type = type;
    if (created) f.createdAt = Timestamp::parse(*created);
    return Movie::create(std::move(f));
}

QStringList idsOf(const QList<MoviePtr>& list) {
    QStringList ids;
    for (const MoviePtr& m : list) ids << m->id().value_or(QStringLiteral("<none>"));
    return ids;
}

std::unique_ptr<MoviesProvider> idleStore() {
    return std::make_unique<MoviesProvider>(nullptr, nullptr, MoviesProvider::StartFetch::No);
}

}  // namespace

class TestCatalogueRows : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void initTestCase() {
        testlog::install();
        QVERIFY(_dir.isValid());
        Preferences::setStorePath(_dir.filePath(QStringLiteral("prefs.ini")));
        Preferences::resetInstance();
    }

    // The carousel mix: at most six, never one record twice (a title both
    // among the most viewed and the newest counts once), all titles when
    // fewer than six exist.
    void carouselMix_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("many") << 40 << 6;
        QTest::newRow("six") << 6 << 6;
        QTest::newRow("four") << 4 << 4;
        QTest::newRow("one") << 1 << 1;
    }
    void carouselMix() {
        QFETCH(int, count);
        QFETCH(int, expected);
        auto store = idleStore();
        for (int i = 0; i < count; ++i)
            // The most viewed are also the newest: every title sits in both groups.
            store->movieList << title(QString::number(i), 1000 - i, 2024 - i);
        std::set<QString> seenOverall;
        for (int round = 0; round < 30; ++round) {
            store->_updateDynamicContent();
            QCOMPARE(store->carouselMix.size(), expected);
            std::set<const Movie*> distinct;
            for (const auto& m : store->carouselMix) {
                distinct.insert(m.get());
                seenOverall.insert(*m->id());
                // Only the 15 most viewed or the 15 newest are candidates.
                QVERIFY(m->id()->toInt() < 15);
            }
            QCOMPARE(int(distinct.size()), expected);
        }
        if (count > 6) QVERIFY(seenOverall.size() > 6);  // shuffled anew each time
    }

    // Recently added: with a creation time before without, newest first;
    // equal or absent times by year, then id descending. Trending by views.
    void recentlyAddedAndTrending() {
        auto store = idleStore();
        const QString t1 = QStringLiteral("2026-03-01T10:00:00.000001+00:00");
        const QString t0 = QStringLiteral("2026-03-01T10:00:00+00:00");
        store->movieList << title(QStringLiteral("old"), 50, 2020, QStringLiteral("2025-01-01T00:00:00Z"))
                         << title(QStringLiteral("new"), 10, 2001, t1)
                         << title(QStringLiteral("tie-a"), 30, 2019, t0) << title(QStringLiteral("tie-b"), 20, 2019, t0)
                         << title(QStringLiteral("tie-y"), 40, 2023, QStringLiteral("2026-03-01T11:00:00+01:00"));
        store->seriesList << title(QStringLiteral("s"), 5, 2030);
        store->animeList << title(QStringLiteral("an-1"), 0, 2010) << title(QStringLiteral("an-2"), 0, std::nullopt);
        store->_updateDynamicContent();
        QCOMPARE(idsOf(store->recentlyAdded),
                 (QStringList{"new", "tie-y", "tie-b", "tie-a", "old", "s", "an-1", "an-2"}));
        const QStringList trending = idsOf(store->trending);
        QCOMPARE(trending.mid(0, 6), (QStringList{"old", "tie-y", "tie-a", "tie-b", "new", "s"}));
        QCOMPARE(QSet<QString>(trending.begin() + 6, trending.end()), (QSet<QString>{"an-1", "an-2"}));
    }

    // No titles: the rows stay as they were and nothing is notified.
    void noTitlesKeepsRows() {
        auto store = idleStore();
        store->movieList << title(QStringLiteral("a"), 1);
        store->_updateDynamicContent();
        store->movieList.clear();
        QSignalSpy changed(store.get(), &MoviesProvider::changed);
        store->_updateDynamicContent();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(idsOf(store->trending), QStringList{"a"});
        QCOMPARE(idsOf(store->carouselMix), QStringList{"a"});
    }

    void top10_data() {
        QTest::addColumn<int>("week");
        QTest::addColumn<QStringList>("expected");
        // 100 views each for 4 and 6: week 1 gives keys 5 and 7, week 2 gives 6 and 4.
        QTest::newRow("week 1") << 1 << QStringList{"big", "6", "4", "x", "9", "8", "7", "5", "3", "2"};
        QTest::newRow("week 2") << 2 << QStringList{"big", "4", "6", "x", "9", "8", "7", "5", "3", "2"};
    }
    void top10() {
        QFETCH(int, week);
        QFETCH(QStringList, expected);
        auto store = idleStore();
        store->movieList << title(QStringLiteral("4"), 100) << title(QStringLiteral("6"), 100);
        store->seriesList << title(QStringLiteral("big"), 500) << title(QStringLiteral("x"), 60);
        for (int i = 2; i <= 9; ++i)
            if (i != 4 && i != 6) store->animeList << title(QString::number(i), i);
        store->animeList << title(QStringLiteral("1"), 1) << title(QStringLiteral("0"), 0);
        QCOMPARE(idsOf(store->top10Global(week)), expected);
        QCOMPARE(store->top10Global().size(), 10);
    }

    void weekOfYear_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("week");
        QTest::newRow("1 January") << QDateTime(QDate(2026, 1, 1), QTime(12, 0)) << 0;
        QTest::newRow("7 January late") << QDateTime(QDate(2026, 1, 7), QTime(23, 59)) << 0;
        QTest::newRow("8 January") << QDateTime(QDate(2026, 1, 8), QTime(0, 0)) << 1;
        QTest::newRow("15 January") << QDateTime(QDate(2026, 1, 15), QTime(9, 0)) << 2;
        QTest::newRow("31 December") << QDateTime(QDate(2026, 12, 31), QTime(9, 0)) << 52;
    }
    void weekOfYear() {
        QFETCH(QDateTime, now);
        QFETCH(int, week);
        QCOMPARE(MoviesProvider::weekOfYear(now), week);
    }

    void recommendations() {
        auto store = idleStore();
        const QStringList drama{QStringLiteral("Drama")};
        const QStringList comedia{QStringLiteral("Comedia")};
        const QList<MoviePtr> favourites{title(QStringLiteral("f1"), 0, {}, {}, drama),
                                         title(QStringLiteral("f2"), 0, {}, {}, comedia),
                                         title(QStringLiteral("f3"), 0, {}, {}, comedia),
                                         title(QStringLiteral("f4"), 0, {}, {}, drama),
                                         title(QStringLiteral("f5"), 0, {}, {}, std::nullopt)};
        store->movieList << title(QStringLiteral("f2"), 0, {}, {}, comedia)  // a favourite: never recommended
                         << title(QStringLiteral("m-drama"), 0, {}, {}, drama)
                         << title(QStringLiteral("m-com"), 0, {}, {}, QStringList{QStringLiteral(" comédia ")});
        store->seriesList << title(QStringLiteral("s-com"), 0, {}, {}, QStringList{QStringLiteral("Acción"), QStringLiteral("Comedia")});
        store->animeList << title(QStringLiteral("a-com"), 0, {}, {}, QStringList{QStringLiteral("COMEDIA")});
        // Comedia and Drama are both counted twice; Comedia was first met later.
        QCOMPARE(idsOf(store->getRecommendations(favourites)), (QStringList{"m-com", "a-com", "s-com"}));

        QCOMPARE(idsOf(store->getRecommendations({title(QStringLiteral("q"), 0, {}, {}, QStringList{QStringLiteral("accion")})})),
                 QStringList{"s-com"});
        QVERIFY(store->getRecommendations({}).isEmpty());
        QVERIFY(store->getRecommendations({title(QStringLiteral("q"))}).isEmpty());

        for (int i = 0; i < 20; ++i) store->animeList << title(QStringLiteral("more-%1").arg(i), 0, {}, {}, comedia);
        const auto ten = store->getRecommendations(favourites);
        QCOMPARE(ten.size(), 10);
        QCOMPARE(idsOf(ten).mid(0, 3), (QStringList{"m-com", "a-com", "more-0"}));
    }

    void normalize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accent and blanks") << "  Animación " << "animacion";
        QTest::newRow("eñe stays") << "Niño" << "niño";
        QTest::newRow("capitals") << "ÁRBOL ÉPICO" << "arbol epico";
        QTest::newRow("all folds") << "àäâ èëê ìïî òöô ùüû" << "aaa eee iii ooo uuu";
        QTest::newRow("others stay") << "Çà ÿ" << "ça ÿ";
    }
    void normalize() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MoviesProvider::_normalize(text), expected);
    }

    // First check: the ids are recorded and nothing is announced. Later
    // check: five new titles are counted, three announced (each show fails
    // on this build and is logged), and every id is then known. A known id
    // and a title without a creation time are never announced.
    void releaseCheck() {
        NotificationService::instance().setFacility(nullptr);
        auto store = idleStore();
        store->movieList << title(QStringLiteral("a"), 0, {}, QStringLiteral("2020-01-01T00:00:00Z"))
                         << title(QStringLiteral("b"));
        const int shownBefore = coretest::countLines(QStringLiteral("Failed to show notification: "));
        store->_checkAndNotifyNewReleases();
        Preferences& prefs = *Preferences::instance();
        QCOMPARE(prefs.getStringList(prefkeys::knownReleaseIds), std::optional<QStringList>(QStringList{"a", "b"}));
        QVERIFY(prefs.getString(prefkeys::lastReleasesCheck).has_value());
        QCOMPARE(coretest::countLines(QStringLiteral("Failed to show notification: ")), shownBefore);

        // The last check was an hour ago.
        const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
        QVERIFY(prefs.setString(prefkeys::lastReleasesCheck, releaseCheckTimeText(hourAgo)));
        const QString recent = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
        for (int i = 1; i <= 4; ++i) store->movieList << title(QStringLiteral("n%1").arg(i), 0, {}, recent);
        store->movieList << title(QStringLiteral("a"), 0, {}, recent);           // known id, fresh time
        store->movieList << title(QStringLiteral("no-time"));                   // never announced
        store->movieList << title(QStringLiteral("before"), 0, {},
                                  hourAgo.addSecs(-60).toUTC().toString(Qt::ISODateWithMs));
        store->seriesList << title(QStringLiteral("n5"), 0, {}, recent, {}, QStringLiteral("series"));
        store->_checkAndNotifyNewReleases();

        QVERIFY(testlog::contains(QStringLiteral("PROVIDER: Found 5 new releases since ")));
        QCOMPARE(coretest::countLines(QStringLiteral("Failed to show notification: ")), shownBefore + 3);
        const QStringList known = prefs.getStringList(prefkeys::knownReleaseIds).value_or(QStringList());
        QCOMPARE(known, (QStringList{"a", "b", "n1", "n2", "n3", "n4", "no-time", "before", "n5"}));
        QVERIFY(prefs.getString(prefkeys::lastReleasesCheck) != releaseCheckTimeText(hourAgo));

        // Nothing new: nothing counted, the ids stay.
        const int foundLines = coretest::countLines(QStringLiteral("PROVIDER: Found "));
        store->_checkAndNotifyNewReleases();
        QCOMPARE(coretest::countLines(QStringLiteral("PROVIDER: Found ")), foundLines);
        QCOMPARE(prefs.getStringList(prefkeys::knownReleaseIds), std::optional<QStringList>(known));
    }

    // What is announced: at most three, in the order of all titles.
    void releaseCheckAnnouncesFirstThree() {
        class Recording : public InertNotificationFacility {
        public:
            QStringList* bodies;
            bool show(const LocalNotification& n, QString*) override {
                *bodies << n.body;
                return true;
            }
        };
        QStringList bodies;
        auto facility = std::make_unique<Recording>();
        facility->bodies = &bodies;
        NotificationService::instance().setFacility(std::move(facility));
        Preferences& prefs = *Preferences::instance();
        QVERIFY(prefs.setString(prefkeys::lastReleasesCheck,
                                releaseCheckTimeText(QDateTime::currentDateTime().addSecs(-600))));
        const QString recent = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        auto store = idleStore();
        store->animeList << title(QStringLiteral("an"), 0, {}, recent, {}, QStringLiteral("anime"));
        store->seriesList << title(QStringLiteral("se"), 0, {}, recent, {}, QStringLiteral("series"));
        store->movieList << title(QStringLiteral("m1"), 0, {}, recent) << title(QStringLiteral("m2"), 0, {}, recent);
        store->_checkAndNotifyNewReleases();
        NotificationService::instance().setFacility(nullptr);
        QCOMPARE(bodies, (QStringList{"Ya está disponible la película 'Título m1'. ¡Míralo ahora!",
                                      "Ya está disponible la película 'Título m2'. ¡Míralo ahora!",
                                      "Ya está disponible la serie 'Título se'. ¡Míralo ahora!"}));
    }
};

REELVANE_TEST_GUILESS_MAIN(core_catalogue_rows, TestCatalogueRows)
#include "tst_catalogue_rows.moc"
