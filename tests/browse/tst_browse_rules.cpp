// The catalogue rules the grids and the search share: priority titles, the
// grid orders, the new-release rule, the grids' filter, the column count, the
// year values, the kind-and-id key and the search.

#include <QTest>

#include "app/models/movie.h"
#include "app/utils/catalogue_rules.h"
#include "app/utils/catalogue_search.h"
#include "app/utils/title_key.h"
#include "tests/support/test_main.h"

namespace {

struct T {
    QString id;
    std::optional<QString> titulo;
    std::optional<QString> status{};
    qint64 vistas = 0;
    std::optional<int> anio{};
    std::optional<QString> created{};
    std::optional<QStringList> generos{};
};

MoviePtr make(const T& t) {
    MovieFields f;
    f.id = t.id.isEmpty() ? std::nullopt : std::optional<QString>(t.id);
    f.titulo = t.titulo;
    f.status = t.status;
    f.vistas = t.vistas;
    f.anio = t.anio;
    if (t.created) f.createdAt = Timestamp::parse(*t.created);
    f.generos = t.generos;
    return Movie::create(std::move(f));
}

QStringList ids(const QList<MoviePtr>& list) {
    QStringList out;
    for (const MoviePtr& m : list) out << m->id().value_or(QStringLiteral("-"));
    return out;
}

QList<MoviePtr> makeAll(const QList<T>& ts) {
    QList<MoviePtr> out;
    for (const T& t : ts) out << make(t);
    return out;
}

}  // namespace

class TestBrowseRules : public QObject {
    Q_OBJECT

private slots:
    void priorityTitles_data() {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<bool>("priority");
        QTest::newRow("exact fragment") << "Jujutsu Kaisen" << true;
        QTest::newRow("fragment with subtitle") << "Bleach: Thousand-Year Blood War" << true;
        QTest::newRow("any case, inside") << "FATE/zero" << true;
        QTest::newRow("last fragment with its dot") << "Douse, Koishite Shimaunda. 2" << true;
        QTest::newRow("without the dot") << "Douse, Koishite Shimaunda" << false;
        QTest::newRow("other title") << "Naruto" << false;
        QTest::newRow("empty") << "" << false;
    }
    void priorityTitles() {
        QFETCH(QString, titulo);
        QFETCH(bool, priority);
        QCOMPARE(catalogue::isPriorityTitle(titulo), priority);
        QCOMPARE(catalogue::priorityTitles().size(), 21);
    }

    void airingIsExact() {
        QVERIFY(catalogue::isAiring(*make({"1", "a", QStringLiteral("En emision")})));
        QVERIFY(!catalogue::isAiring(*make({"1", "a", QStringLiteral("En emisión")})));
        QVERIFY(!catalogue::isAiring(*make({"1", "a", QStringLiteral("en emision")})));
        QVERIFY(!catalogue::isAiring(*make({"1", "a"})));
    }

    void seriesOrder() {
        // Airing beats everything; a title with a creation time beats one
        // without even when the other is newer by year and has more views;
        // between two with times the later wins; then year, then views.
        const QList<MoviePtr> list = makeAll({
            {"noDate", "n", {}, 9999, 2030},
            {"older", "o", {}, 1, 2000, QStringLiteral("2024-01-01T00:00:00Z")},
            {"newer", "w", {}, 1, 2000, QStringLiteral("2024-06-01T00:00:00Z")},
            {"airing", "a", QStringLiteral("En emision"), 0, 1990},
            {"accented", "x", QStringLiteral("En emisión"), 0, 1990},
            {"noDateOld", "p", {}, 5000, 2030},
            {"noDateLowYear", "q", {}, 99999, 2010},
        });
        QList<MoviePtr> sorted = list;
        catalogue::sortForSeriesGrid(sorted);
        QCOMPARE(ids(sorted), (QStringList{"airing", "newer", "older", "noDate", "noDateOld", "noDateLowYear",
                                           "accented"}));
    }

