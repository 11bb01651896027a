/*
 * Data-driven Qt tests that pin the behaviour of the chat helpers: merging realtime insert and
 * update events into loaded message and reply lists, @mention parsing and suggestions, kind words
 * and referenced sources per title type, realtime row validation, like counts, and card and
 * accessible texts. Each _data slot adds named rows of inputs and expected outputs, and the
 * matching slot fetches one row, calls one helper and compares. The anonymous helpers build Movie
 * objects and flatten them to title strings so expectations read as string lists. Every slot
 * builds its own lists, so no state is shared between tests.
 */
#include <QRegularExpression>
#include <QTest>

#include "app/utils/chat_rules.h"
#include "tests/support/test_main.h"

// Needed so cardTexts_data can store a MoviePtr in a QTest column.
Q_DECLARE_METATYPE(MoviePtr)

namespace {
// The type defaults to "movie", so only series and anime titles pass a third argument.
MoviePtr title(const QString& id, const QString& name, const QString& type = QStringLiteral("movie")) {
    return Movie::create({.id = id, .titulo = name, .type = type});
}
QStringList titles(const QList<MoviePtr>& list) {
    QStringList out;
    // A title without a name becomes an empty string, so results compare as plain QStringLists.
    for (const MoviePtr& m : list) out << m->titulo().value_or(QString());
    return out;
}
}  // namespace

class TstChatRules : public QObject {
    Q_OBJECT
private slots:
    // Realtime events merged into a load's lists: by id, in the lists' order.
    void eventsMergedIntoALoad_data() {
        // For example "r5^1@12" is reply 5 to message 1 at minute 12, and "u9=4" sets message 9 to
        // 4 likes.
        QTest::addColumn<QString>("events");    // i<id>@<minute> insert, u<id>=<likes> update, r<id>^<parent>@<minute> reply
        QTest::addColumn<bool>("timeOrder");
        // For example "2/7" is message 2 with 7 likes, while a row without likes_count shows only
        // its id.
        QTest::addColumn<QString>("messages");  // ids, then likes after "/"
        QTest::addColumn<QString>("replies");
        QTest::newRow("a new message at the end") << "i9@30" << true << "1 2 3 9" << "";
        // The loaded messages sit at minutes 10, 20 and 25, so minute 15 falls between messages 1
        // and 2.
        QTest::newRow("latest: one created between two loaded ones") << "i9@15" << true << "1 9 2 3" << "";
        QTest::newRow("popular: at the end whatever its time") << "i9@15" << false << "1 2 3 9" << "";
        QTest::newRow("loaded already: once, as loaded") << "i2@20" << true << "1 2 3" << "";
        QTest::newRow("twice: once") << "i9@30 i9@30" << true << "1 2 3 9" << "";
        QTest::newRow("no readable time: at the end") << "i9@-" << true << "1 2 3 9" << "";
        QTest::newRow("an update of a loaded message") << "u2=7" << true << "1 2/7 3" << "";
        QTest::newRow("an update of a message not loaded: ignored") << "u8=7" << true << "1 2 3" << "";
        QTest::newRow("insert then update") << "i9@30 u9=4" << true << "1 2 3 9/4" << "";
        // Replies land in the reply list, not among the messages, and sort by time: 6 at minute 11
        // comes before 5 at minute 12 though 5 arrived first.
        QTest::newRow("a reply by its time") << "r5^1@12 r6^2@11" << true << "1 2 3" << "6 5";
        // This token starts with 'u', so it is an Update carrying parent 1 and 2 likes but no
        // time; it is still appended after reply 5.
        QTest::newRow("an update of a reply not there: added") << "r5^1@12 u7^1=2" << true << "1 2 3" << "5 7/2";
    }
    void eventsMergedIntoALoad() {
        QFETCH(QString, events);
        QFETCH(bool, timeOrder);
        QFETCH(QString, messages);
        QFETCH(QString, replies);
        // Minutes are zero-padded to two digits, so "5" gives "05"; "-" yields a string that is
        // not a timestamp, to exercise the unreadable-time case.
        const auto at = [](const QString& minute) {
            return minute == QLatin1String("-") ? QJsonValue(QStringLiteral("ayer"))
                                                : QJsonValue(QStringLiteral("2025-03-01T00:%1:00+00:00").arg(minute.toInt(), 2, 10, QLatin1Char('0')));
        };
        // The three loaded top-level messages have no likes_count, so describe shows bare ids
        // unless an update adds likes.
        QList<chat::ChatRow> shown{{{"id", 1}, {"created_at", at("10")}, {"parent_id", QJsonValue()}},
                                   {{"id", 2}, {"created_at", at("20")}, {"parent_id", QJsonValue()}},
                                   {{"id", 3}, {"created_at", at("25")}, {"parent_id", QJsonValue()}}};
        QList<chat::ChatRow> shownReplies;
        QList<chat::ChatEvent> list;
        for (const QString& e : events.split(QLatin1Char(' '))) {
            chat::ChatEvent event;
            // Every token not starting with 'u' is an Insert, so 'i' and 'r' tokens differ only in
            // whether they carry a parent_id.
            event.kind = e.startsWith(QLatin1Char('u')) ? chat::ChatEvent::Kind::Update : chat::ChatEvent::Kind::Insert;
            const QString body = e.mid(1);
            // The id is the text before the first '@', '=' or '^': "5^1@12" gives "5".
            const QString id = body.section(QRegularExpression("[@=^]"), 0, 0);
            event.row.insert("id", id.toInt());
            // The parent is the text between '^' and the next '@' or '=', so "5^1@12" gives 1;
            // without '^' a JSON null parent marks a top-level message.
            if (body.contains(QLatin1Char('^')))
                event.row.insert("parent_id", body.section(QLatin1Char('^'), 1).section(QRegularExpression("[@=]"), 0, 0).toInt());
            else
                event.row.insert("parent_id", QJsonValue());
            // Time and likes are only set when their marker is present, so an update like "u2=7"
            // carries no created_at.
            if (body.contains(QLatin1Char('@'))) event.row.insert("created_at", at(body.section(QLatin1Char('@'), 1)));
            if (body.contains(QLatin1Char('='))) event.row.insert("likes_count", body.section(QLatin1Char('='), 1).toInt());
            list << event;
        }
        // The merge changes both lists in place; the comparisons below read them afterwards.
        chat::mergeEvents(shown, shownReplies, list, timeOrder);
        const auto describe = [](const QList<chat::ChatRow>& rows) {
            QStringList out;
            for (const chat::ChatRow& r : rows)
                out << chat::idText(r.value("id")) + (r.contains("likes_count") ? QStringLiteral("/%1").arg(chat::likesCount(r)) : QString());
            return out.join(QLatin1Char(' '));
        };
        QCOMPARE(describe(shown), messages);
        QCOMPARE(describe(shownReplies), replies);
    }

