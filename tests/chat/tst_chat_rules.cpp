#include <QTest>

#include "app/utils/chat_rules.h"
#include "tests/support/test_main.h"

Q_DECLARE_METATYPE(MoviePtr)

namespace {
MoviePtr title(const QString& id, const QString& name, const QString& type = QStringLiteral("movie")) {
    return Movie::create({.id = id, .titulo = name, .type = type});
}
QStringList titles(const QList<MoviePtr>& list) {
    QStringList out;
    for (const MoviePtr& m : list) out << m->titulo().value_or(QString());
    return out;
}
}  // namespace

class TstChatRules : public QObject {
    Q_OBJECT
private slots:
    void mentions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("lone @ gives the first five movies") << "hola @" << QStringList{"M1", "M2 Matrix", "M3", "M4", "M5"};
        QTest::newRow("movies, then series, then anime, any case")
            << "mira @MAT" << QStringList{"M2 Matrix", "Matilda serie", "Matar anime"};
        QTest::newRow("accents are not folded") << "@canción" << QStringList{"Canción"};
        QTest::newRow("no accent does not match an accented title") << "@cancion" << QStringList{};
        QTest::newRow("the last @ counts") << "@m1 y @matil" << QStringList{"Matilda serie"};
    }
    void mentions() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const QList<MoviePtr> movies{title("1", "M1"), title("2", "M2 Matrix"), title("3", "M3"), title("4", "M4"),
                                     title("5", "M5"), title("6", "M6"), title("7", "Canción")};
        const QList<MoviePtr> series{title("8", "Matilda serie", "series")};
        const QList<MoviePtr> anime{title("9", "Matar anime", "anime")};
        const auto query = chat::mentionQuery(text);
        QVERIFY(query);
        QCOMPARE(titles(chat::mentionSuggestions(*query, {&movies, &series, &anime})), expected);
    }

    void mentionTexts() {
        QCOMPARE(chat::mentionQuery(QStringLiteral("sin arroba")), std::nullopt);
        QCOMPARE(chat::textAfterPick(QStringLiteral("mira esto  @mat")), QStringLiteral("mira esto "));
        QCOMPARE(chat::textAfterPick(QStringLiteral("@uno y @dos")), QStringLiteral("@uno y "));
        QCOMPARE(chat::textAfterMentionButton(QStringLiteral("hola")), std::optional<QString>(QStringLiteral("hola@")));
        QCOMPARE(chat::textAfterMentionButton(QStringLiteral("a@b")), std::nullopt);
    }

    void kindWords_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("movie") << "movie" << QStringList{"Película", "Película adjunta", "🎬 Película"};
        QTest::newRow("premium_movie takes the movie words")
            << "premium_movie" << QStringList{"Película", "Película adjunta", "🎬 Película"};
        QTest::newRow("anime") << "anime" << QStringList{"Anime", "Anime adjunto", "🎌 Anime"};
        QTest::newRow("premium_series") << "premium_series" << QStringList{"Serie", "Serie adjunta", "📺 Serie"};
        QTest::newRow("empty") << "" << QStringList{"Serie", "Serie adjunta", "📺 Serie"};
    }
    void kindWords() {
        QFETCH(QString, type);
        QFETCH(QStringList, words);
        QCOMPARE((QStringList{chat::kindWord(chat::KindPlace::Suggestion, type),
                              chat::kindWord(chat::KindPlace::Attachment, type), chat::kindWord(chat::KindPlace::Card, type)}),
                 words);
    }

    void referencedSources_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("anime");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("result");
        QTest::newRow("anime") << "anime" << true << "anime" << "anime_id" << "anime";
        QTest::newRow("premium_movie") << "premium_movie" << false << "premium_movies" << "id" << "premium_movie";
        QTest::newRow("premium_series") << "premium_series" << false << "premium_series" << "id" << "premium_series";
        QTest::newRow("series") << "series" << false << "premium_series" << "id" << "series";
        QTest::newRow("movie") << "movie" << false << "premium_movies" << "id" << "movie";
        QTest::newRow("any other word") << "documental" << false << "premium_movies" << "id" << "movie";
    }
    void referencedSources() {
        QFETCH(QString, type);
        const chat::ReferencedSource s = chat::referencedSource(type);
        QTEST(s.animeProject, "anime");
        QTEST(s.table, "table");
        QTEST(s.idColumn, "column");
        QTEST(s.resultType, "result");
    }

    void storeLookupTakesTheFirstList() {
        const QList<MoviePtr> movies{title("5", "De películas")};
        const QList<MoviePtr> premium{title("5", "De premium", "premium_movie"), title("6", "Solo premium")};
        QCOMPARE(chat::findTitle("5", {&movies, &premium})->titulo(), std::optional<QString>("De películas"));
        QCOMPARE(chat::findTitle("6", {&movies, &premium})->titulo(), std::optional<QString>("Solo premium"));
        QVERIFY(!chat::findTitle("7", {&movies, &premium}));
    }

    void realtimeRows_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("number id, whole count") << QJsonObject{{"id", 5}, {"likes_count", 2}} << true;
        QTest::newRow("text id, null count") << QJsonObject{{"id", "5"}, {"likes_count", QJsonValue()}} << true;
        QTest::newRow("absent count") << QJsonObject{{"id", 5}} << true;
        QTest::newRow("no id") << QJsonObject{{"likes_count", 1}} << false;
        QTest::newRow("null id") << QJsonObject{{"id", QJsonValue()}} << false;
        QTest::newRow("text count") << QJsonObject{{"id", 5}, {"likes_count", "3"}} << false;
        QTest::newRow("fractional count") << QJsonObject{{"id", 5}, {"likes_count", 1.5}} << false;
        QTest::newRow("object parent") << QJsonObject{{"id", 5}, {"parent_id", QJsonObject{}}} << false;
    }
    void realtimeRows() {
        QFETCH(QJsonObject, row);
        QTEST(!chat::realtimeRowProblem(row).has_value(), "accepted");
    }

    void rowsAndCounts() {
        QVERIFY(chat::sameRow({{"id", 5}}, {{"id", "5"}}));
        QVERIFY(!chat::isReply({{"id", 1}, {"parent_id", QJsonValue()}}));
        QVERIFY(chat::isReply({{"id", 1}, {"parent_id", 0}}));
        chat::ChatRow r{{"id", 1}, {"likes_count", QJsonValue()}};
        chat::addLikes(r, -1);
        QCOMPARE(chat::likesCount(r), 0);
        chat::addLikes(r, 1);
        QCOMPARE(chat::likesCount(r), 1);
        QList<chat::ChatRow> list{{{"id", 1}, {"mensaje", "a"}}};
        QVERIFY(!chat::mergeRow(list, {{"id", "1"}, {"mensaje", "b"}}, false, true));
        QVERIFY(chat::mergeRow(list, {{"id", "1"}, {"mensaje", "b"}}, true, false));
        QCOMPARE(list.at(0).value("mensaje").toString(), QStringLiteral("b"));
        QVERIFY(!chat::mergeRow(list, {{"id", 2}}, true, false));
        QCOMPARE(list.size(), 1);
        QCOMPARE(chat::chunked({"a", "b", "c"}, 2), (QList<QStringList>{{"a", "b"}, {"c"}}));
    }

    void cardTexts_data() {
        QTest::addColumn<MoviePtr>("movie");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");  // kind, year, title, missing type
        QTest::newRow("not found") << MoviePtr() << "premium_movie" << QStringList{"", "", "", "PREMIUM_MOVIE"};
        QTest::newRow("found with a year") << Movie::create({.id = "1", .titulo = "Coco", .anio = 2017, .type = "movie"})
                                           << "movie" << QStringList{"🎬 Película", "• 2017", "Coco", ""};
        QTest::newRow("premium series, no year") << Movie::create({.id = "2", .titulo = "Dark", .type = "premium_series"})
                                                 << "premium_series" << QStringList{"📺 Serie", "", "Dark", ""};
        QTest::newRow("the title's own type counts") << Movie::create({.id = "3", .type = "anime"}) << "movie"
                                                     << QStringList{"🎌 Anime", "", "", ""};
    }
    void cardTexts() {
        QFETCH(MoviePtr, movie);
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        const chat::CardText t = chat::cardText(movie, type);
        QCOMPARE(t.found, bool(movie));
        QCOMPARE((QStringList{t.kind, t.year, t.title, t.missingType}), expected);
    }

    void accessibleNames_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<int>("replies");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reply");
        QTest::newRow("plain") << QJsonObject{{"user_name", "Luis"}, {"mensaje", "hola"}, {"likes_count", 3}} << 1
                               << "Luis: hola, 3 me gusta, 1 respuesta" << "Luis: hola, 3 me gusta";
        QTest::newRow("nulls") << QJsonObject{{"user_name", QJsonValue()}, {"mensaje", QJsonValue()}, {"likes_count", QJsonValue()}}
                               << 2 << "Usuario: , 0 me gusta, 2 respuestas" << "Usuario: , 0 me gusta";
        QTest::newRow("markup stays text") << QJsonObject{{"user_name", "<b>E</b>"}, {"mensaje", "<i>x</i>"}} << 0
                                           << "<b>E</b>: <i>x</i>, 0 me gusta, 0 respuestas" << "<b>E</b>: <i>x</i>, 0 me gusta";
    }
    void accessibleNames() {
        QFETCH(QJsonObject, row);
        QFETCH(int, replies);
        QTEST(chat::accessibleText(row, replies), "message");
        QTEST(chat::accessibleReplyText(row), "reply");
    }
};

REELVANE_TEST_APPLESS_MAIN(chat_rules, TstChatRules)
#include "tst_chat_rules.moc"