    void animeOrder() {
        const QList<MoviePtr> list = makeAll({
            {"plain", "Naruto", {}, 5000, 2020},
            {"priority", "Frieren", {}, 1000, 2020},
            {"airing", "One Piece", QStringLiteral("En emision"), 10, 2020},
            {"bleach", "Bleach: Thousand-Year Blood War", {}, 1, 2020},
            {"plainOlder", "Other", {}, 5000, 2010},
        });
        QList<MoviePtr> sorted = list;
        catalogue::sortForAnimeGrid(sorted);
        QCOMPARE(ids(sorted), (QStringList{"airing", "priority", "bleach", "plain", "plainOlder"}));
        // The store's list is left as it was.
        QCOMPARE(ids(list).first(), QStringLiteral("plain"));
    }

    void newReleaseRule_data() {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("badge");
        constexpr qint64 hour = 3600 * 1000LL, day = 24 * hour;
        QTest::newRow("10 days 23 hours") << 10 * day + 23 * hour << true;
        QTest::newRow("exactly 10 days") << 10 * day << true;
        QTest::newRow("exactly 11 days") << 11 * day << false;
        QTest::newRow("11 days and a bit") << 11 * day + 1 << false;
        QTest::newRow("created now") << qint64(0) << true;
        QTest::newRow("in the future") << -5 * day << true;
    }
    void newReleaseRule() {
        QFETCH(qint64, ageMs);
        QFETCH(bool, badge);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-15T12:00:00Z"), Qt::ISODate);
        const QDateTime created = now.addMSecs(-ageMs);
        const MoviePtr m = make({"1", "t", {}, 0, {}, created.toUTC().toString(Qt::ISODateWithMs)});
        QCOMPARE(catalogue::isNewRelease(*m, now), badge);
        QVERIFY(!catalogue::isNewRelease(*make({"2", "t"}), now));
    }

    void gridFilter_data() {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << "Todos" << "Todos" << QStringList{"accion", "Accion", "exact", "noGenres", "y2024"};
        QTest::newRow("exact genre only") << "Acción" << "Todos" << QStringList{"exact"};
        QTest::newRow("year excludes missing years") << "Todos" << "2024" << QStringList{"y2024"};
        QTest::newRow("both") << "Drama" << "2024" << QStringList{"y2024"};
        QTest::newRow("genre of nobody") << "Western" << "Todos" << QStringList{};
    }
    void gridFilter() {
        QFETCH(QString, genre);
        QFETCH(QString, year);
        QFETCH(QStringList, expected);
        const QList<MoviePtr> list = makeAll({
            {"accion", "a", {}, 0, 2020, {}, QStringList{"accion"}},
            {"Accion", "b", {}, 0, 2021, {}, QStringList{"Accion", "Drama"}},
            {"exact", "c", {}, 0, {}, {}, QStringList{"Acción"}},
            {"noGenres", "d", {}, 0, 2023},
            {"y2024", "e", {}, 0, 2024, {}, QStringList{"Drama"}},
        });
        QCOMPARE(ids(catalogue::filterForGrid(list, genre, year)), expected);
        QCOMPARE(list.size(), 5);
    }