    void mentions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // A bare "@" is an empty query; of the seven movies only the first five come back, so M6
        // and Canción are cut.
        QTest::newRow("lone @ gives the first five movies") << "hola @" << QStringList{"M1", "M2 Matrix", "M3", "M4", "M5"};
        // "MAT" matches "M2 Matrix" although the title starts with "M2", so matching is
        // case-insensitive and not limited to a prefix; results follow the order of the lists
        // passed in.
        QTest::newRow("movies, then series, then anime, any case")
            << "mira @MAT" << QStringList{"M2 Matrix", "Matilda serie", "Matar anime"};
        QTest::newRow("accents are not folded") << "@canción" << QStringList{"Canción"};
        QTest::newRow("no accent does not match an accented title") << "@cancion" << QStringList{};
        // Only the text after the last '@' is the query, here "matil", so "@m1" plays no part.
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
        // Every row's text holds an '@', so a query must be found before suggestions are checked.
        QVERIFY(query);
        QCOMPARE(titles(chat::mentionSuggestions(*query, {&movies, &series, &anime})), expected);
    }

    void mentionTexts() {
        // Text with no '@' has no mention query at all.
        QCOMPARE(chat::mentionQuery(QStringLiteral("sin arroba")), std::nullopt);
        // The last '@' and its word are dropped; the two spaces before it end up as one, as this
        // case shows.
        QCOMPARE(chat::textAfterPick(QStringLiteral("mira esto  @mat")), QStringLiteral("mira esto "));
        QCOMPARE(chat::textAfterPick(QStringLiteral("@uno y @dos")), QStringLiteral("@uno y "));
        // The mention button appends '@' to plain text, but text that already holds an '@'
        // anywhere gets no change.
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
        // An empty type falls back to the series words, like premium_series.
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
        // Only anime uses the anime project and the anime_id column; series reads the
        // premium_series table yet keeps "series" as its result type.
        QTest::newRow("anime") << "anime" << true << "anime" << "anime_id" << "anime";
        QTest::newRow("premium_movie") << "premium_movie" << false << "premium_movies" << "id" << "premium_movie";
        QTest::newRow("premium_series") << "premium_series" << false << "premium_series" << "id" << "premium_series";
        QTest::newRow("series") << "series" << false << "premium_series" << "id" << "series";
        QTest::newRow("movie") << "movie" << false << "premium_movies" << "id" << "movie";
        // An unknown type is treated as a movie.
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

    // Id 5 is in both lists and the first list's entry wins; id 6 is only in the second; id 7 is
    // in neither and gives null.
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
        // A text id, or a null or absent likes count, is accepted; a missing or null id, a text or
        // fractional count, or an object parent is rejected.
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
        // Ids match across number and text, so 5 and "5" are the same row.
        QVERIFY(chat::sameRow({{"id", 5}}, {{"id", "5"}}));
        QVERIFY(!chat::isReply({{"id", 1}, {"parent_id", QJsonValue()}}));
        // A parent of 0 still makes a reply; only a null parent marks a top-level message.
        QVERIFY(chat::isReply({{"id", 1}, {"parent_id", 0}}));
        chat::ChatRow r{{"id", 1}, {"likes_count", QJsonValue()}};
        // Subtracting from a null count stays at 0 instead of going negative.
        chat::addLikes(r, -1);
        QCOMPARE(chat::likesCount(r), 0);
        chat::addLikes(r, 1);
        QCOMPARE(chat::likesCount(r), 1);
        QList<chat::ChatRow> list{{{"id", 1}, {"mensaje", "a"}}};
        // With the third argument false and the fourth true, the matching row is not reported as
        // merged.
        QVERIFY(!chat::mergeRow(list, {{"id", "1"}, {"mensaje", "b"}}, false, true));
        // With the third argument true and the fourth false, the row with text id "1" replaces the
        // numeric id 1 row's message.
        QVERIFY(chat::mergeRow(list, {{"id", "1"}, {"mensaje", "b"}}, true, false));
        QCOMPARE(list.at(0).value("mensaje").toString(), QStringLiteral("b"));
        // A row whose id is not in the list is not merged and not appended.
        QVERIFY(!chat::mergeRow(list, {{"id", 2}}, true, false));
        QCOMPARE(list.size(), 1);
        // Groups hold at most two items; the last one keeps the remainder.
        QCOMPARE(chat::chunked({"a", "b", "c"}, 2), (QList<QStringList>{{"a", "b"}, {"c"}}));
    }

    void cardTexts_data() {
        QTest::addColumn<MoviePtr>("movie");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");  // kind, year, title, missing type
        // With no title found only missingType is filled, with the requested type in upper case.
        QTest::newRow("not found") << MoviePtr() << "premium_movie" << QStringList{"", "", "", "PREMIUM_MOVIE"};
        QTest::newRow("found with a year") << Movie::create({.id = "1", .titulo = "Coco", .anio = 2017, .type = "movie"})
                                           << "movie" << QStringList{"🎬 Película", "• 2017", "Coco", ""};
        QTest::newRow("premium series, no year") << Movie::create({.id = "2", .titulo = "Dark", .type = "premium_series"})
                                                 << "premium_series" << QStringList{"📺 Serie", "", "Dark", ""};
        // The title's own anime type overrides the requested "movie" for the kind word.
        QTest::newRow("the title's own type counts") << Movie::create({.id = "3", .type = "anime"}) << "movie"
                                                     << QStringList{"🎌 Anime", "", "", ""};
    }
    void cardTexts() {
        QFETCH(MoviePtr, movie);
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        const chat::CardText t = chat::cardText(movie, type);
        // found follows whether the pointer is non-null.
        QCOMPARE(t.found, bool(movie));
        QCOMPARE((QStringList{t.kind, t.year, t.title, t.missingType}), expected);
    }

    void accessibleNames_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<int>("replies");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reply");
        // The reply count word is singular only for 1; 0 and 2 use the plural, and the reply text
        // leaves the count out.
        QTest::newRow("plain") << QJsonObject{{"user_name", "Luis"}, {"mensaje", "hola"}, {"likes_count", 3}} << 1
                               << "Luis: hola, 3 me gusta, 1 respuesta" << "Luis: hola, 3 me gusta";
        // A null name becomes "Usuario", a null message an empty string, and a null like count 0.
        QTest::newRow("nulls") << QJsonObject{{"user_name", QJsonValue()}, {"mensaje", QJsonValue()}, {"likes_count", QJsonValue()}}
                               << 2 << "Usuario: , 0 me gusta, 2 respuestas" << "Usuario: , 0 me gusta";
        // Markup is passed through unchanged rather than stripped or escaped.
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
