#include "app/config/app_config.h"
#include "app/models/comment.h"
#include "app/models/json_values.h"
#include "app/models/movie.h"
#include "app/models/timestamp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "tests/support/test_main.h"

using namespace Qt::StringLiterals;

namespace {

// Fixtures are written with ' for " to stay readable.
QByteArray j(const char* text) { return QByteArray(text).replace('\'', '"'); }

QJsonObject obj(const char* json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(j(json), &error);
    if (!doc.isObject()) qFatal("bad fixture %s: %s", json, qPrintable(error.errorString()));
    return doc.object();
}

const QString kSite = u"https://site.example"_s;

// "<none>" stands for an absent value in the tables.
const QString kNone = u"<none>"_s;
QString shown(const std::optional<QString>& v) { return v ? *v : kNone; }
QString shown(const std::optional<int>& v) { return v ? QString::number(*v) : kNone; }
QString shown(const std::optional<QStringList>& v) { return v ? v->join(u'|') : kNone; }

// An answer read the general way: QJsonDocument, then Movie::fromJson for
// each row. Nothing when that fails.
std::optional<QList<MoviePtr>> readGenerally(const QByteArray& answer) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QList<MoviePtr> titles;
    for (const QJsonValue& row : doc.array()) {
        if (!row.isObject()) return std::nullopt;
        MoviePtr title = Movie::fromJson(row.toObject());
        if (!title) return std::nullopt;
        titles.append(title);
    }
    return titles;
}

// Where two readings of one answer differ; "" when they agree.
QString difference(const QList<MoviePtr>& a, const QList<MoviePtr>& b) {
    if (a.size() != b.size()) return u"%1 titles against %2"_s.arg(a.size()).arg(b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QJsonObject x = a[i]->toJson(), y = b[i]->toJson();
        if (x != y || a[i]->episodes().size() != b[i]->episodes().size())
            return u"title %1: %2 against %3"_s.arg(i).arg(
                QString::fromUtf8(QJsonDocument(x).toJson(QJsonDocument::Compact)),
                QString::fromUtf8(QJsonDocument(y).toJson(QJsonDocument::Compact)));
    }
    return {};
}

}  // namespace