    void columns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("800") << 800 << 2;
        QTest::newRow("801") << 801 << 4;
        QTest::newRow("1200") << 1200 << 4;
        QTest::newRow("1201") << 1201 << 6;
        QTest::newRow("400") << 400 << 2;
    }
    void columns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(catalogue::gridColumnCount(width), columns);
    }

    void yearValuesStartWithTheNewYear() {
        const QStringList years = catalogue::yearOptions(QDate(2026, 1, 1));
        QCOMPARE(years.size(), 16);
        QCOMPARE(years.first(), QStringLiteral("Todos"));
        QCOMPARE(years[1], QStringLiteral("2026"));
        QCOMPARE(years.last(), QStringLiteral("2012"));
    }

    void titleKey() {
        QVERIFY((TitleKey{TitleKind::Movie, "1"}) != (TitleKey{TitleKind::Series, "1"}));
        QCOMPARE((TitleKey{TitleKind::Anime, "7"}).toString(), QStringLiteral("anime/7"));
        for (TitleKind k : {TitleKind::Movie, TitleKind::Series, TitleKind::Anime})
            QCOMPARE(titleKindFromName(titleKindName(k)), std::optional<TitleKind>(k));
        QCOMPARE(titleKindFromName(u"película"), std::nullopt);
        QSet<TitleKey> set{{TitleKind::Movie, "1"}, {TitleKind::Series, "1"}, {TitleKind::Movie, "1"}};
        QCOMPARE(set.size(), 2);
    }

    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Movies: m1 "Acción total" (Acción), m2 "Niño" , 5 "Drama movie"; series 5 shares
        // the movie's id; anime a1 "Frieren" (priority), a2 airing.
        QTest::newRow("accented query") << "Acción" << QStringList{"series/9", "movie/1"};
        QTest::newRow("folded query") << "accion" << QStringList{"series/9", "movie/1"};
        QTest::newRow("upper case") << "ACCIÓN" << QStringList{"series/9", "movie/1"};
        QTest::newRow("ñ is kept") << "niño" << QStringList{"movie/2"};
        QTest::newRow("ñ is not folded") << "nino" << QStringList{};
        QTest::newRow("genre or title") << "drama" << QStringList{"movie/5", "series/5"};
        QTest::newRow("blanks list everything")
            << "   " << QStringList{"anime/a1", "anime/a2", "movie/5", "movie/2", "series/5", "series/9", "movie/1"};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        CatalogueSearch::Lists lists;
        lists.movieList = makeAll({
            {"1", QStringLiteral("Acción total"), {}, 10, {}, {}, QStringList{"Acción"}},
            {"2", QStringLiteral("Niño"), {}, 50},
            {"5", QStringLiteral("Drama movie"), {}, 300},
            {"", QStringLiteral("No id Acción")},
        });
        lists.seriesList = makeAll({
            {"5", QStringLiteral("Serie cinco"), {}, 40, {}, {}, QStringList{"Drama"}},
            {"9", QStringLiteral("Otra"), {}, 20, {}, {}, QStringList{"Accion"}},
        });
        lists.animeList = makeAll({
            {"a1", QStringLiteral("Frieren"), {}, 1},
            {"a2", QStringLiteral("Airing one"), QStringLiteral("En emision"), 0},
        });
        // A featured copy of movie 1 replaces it in place.
        lists.featuredMovies = makeAll({{"1", QStringLiteral("Acción total"), {}, 10, {}, {}, QStringList{"Acción"}}});

        const QList<MoviePtr> hits = searchCatalogue(lists, query);
        QStringList got;
        for (const MoviePtr& m : hits) {
            QString kind = lists.seriesList.contains(m)  ? QStringLiteral("series")
                           : lists.animeList.contains(m) ? QStringLiteral("anime")
                                                         : QStringLiteral("movie");
            got << kind + "/" + *m->id();
        }
        QCOMPARE(got, expected);
        // The featured copy is the one kept.
        for (const MoviePtr& m : hits) QVERIFY(!lists.movieList.contains(m) || *m->id() != "1");
    }

    void searchOrder() {
        // A priority title with 10 views beats an airing title with 1000;
        // an airing title beats views among the rest.
        CatalogueSearch::Lists lists;
        lists.animeList = makeAll({
            {"air", QStringLiteral("x one"), QStringLiteral("En emision"), 1000},
            {"pri", QStringLiteral("x Blue Lock"), {}, 10},
            {"many", QStringLiteral("x many"), {}, 5000},
            {"acc", QStringLiteral("x accented"), QStringLiteral("En emisión"), 6000},
        });
        QCOMPARE(ids(searchCatalogue(lists, "x")), (QStringList{"pri", "air", "acc", "many"}));
    }

    void searchIndexFollowsRebuild() {
        CatalogueSearch index;
        index.rebuild({makeAll({{"1", QStringLiteral("Uno")}}), {}, {}, {}});
        QCOMPARE(ids(index.search("uno")), QStringList{"1"});
        index.rebuild({makeAll({{"2", QStringLiteral("Dos")}}), {}, {}, {}});
        QCOMPARE(ids(index.search("uno")), QStringList{});
        QCOMPARE(index.size(), 1);
    }
};

REELVANE_TEST_GUILESS_MAIN(browse_rules, TestBrowseRules)
#include "tst_browse_rules.moc"