class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        AppConfig config;
        config.siteBaseUrl = kSite;
        AppConfig::setCurrent(config);
    }

    void movieId_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("slug");
        QTest::newRow("anime_id before id") << "{'anime_id':'one-piece','id':12}" << "one-piece" << "one-piece";
        QTest::newRow("numeric id as digits") << "{'id':12}" << "12" << "12";
        QTest::newRow("large id without exponent") << "{'id':12000000}" << "12000000" << "12000000";
        QTest::newRow("slug outranks id") << "{'slug':'matrix','id':7}" << "matrix" << "matrix";
        QTest::newRow("animeId then peliculaId") << "{'peliculaId':'p','animeId':'a'}" << "a" << "a";
        QTest::newRow("null anime_id skipped") << "{'anime_id':null,'id':'x'}" << "x" << "x";
        QTest::newRow("from english title") << "{'title':'Toy Story 3'}" << "toystory3" << "toystory3";
        QTest::newRow("accents and ñ dropped") << "{'titulo':'El Niño'}" << "elnio" << "elnio";
        QTest::newRow("titulo outranks name") << "{'name':'B','titulo':'A!'}" << "a" << "a";
        QTest::newRow("nothing") << "{}" << kNone << kNone;
    }
    void movieId() {
        QFETCH(QString, row);
        QString error;
        const MoviePtr m = Movie::fromJson(obj(row.toUtf8().constData()), &error);
        QVERIFY2(m, qPrintable(error));
        QFETCH(QString, id);
        QCOMPARE(shown(m->id()), id);
        QFETCH(QString, slug);
        QCOMPARE(shown(m->slug()), slug);
    }

    void movieFields_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("site path poster") << "{'imagen_url':'/posters/a.jpg'}" << "imagenUrl" << kSite + "/posters/a.jpg";
        QTest::newRow("https poster kept") << "{'imagen_url':'https://cdn.example/a.jpg'}" << "imagenUrl" << "https://cdn.example/a.jpg";
        QTest::newRow("poster_path alias") << "{'poster_path':'/p.jpg','poster':null}" << "imagenUrl" << kSite + "/p.jpg";
        QTest::newRow("image outranks poster_url") << "{'poster_url':'b','image':'a'}" << "imagenUrl" << "a";
        QTest::newRow("overview alias") << "{'overview':'o','synopsis':'s'}" << "descripcion" << "s";
        QTest::newRow("genres text split") << "{'generos':'Acción, Drama'}" << "generos" << "Acción|Drama";
        QTest::newRow("genres empty pieces stay") << "{'generos':'a,,b'}" << "generos" << "a||b";
        QTest::newRow("genres empty text") << "{'generos':''}" << "generos" << "";
        QTest::newRow("genres list as text") << "{'genres':['x',5]}" << "generos" << "x|5";
        QTest::newRow("genres number") << "{'generos':5}" << "generos" << kNone;
        QTest::newRow("genres absent") << "{}" << "generos" << kNone;
        QTest::newRow("views letters") << "{'vistas':'abc','views':9}" << "vistas" << "0";
        QTest::newRow("views alias") << "{'views':15}" << "vistas" << "15";
        QTest::newRow("views text") << "{'vistas':'42'}" << "vistas" << "42";
        QTest::newRow("views absent") << "{}" << "vistas" << "0";
        QTest::newRow("year") << "{'anio':2020}" << "anio" << "2020";
        QTest::newRow("year text") << "{'anio':'2020'}" << "anio" << "2020";
        QTest::newRow("bad anio no fallback") << "{'anio':'x','year':2019}" << "anio" << kNone;
        QTest::newRow("year alias") << "{'year':2019}" << "anio" << "2019";
        QTest::newRow("iframe link alias") << "{'url':'u','link':'l'}" << "iframeUrl" << "l";
        QTest::newRow("bad created_at absent") << "{'created_at':'yesterday'}" << "createdAt" << kNone;
        QTest::newRow("created_at") << "{'created_at':'2026-08-21 10:15:30.123456+00'}" << "createdAt"
                                    << "2026-08-21T10:15:30.123456+00:00";
    }
    void movieFields() {
        QFETCH(QString, row);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QString error;
        const MoviePtr m = Movie::fromJson(obj(row.toUtf8().constData()), &error);
        QVERIFY2(m, qPrintable(error));
        QString actual;
        if (field == "imagenUrl") actual = shown(m->imagenUrl());
        else if (field == "descripcion") actual = shown(m->descripcion());
        else if (field == "generos") actual = shown(m->generos());
        else if (field == "vistas") actual = QString::number(m->vistas());
        else if (field == "anio") actual = shown(m->anio());
        else if (field == "iframeUrl") actual = shown(m->iframeUrl());
        else if (field == "createdAt") actual = m->createdAt() ? m->createdAt()->toIsoString() : kNone;
        else QFAIL("unknown field");
        QCOMPARE(actual, expected);
    }

    void episodes() {
        QString error;
        const MoviePtr m = Movie::fromJson(obj("{'id':'s','episodes':[\n"
            "            {'title':'Uno'},\n"
            "            {'number':'3','season_number':'2','thumbnail_url':'/t.jpg',\n"
            "             'video_iframes':[{'server':'A','iframe_url':'https://a'},{}]},\n"
            "            {'number':'x','season_number':'y','img_url':'https://i'}]}"), &error);
        QVERIFY2(m, qPrintable(error));
        const QList<Episode>& e = m->episodes();
        QCOMPARE(e.size(), 3);
        QCOMPARE(e[0].number, 0);
        QCOMPARE(e[0].title, "Uno");
        QCOMPARE(e[0].seasonNumber, std::nullopt);
        QCOMPARE(e[0].videoIframes.size(), 0);
        QCOMPARE(e[1].number, 3);
        QCOMPARE(e[1].seasonNumber, 2);
        QCOMPARE(e[1].image, kSite + "/t.jpg");
        QCOMPARE(e[1].title, "");
        QCOMPARE(e[1].videoIframes.size(), 2);
        QCOMPARE(e[1].videoIframes[0].server, "A");
        QCOMPARE(e[1].videoIframes[0].iframeUrl, "https://a");
        QCOMPARE(e[1].videoIframes[1].server, "");
        QCOMPARE(e[1].videoIframes[1].iframeUrl, "");
        QCOMPARE(e[2].number, 0);
        QCOMPARE(e[2].seasonNumber, std::nullopt);
        QCOMPARE(e[2].image, "https://i");
        QVERIFY(Movie::fromJson(obj("{'id':'s'}"))->episodes().isEmpty());
    }

    // A value of the wrong kind makes the whole row unreadable.
    void unreadableRows_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("named");
        QTest::newRow("numeric titulo") << "{'id':1,'titulo':5}" << "titulo";
        QTest::newRow("numeric title alias") << "{'id':1,'title':5}" << "titulo";
        QTest::newRow("list poster") << "{'id':1,'poster':['a']}" << "imagen_url";
        QTest::newRow("bool description") << "{'id':1,'overview':true}" << "descripcion";
        QTest::newRow("object iframe") << "{'id':1,'link':{}}" << "iframe_url";
        QTest::newRow("numeric type") << "{'id':1,'type':1}" << "type";
        QTest::newRow("numeric status") << "{'id':1,'status':0}" << "status";
        QTest::newRow("episodes not a list") << "{'id':1,'episodes':{}}" << "episodes";
        QTest::newRow("episode not an object") << "{'id':1,'episodes':[3]}" << "episodes";
        QTest::newRow("episode numeric title") << "{'id':1,'episodes':[{'title':3}]}" << "title";
        QTest::newRow("server numeric address") << "{'id':1,'episodes':[{'video_iframes':[{'iframe_url':1}]}]}" << "iframe_url";
    }
    void unreadableRows() {
        QFETCH(QString, row);
        QFETCH(QString, named);
        QString error;
        QVERIFY(!Movie::fromJson(obj(row.toUtf8().constData()), &error));
        QVERIFY2(error.contains(named), qPrintable(error));
    }

    void roundTrip() {
        QString error;
        const MoviePtr a = Movie::fromJson(obj("{'id':77,'titulo':'T','imagen_url':'https://i','anio':2001,\n"
            "            'vistas':5,'iframe_url':'https://v','generos':['A','B'],'type':'movie','status':'ok',\n"
            "            'created_at':'2026-08-21T10:15:30.123456+02:00','episodes':[{'number':1}]}"), &error);
        QVERIFY2(a, qPrintable(error));
        // The stored text keeps the record's own key order.
        QCOMPARE(QString::fromUtf8(a->toJsonText()),
                 u"{\"id\":\"77\",\"titulo\":\"T\",\"imagen_url\":\"https://i\",\"descripcion\":null,\"anio\":2001,"
                 "\"vistas\":5,\"iframe_url\":\"https://v\",\"generos\":[\"A\",\"B\"],\"type\":\"movie\",\"slug\":\"77\","
                 "\"status\":\"ok\",\"created_at\":\"2026-08-21T10:15:30.123456+02:00\"}"_s);
        const QJsonObject json = a->toJson();
        QCOMPARE(json.keys().size(), 12);
        QVERIFY(!json.contains("episodes"));
        QVERIFY(json.value("descripcion").isNull());
        QCOMPARE(json.value("id"), "77");
        const MoviePtr b = Movie::fromJson(json, &error);
        QVERIFY2(b, qPrintable(error));
        QVERIFY(a != b);
        QCOMPARE(b->id(), a->id());
        QCOMPARE(b->slug(), a->slug());
        QCOMPARE(b->titulo(), a->titulo());
        QCOMPARE(b->anio(), a->anio());
        QCOMPARE(b->vistas(), a->vistas());
        QCOMPARE(b->generos(), a->generos());
        QCOMPARE(b->type(), a->type());
        QVERIFY(b->createdAt());
        QCOMPARE(b->createdAt()->microsecondsSinceEpoch(), a->createdAt()->microsecondsSinceEpoch());
        QCOMPARE(b->createdAt()->offsetSeconds(), 7200);

        // Without a creation time the written value is null and reads back as absent.
        const MoviePtr c = Movie::create({.id = u"x"_s});
        QVERIFY(c->toJson().value("created_at").isNull());
        QCOMPARE(Movie::fromJson(c->toJson())->createdAt(), std::nullopt);
    }

    // Reading an answer straight from its bytes gives what the general
    // reading gives, or declines and leaves the answer to it.
    void answerReading_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("taken");
        const auto add = [](const char* name, const QByteArray& answer, bool taken) {
            QTest::newRow(name) << answer << taken;
        };
        add("empty list", "[]", true);
        add("blanks everywhere", j(" \n[ { 'id' : 1 ,'titulo':'A' } ,\r\n\t{ 'id':2 } ] \n"), true);
        add("alias precedence", j("[{'anime_id':'op','id':12},{'slug':'m','id':7},{'peliculaId':'p','animeId':'a'},"
                                  "{'anime_id':null,'id':'x'},{'title':'Toy Story 3'},{'name':'B','titulo':'A!'},{}]"),
            true);
        add("fields", j("[{'poster_path':'/p.jpg','poster':null,'overview':'o','synopsis':'s','url':'u','link':'l',"
                        "'vistas':'abc','views':9,'anio':'x','year':2019,'generos':'Acción, Drama',"
                        "'created_at':'2026-08-21 10:15:30.123456+00','type':'movie','status':'ok'},"
                        "{'image':'a','poster_url':'b','views':15,'year':2019,'genres':['x',5,true,null],"
                        "'created_at':'yesterday','generos':null,'episodes':null},{'generos':''},{'generos':5}]"),
            true);
        add("numbers", j("[{'id':12.0},{'id':1e2},{'id':-0},{'id':-0.0},{'id':9007199254740993},"
                         "{'id':123456789012345678901},{'id':-9223372036854775808},{'id':0.1},{'id':2.5e-3},"
                         "{'id':true,'vistas':2.5,'anio':1.5e3},{'id':false,'vistas':'12','anio':'2020'},"
                         "{'vistas':9223372036854775807,'anio':2147483648}]"),
            true);
        add("escapes", j("[{'id':'a','titulo':'q\\\"b\\\\s\\/n\\n\\t\\b\\f\\r\\u00e9\\u0000\\u20ACz','slug':'\\u0041'}]"),
            true);
        add("utf-8", "[{\"titulo\":\"T\xC3\xADtulo \xC3\xB1 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\","
                     "\"t\xC3\xADtulo\":1}]",
            true);
        add("last of repeated keys", j("[{'titulo':'a','titulo':'b','id':null,'id':3,'slug':'s','slug':null}]"), true);
        add("other keys of any kind", j("[{'id':1,'extra':{'a':[1,{'b':null}],'c':'\\u0041\\ud83d\\ude00'},"
                                         "'x':[true,false,[],{}],'':0,'y':-1.5E+2}]"),
            true);

        // Not JSON, or not a list of readable rows: the general reading words the error.
        add("cut short", "[", false);
        add("trailing comma", j("[{'id':1},]"), false);
        add("comma in a row", j("[{'id':1,}]"), false);
        add("garbage after", j("[{'id':1}]x"), false);
        add("an object", j("{'id':1}"), false);
        add("nothing", "", false);
        add("row not an object", "[1]", false);
        add("numeric titulo", j("[{'id':1,'titulo':5}]"), false);
        add("bad number", j("[{'id':01}]"), false);
        add("number out of range", j("[{'id':1e400}]"), false);
        add("invalid utf-8", "[{\"titulo\":\"\xC0\xAF\"}]", false);
        add("invalid utf-8 in another key", "[{\"x\":\"\xED\xA0\x80\"}]", false);
        add("truncated utf-8", "[{\"titulo\":\"\xE6\x97\"}]", false);
        // Readable, but left to the general reading.
        add("episodes", j("[{'id':1,'episodes':[]}]"), false);
        add("nested id", j("[{'id':[1]}]"), false);
        add("escaped key", j("[{'ti\\u0074ulo':'a'}]"), false);
        add("surrogate escapes", j("[{'titulo':'\\ud83d\\ude00'}]"), false);
        add("noncharacter", "[{\"titulo\":\"\xEF\xBF\xBE\"}]", false);
        add("raw tab in a text", "[{\"titulo\":\"a\tb\"}]", false);
        add("unknown escape", j("[{'titulo':'\\x'}]"), false);
        add("byte order mark", "\xEF\xBB\xBF[]", false);
        add("lenient number", j("[{'id':1.}]"), false);
        add("deep nesting", "[{\"x\":" + QByteArray(70, '[') + QByteArray(70, ']') + "}]", false);
    }
    void answerReading() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, taken);
        const std::optional<QList<MoviePtr>> direct = Movie::listFromAnswer(answer);
        QCOMPARE(direct.has_value(), taken);
        if (!direct) return;
        const std::optional<QList<MoviePtr>> general = readGenerally(answer);
        QVERIFY2(general, "the general reading refuses an answer the direct one took");
        const QString diff = difference(*direct, *general);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Whatever a damaged answer holds, the direct reading either declines it
    // or agrees with the general one.
    void answerReadingOfDamagedAnswers() {
        const QByteArray sample = "[{\"id\":12,\"titulo\":\"T\xC3\xADtulo \\\"uno\\\"\",\"anio\":2001,\"vistas\":\"7\","
                                  "\"generos\":[\"a\",1],\"created_at\":\"2026-08-21T10:15:30.5+02:00\","
                                  "\"extra\":{\"k\":[1.5e3,null,false]}},{\"slug\":\"s\",\"views\":-3,"
                                  "\"poster\":\"/p.jpg\",\"status\":null,\"genres\":\"x, y\"}]";
        const QByteArray alphabet = QByteArray("[]{}\",:\\/0123456789.eE+-ntfrua \t\n") + "\xC3\xA9\x80\xFF";
        quint32 state = 20261215;
        const auto random = [&state](quint32 bound) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % bound;
        };
        int taken = 0;
        for (int i = 0; i < 4000; ++i) {
            QByteArray answer = sample;
            for (quint32 edits = 1 + random(3); edits > 0; --edits) {
                const qsizetype at = random(quint32(answer.size()));
                const char c = alphabet[random(quint32(alphabet.size()))];
                switch (random(3)) {
                case 0: answer.remove(at, 1); break;
                case 1: answer.insert(at, c); break;
                default: answer[at] = c; break;
                }
            }
            const std::optional<QList<MoviePtr>> direct = Movie::listFromAnswer(answer);
            if (!direct) continue;
            ++taken;
            const std::optional<QList<MoviePtr>> general = readGenerally(answer);
            QVERIFY2(general, answer.constData());
            const QString diff = difference(*direct, *general);
            QVERIFY2(diff.isEmpty(), qPrintable(diff + u" in "_s + QString::fromUtf8(answer)));
        }
        // Most single edits inside texts keep the answer readable.
        QVERIFY(taken > 500);
    }

    void commentRead() {
        QString error;
        const auto full = Comment::fromJson(obj("{'usuario':'Ana','comentario':'Bien','fecha':'2026-01-02T03:04:05.678901+00:00',\n"
            "            'calificacion':'4','pelicula_id':12}"), &error);
        QVERIFY2(full, qPrintable(error));
        QCOMPARE(full->usuario, "Ana");
        QCOMPARE(full->calificacion, 4);
        QCOMPARE(full->peliculaId, "12");
        QCOMPARE(full->fecha.toIsoString(), "2026-01-02T03:04:05.678901+00:00");

        const Timestamp before = Timestamp::now();
        const auto bare = Comment::fromJson(QJsonObject(), &error);
        const Timestamp after = Timestamp::now();
        QVERIFY2(bare, qPrintable(error));
        QCOMPARE(bare->usuario, u"Anónimo"_s);
        QCOMPARE(bare->comentario, "");
        QCOMPARE(bare->peliculaId, "");
        QCOMPARE(bare->calificacion, std::nullopt);
        QVERIFY(before <= bare->fecha && bare->fecha <= after);

        QVERIFY(!Comment::fromJson(obj("{'fecha':'mañana'}"), &error));
        QVERIFY(error.contains("fecha"));
        QVERIFY(!Comment::fromJson(obj("{'fecha':'2026-02-30T00:00:00Z'}")));
        QVERIFY(!Comment::fromJson(obj("{'fecha':20260101}")));
        QVERIFY(!Comment::fromJson(obj("{'usuario':7}")));
    }

    void commentBody() {
        Comment c;
        c.usuario = u"Ana \"A\""_s;
        c.comentario = u"Ñandú"_s;
        c.fecha = *Timestamp::parse(u"2026-01-01T00:00:00Z");
        c.calificacion = 5;
        c.peliculaId = u"12"_s;
        QCOMPARE(c.toJsonBody(),
                 j("{'usuario':'Ana \\\"A\\\"','comentario':'Ñandú','calificacion':5,'pelicula_id':'12','visible':true}"));
        QCOMPARE(QJsonDocument::fromJson(c.toJsonBody()).object(), c.toJson());
        c.calificacion.reset();
        QVERIFY(c.toJson().value("calificacion").isNull());
        QVERIFY(!c.toJson().contains("fecha"));
    }

    void timestampForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("micros");  // since the epoch
        QTest::addColumn<int>("offset");
        const qint64 base = 1787307330LL * 1000000;  // 2026-08-21T10:15:30Z
        QTest::newRow("T, micros, +00:00") << "2026-08-21T10:15:30.123456+00:00" << base + 123456 << 0;
        QTest::newRow("space, +00") << "2026-08-21 10:15:30.123456+00" << base + 123456 << 0;
        QTest::newRow("Z, millis") << "2026-08-21T10:15:30.123Z" << base + 123000 << 0;
        QTest::newRow("no fraction") << "2026-08-21T10:15:30Z" << base << 0;
        QTest::newRow("nanos cut") << "2026-08-21T10:15:30.1234569Z" << base + 123456 << 0;
        QTest::newRow("positive offset") << "2026-08-21T12:15:30+02:00" << base << 7200;
        QTest::newRow("offset no colon") << "2026-08-21T15:45:30+0530" << base << 19800;
        QTest::newRow("negative offset") << "2026-08-21T05:15:30-05" << base << -18000;
        QTest::newRow("no seconds") << "2026-08-21T10:15Z" << base - 30000000 << 0;
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << 1709164800LL * 1000000 << 0;
        QTest::newRow("before epoch") << "1969-12-31T23:59:59.5Z" << -500000LL << 0;
    }
    void timestampForms() {
        QFETCH(QString, text);
        QFETCH(qint64, micros);
        QFETCH(int, offset);
        const std::optional<Timestamp> t = Timestamp::parse(text);
        QVERIFY(t);
        QCOMPARE(t->microsecondsSinceEpoch(), micros);
        QCOMPARE(t->offsetSeconds(), offset);
        const std::optional<Timestamp> again = Timestamp::parse(t->toIsoString());
        QVERIFY(again);
        QCOMPARE(again->microsecondsSinceEpoch(), micros);
        QCOMPARE(again->offsetSeconds(), offset);
        QCOMPARE(t->toDateTime().toMSecsSinceEpoch(), qint64(std::floor(micros / 1000.0)));
    }

    void timestampRejects_data() {
        QTest::addColumn<QString>("text");
        for (const char* bad : {"", "2026", "2026-13-01", "2026-02-29", "2026-08-21X10:00", "2026-08-21T24:00:00Z",
                                "2026-08-21T10:60Z", "2026-08-21T10:15:30.Z", "2026-08-21T10:15:30+5",
                                "2026-08-21T10:15:30 UTC", "26-08-21", "2026-08-21T10:15:30Z junk"})
            QTest::newRow(bad) << QString::fromLatin1(bad);
    }
    void timestampRejects() {
        QFETCH(QString, text);
        QCOMPARE(Timestamp::parse(text), std::nullopt);
    }

    void timestampInstants() {
        const Timestamp utc = *Timestamp::parse(u"2026-08-21T10:00:00Z");
        const Timestamp plusOne = *Timestamp::parse(u"2026-08-21T11:00:00+01:00");
        QVERIFY(utc == plusOne);
        QVERIFY(*Timestamp::parse(u"2026-08-21T10:30:00+01:00") < utc);
        // Local wall time without an offset is this machine's zone.
        const Timestamp local = *Timestamp::parse(u"2026-08-21T10:00:00");
        const QDateTime expected(QDate(2026, 8, 21), QTime(10, 0), Qt::LocalTime);
        QCOMPARE(local.microsecondsSinceEpoch(), expected.toMSecsSinceEpoch() * 1000);
        QCOMPARE(local.offsetSeconds(), expected.offsetFromUtc());
    }

    void valueText_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << "[12]" << "12";
        QTest::newRow("large integer") << "[12000000000]" << "12000000000";
        QTest::newRow("fraction") << "[12.5]" << "12.5";
        QTest::newRow("negative") << "[-3]" << "-3";
        QTest::newRow("bool") << "[true]" << "true";
        QTest::newRow("text") << "['a b']" << "a b";
    }
    void valueText() {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(json::valueText(QJsonDocument::fromJson(j(json.toUtf8().constData())).array().at(0)), text);
    }

    void parseInteger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "42" << "42";
        QTest::newRow("signs") << "-7" << "-7";
        QTest::newRow("plus") << "+7" << "7";
        QTest::newRow("blanks") << " 5 " << "5";
        QTest::newRow("min") << "-9223372036854775808" << "-9223372036854775808";
        QTest::newRow("overflow") << "9223372036854775808" << kNone;
        QTest::newRow("25 digits") << "1234567890123456789012345" << kNone;
        QTest::newRow("letters") << "12a" << kNone;
        QTest::newRow("fraction") << "1.5" << kNone;
        QTest::newRow("sign only") << "-" << kNone;
    }
    void parseInteger() {
        QFETCH(QString, text);
        QFETCH(QString, value);
        const std::optional<qint64> n = json::parseInteger(text);
        QCOMPARE(n ? QString::number(*n) : kNone, value);
    }
};

REELVANE_TEST_GUILESS_MAIN(tst_core_records, TestRecords)
#include "tst_records.moc"
