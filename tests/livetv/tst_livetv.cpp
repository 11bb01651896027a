// The channel record, the list filter and sort, the category and search
// filter, zapping, channel numbers, the generated player page's escaping, and
// loading the list from the local backend's endpoints.

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QtTest>
#include <QCoro/QCoroTask>

#include "app/config/app_config.h"
#include "app/models/tv_channel.h"
#include "app/services/channel_list_client.h"
#include "app/utils/hls_player_html.h"
#include "testbackend/test_backend.h"
#include "testbackend/build_paths.h"

using testbackend::ChannelList;
using testbackend::Fault;

Q_DECLARE_METATYPE(std::optional<int>)

namespace {

TvChannel channel(const QString& id, const QString& name, const QString& category = QStringLiteral("General"),
                  const QString& country = QStringLiteral("Internacional")) {
    TvChannel c;
    c.id = id;
    c.name = name;
    c.category = category;
    c.country = country;
    c.streamUrl = QStringLiteral("http://h/") + id + QStringLiteral("/index.m3u8");
    return c;
}

QStringList ids(const QList<TvChannel>& list) {
    QStringList out;
    for (const TvChannel& c : list) out << c.id;
    return out;
}

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

class TestLiveTvRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
    }

    void fromJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");  // id, name, logo, category, country, type|<none>, streamUrl
        QTest::newRow("nothing: the defaults")
            << QByteArray("{}")
            << QStringList{"", "Canal TV", "", "General", "Internacional", "<none>", ""};
        QTest::newRow("nulls count as absent")
            << QByteArray("{\"id\":null,\"name\":null,\"category\":null,\"country\":null,\"type\":null,\"streamUrl\":null}")
            << QStringList{"", "Canal TV", "", "General", "Internacional", "<none>", ""};
        QTest::newRow("numeric id is its decimal text")
            << QByteArray("{\"id\":42,\"name\":\"N\",\"streamUrl\":\"http://a/x.m3u8\"}")
            << QStringList{"42", "N", "", "General", "Internacional", "<none>", "http://a/x.m3u8"};
        QTest::newRow("large numeric id stays whole")
            << QByteArray("{\"id\":12000000}")
            << QStringList{"12000000", "Canal TV", "", "General", "Internacional", "<none>", ""};
        QTest::newRow("stream_url stands in for a missing streamUrl")
            << QByteArray("{\"stream_url\":\"http://a/s.m3u8\",\"type\":\"hls\",\"language\":\"es\"}")
            << QStringList{"", "Canal TV", "", "General", "Internacional", "hls", "http://a/s.m3u8"};
        QTest::newRow("and for a null one")
            << QByteArray("{\"streamUrl\":null,\"stream_url\":\"http://a/s.m3u8\"}")
            << QStringList{"", "Canal TV", "", "General", "Internacional", "<none>", "http://a/s.m3u8"};
        QTest::newRow("streamUrl wins over stream_url")
            << QByteArray("{\"streamUrl\":\"http://a/1.m3u8\",\"stream_url\":\"http://a/2.m3u8\"}")
            << QStringList{"", "Canal TV", "", "General", "Internacional", "<none>", "http://a/1.m3u8"};
        QTest::newRow("other values as text")
            << QByteArray("{\"name\":true,\"category\":1.5,\"country\":\"Chile\",\"logo\":\"http://l/x.png\"}")
            << QStringList{"", "true", "http://l/x.png", "1.5", "Chile", "<none>", ""};
    }
    void fromJson() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        const TvChannel c = TvChannel::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE((QStringList{c.id, c.name, c.logo, c.category, c.country, c.type.value_or(QStringLiteral("<none>")),
                              c.streamUrl}),
                 expected);
    }

    void listFilter_data() {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("type");  // "-": none
        QTest::addColumn<bool>("passes");
        QTest::newRow("hls") << "http://a/live/index.m3u8" << "hls" << true;
        QTest::newRow("no type passes") << "https://a/live/index.m3u8" << "-" << true;
        QTest::newRow("capital ending passes") << "http://a/live/INDEX.M3U8" << "hls" << true;
        QTest::newRow("playlist in the query") << "http://a/play?f=x.m3u8" << "hls" << true;
        QTest::newRow("embed dropped") << "http://a/live/index.m3u8" << "embed" << false;
        QTest::newRow("core.php dropped") << "http://a/CORE.PHP?f=index.m3u8" << "hls" << false;
        QTest::newRow("not a playlist") << "http://a/live/video.mp4" << "hls" << false;
        QTest::newRow("empty") << "" << "-" << false;
        QTest::newRow("ftp") << "ftp://a/live/index.m3u8" << "hls" << false;
        QTest::newRow("javascript") << "javascript:alert(1)//.m3u8" << "-" << false;
        QTest::newRow("file") << "file:///etc/passwd.m3u8" << "-" << false;
    }
    void listFilter() {
        QFETCH(QString, stream);
        QFETCH(QString, type);
        QFETCH(bool, passes);
        TvChannel c;
        c.streamUrl = stream;
        if (type != QLatin1String("-")) c.type = type;
        QCOMPARE(passesChannelListFilter(c), passes);
    }

    void sortOrder_data() {
        QTest::addColumn<QList<TvChannel>>("input");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("telemundo, then sports, then the rest")
            << QList<TvChannel>{channel("rb", "Red Bull TV"), channel("x", "Canal Uno"), channel("t", "Telemundo")}
            << QStringList{"t", "rb", "x"};
        QTest::newRow("sports by name or category; equal ones keep their order")
            << QList<TvChannel>{channel("a", "A"), channel("b", "ESPN Sport"), channel("c", "C", "Deportes HD"),
                                channel("d", "Mundo DEPORTE"), channel("e", "E")}
            << QStringList{"b", "c", "d", "a", "e"};
        QTest::newRow("a sports telemundo comes first")
            << QList<TvChannel>{channel("s", "Sport 1"), channel("t", "TELEMUNDO Deportes"), channel("u", "Telemundo")}
            << QStringList{"t", "u", "s"};
    }
    void sortOrder() {
        QFETCH(QList<TvChannel>, input);
        QFETCH(QStringList, expected);
        sortChannels(input);
        QCOMPARE(ids(input), expected);
    }

    void filter_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Todos keeps all") << "Todos" << "" << QStringList{"rb", "dhd", "sky", "kids"};
        QTest::newRow("category contains") << "Deportes" << "" << QStringList{"rb", "dhd"};
        QTest::newRow("search in country, any case") << "Todos" << "REINO" << QStringList{"sky"};
        QTest::newRow("search in name") << "Todos" << "bull" << QStringList{"rb"};
        QTest::newRow("search in category") << "Todos" << "infan" << QStringList{"kids"};
        QTest::newRow("both must hold") << "Noticias" << "bull" << QStringList{};
        QTest::newRow("no match") << "Premium" << "" << QStringList{};
    }
    void filter() {
        QFETCH(QString, category);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<TvChannel> all{channel("rb", "Red Bull TV", "Deportes"), channel("dhd", "Canal D", "Deportes HD"),
                                   channel("sky", "Sky News", "Noticias", "Reino Unido"),
                                   channel("kids", "Kids", "Infantil")};
        QCOMPARE(ids(filterChannels(all, category, query)), expected);
    }

    void zapping_data() {
        QTest::addColumn<QString>("current");  // "": nothing tuned
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("next");
        QTest::addColumn<std::optional<int>>("target");
        QTest::newRow("next") << "c0" << 3 << true << std::optional<int>(1);
        QTest::newRow("next wraps to the first") << "c2" << 3 << true << std::optional<int>(0);
        QTest::newRow("previous") << "c2" << 3 << false << std::optional<int>(1);
        QTest::newRow("previous wraps to the last") << "c0" << 3 << false << std::optional<int>(2);
        QTest::newRow("one channel: next is itself") << "c0" << 1 << true << std::optional<int>(0);
        QTest::newRow("one channel: previous is itself") << "c0" << 1 << false << std::optional<int>(0);
        QTest::newRow("absent current: next is the first") << "zz" << 3 << true << std::optional<int>(0);
        QTest::newRow("absent current: previous is before the last") << "zz" << 3 << false << std::optional<int>(1);
        QTest::newRow("empty list") << "c0" << 0 << true << std::optional<int>();
        QTest::newRow("nothing tuned") << "" << 3 << true << std::optional<int>();
    }
    void zapping() {
        QFETCH(QString, current);
        QFETCH(int, count);
        QFETCH(bool, next);
        QFETCH(std::optional<int>, target);
        QList<TvChannel> list;
        for (int i = 0; i < count; ++i) list << channel(QStringLiteral("c%1").arg(i), QStringLiteral("C%1").arg(i));
        std::optional<TvChannel> cur;
        if (!current.isEmpty()) cur = channel(current, current);
        QCOMPARE(zapTarget(cur, list, next), target);
    }

    void channelNumbers() {
        const QList<TvChannel> list{channel("a", "A"), channel("b", "B")};
        struct Row {
            std::optional<TvChannel> current;
            QList<TvChannel> filtered;
            int position;
            const char* page;
            const char* overlay;
        } rows[] = {
            {channel("a", "A"), list, 0, "001", "001"},
            {channel("b", "B"), list, 1, "002", "002"},
            {channel("z", "Z"), list, -1, "000", "---"},
            {std::nullopt, list, 0, "001", "001"},
            {channel("a", "A"), {}, 0, "001", "001"},  // an empty list is not looked up
        };
        for (const Row& r : rows) {
            const int p = channelPosition(r.current, r.filtered);
            QCOMPARE(p, r.position);
            QCOMPARE(pageChannelNumber(p), QString::fromLatin1(r.page));
            QCOMPARE(overlayChannelNumber(p), QString::fromLatin1(r.overlay));
        }
        QCOMPARE(pageChannelNumber(11), QStringLiteral("012"));
        QCOMPARE(pageChannelNumber(122), QStringLiteral("123"));
    }

    void fallbackList() {
        QString error;
        const auto config = AppConfig::load(buildpaths::sourceDir() + QStringLiteral("/config/config.json"), &error);
        QVERIFY2(config, qPrintable(error));
        const QList<TvChannel> list = fallbackChannels(config->fallbackChannelAddresses);
        QCOMPARE(ids(list), (QStringList{"telemundo-accion-hd", "red-bull-tv-hd", "sky-news-hd", "hbo-plus-hd"}));
        QCOMPARE(list[0].name, QStringLiteral("Telemundo Acción HD"));
        QCOMPARE(list[2].country, QStringLiteral("Reino Unido"));
        QCOMPARE(list[3].category, QStringLiteral("Premium"));
        for (const TvChannel& c : list) {
            QCOMPARE(c.type, std::optional<QString>(QStringLiteral("hls")));
            QVERIFY(c.streamUrl.contains(QLatin1String(".m3u8")));
        }
        // An address that is not a web address leaves its channel out.
        auto addresses = config->fallbackChannelAddresses;
        addresses[1].streamUrl = QStringLiteral("file:///tmp/x.m3u8");
        QCOMPARE(ids(fallbackChannels(addresses)), (QStringList{"telemundo-accion-hd", "sky-news-hd", "hbo-plus-hd"}));
    }

    void charset_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");  // "<fail>": not decodable
        const QByteArray utf8 = QStringLiteral("Música").toUtf8();
        const QByteArray latin1 = QByteArray("M\xfasica");
        QTest::newRow("json without charset is UTF-8") << utf8 << QByteArray("application/json") << "Música";
        QTest::newRow("json with a bad UTF-8 byte") << latin1 << QByteArray("application/json") << "<fail>";
        QTest::newRow("named UTF-8, quoted, any case") << utf8 << QByteArray("text/plain; Charset=\"UTF-8\"") << "Música";
        QTest::newRow("named ISO-8859-1") << latin1 << QByteArray("application/json; charset=iso-8859-1") << "Música";
        QTest::newRow("us-ascii with a high byte") << latin1 << QByteArray("application/json; charset=us-ascii") << "<fail>";
        QTest::newRow("us-ascii plain") << QByteArray("Musica") << QByteArray("application/json; charset=us-ascii") << "Musica";
        QTest::newRow("text without charset is Latin-1") << utf8 << QByteArray("text/plain") << QString::fromLatin1(utf8);
        QTest::newRow("unknown charset is Latin-1") << latin1 << QByteArray("application/json; charset=koi8-r") << "Música";
        QTest::newRow("no content type is Latin-1") << latin1 << QByteArray() << "Música";
    }
    void charset() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        const auto text = channellist::decodeBody(body, contentType);
        QCOMPARE(text.value_or(QStringLiteral("<fail>")), expected);
    }

    void channelListBodies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("expected");  // empty: not usable
        const QString ok = QString::fromUtf8("{\"id\":\"a\",\"name\":\"A\",\"streamUrl\":\"http://h/a.m3u8\"}");
        QTest::newRow("usable") << QString::fromUtf8("{\"channels\":[%1]}").arg(ok) << QStringList{"a"};
        QTest::newRow("not JSON") << QStringLiteral("<html>") << QStringList{};
        QTest::newRow("an array") << QStringLiteral("[%1]").arg(ok) << QStringList{};
        QTest::newRow("channels missing") << QString::fromUtf8("{\"list\":[%1]}").arg(ok) << QStringList{};
        QTest::newRow("channels null") << QString::fromUtf8("{\"channels\":null}") << QStringList{};
        QTest::newRow("channels not a list") << QString::fromUtf8("{\"channels\":{\"a\":1}}") << QStringList{};
        QTest::newRow("an entry not an object") << QString::fromUtf8("{\"channels\":[%1,\"x\"]}").arg(ok) << QStringList{};
        QTest::newRow("empty list") << QString::fromUtf8("{\"channels\":[]}") << QStringList{};
        QTest::newRow("no survivors")
            << QString::fromUtf8("{\"channels\":[{\"id\":\"e\",\"type\":\"embed\",\"streamUrl\":\"http://h/e.m3u8\"},{\"id\":\"n\"}]}")
            << QStringList{};
    }
    void channelListBodies() {
        QFETCH(QString, body);
        QFETCH(QStringList, expected);
        const auto list = channellist::parseChannelList(body);
        QCOMPARE(list ? ids(*list) : QStringList{}, expected);
    }

    // The local backend's list: filtered, sorted, the capital ending kept.
    void sampleList() {
        QNetworkAccessManager network;
        const auto list = QCoro::waitFor(
            channellist::fetchFirstUsable(&network, {m_backend.siteUrl().toString() + QStringLiteral("/api/channels")}));
        QVERIFY(list);
        const QStringList got = ids(*list);
        QCOMPARE(got.first(), QStringLiteral("telemundo-internacional"));
        QCOMPARE(got.mid(1, 2), (QStringList{"red-bull-tv", "deportes-max"}));
        for (const char* dropped : {"canal-embed", "canal-php", "canal-ftp"}) QVERIFY2(!got.contains(dropped), dropped);
        QVERIFY(got.contains(QStringLiteral("canal-mayusculas")));
        QVERIFY(got.contains(QStringLiteral("cine-clasico")));  // listed through "stream_url"
        QCOMPARE(got.size(), 11);
    }

    // Each failing endpoint falls through to the next; none usable: nothing.
    void endpointFailures_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("refused") << "refused";
        QTest::newRow("slow past the limit") << "slow";
        QTest::newRow("404") << "404";
        QTest::newRow("not JSON") << "html";
        QTest::newRow("wrong shape") << "shape";
        QTest::newRow("zero survivors") << "empty";
        QTest::newRow("bad charset") << "ascii";
    }
    void endpointFailures() {
        QFETCH(QString, fault);
        const QString site = m_backend.siteUrl().toString();
        QString first = site + QStringLiteral("/api/channels");
        m_backend.clearFaults();
        if (fault == QLatin1String("refused")) first = QStringLiteral("http://127.0.0.1:9/api/channels");
        if (fault == QLatin1String("slow")) m_backend.setFault(QStringLiteral("/site/api/channels"), Fault::delay(3000));
        if (fault == QLatin1String("404")) m_backend.setChannelList(ChannelList::NotFound);
        if (fault == QLatin1String("html"))
            m_backend.setFault(QStringLiteral("/site/api/channels"), Fault::withStatus(200, "<html>", "text/html"));
        if (fault == QLatin1String("shape")) m_backend.setChannelList(ChannelList::WrongShape);
        if (fault == QLatin1String("empty")) m_backend.setChannelList(ChannelList::Empty);
        if (fault == QLatin1String("ascii")) m_backend.setChannelList(ChannelList::AsciiWithHighByte);
        // The second endpoint: the backend's list, served as Latin-1 (its own charset).
        const QString second = site + QStringLiteral("/api/channels/latin1");
        QNetworkAccessManager network;
        QElapsedTimer clock;
        clock.start();
        // A short limit stands in for the 4 s one.
        const int limit = 800;
        const auto alone = QCoro::waitFor(channellist::fetchFirstUsable(&network, {first}, limit));
        QVERIFY2(!alone, "the failing endpoint gave a list");
        if (fault == QLatin1String("slow")) QVERIFY2(clock.elapsed() < 2500, "the limit covers the whole response");
        const auto both = QCoro::waitFor(channellist::fetchFirstUsable(&network, {first, QString(), second}, limit));
        m_backend.setChannelList(ChannelList::Normal);
        m_backend.clearFaults();
        QVERIFY2(both, "the next endpoint was not used");
        QVERIFY(ids(*both).contains(QStringLiteral("musica-latina")));
        bool latin = false;
        for (const TvChannel& c : *both) latin |= c.name == QStringLiteral("Música Latina");
        QVERIFY2(latin, "the Latin-1 body was not decoded as Latin-1");
    }

    // The stream address is one JavaScript string, whatever it holds.
    void scriptEscaping_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("quotation mark") << QStringLiteral("http://h/a\"b.m3u8");
        QTest::newRow("backslash") << QStringLiteral("http://h/a\\b.m3u8");
        QTest::newRow("end of script") << QStringLiteral("http://h/</script><script>alert(1)</script>.m3u8");
        QTest::newRow("line separators") << QStringLiteral("http://h/a") + QChar(0x2028) + QChar(0x2029) + QStringLiteral(".m3u8");
        QTest::newRow("control character") << QStringLiteral("http://h/a") + QChar(0x01) + QStringLiteral("\n.m3u8");
    }
    void scriptEscaping() {
        QFETCH(QString, address);
        const QString literal = scriptStringLiteral(address);
        const QJsonDocument parsed = QJsonDocument::fromJson(("[" + literal + "]").toUtf8());
        QVERIFY2(parsed.isArray(), qPrintable(literal));
        QCOMPARE(parsed.array().at(0).toString(), address);
        for (const QChar bad : {QChar(u'<'), QChar(0x2028), QChar(0x2029), QChar(0x01), QChar(u'\n')})
            QVERIFY(!literal.contains(bad));

        const QString html = buildHlsPlayerHtml(address, QStringLiteral("http://cdn/hls.min.js"), QStringLiteral("sha384-abc"));
        QVERIFY(html.contains(QStringLiteral("var source = ") + literal + QLatin1Char(';')));
        // One inline script, which nothing inside ends early.
        const qsizetype open = html.lastIndexOf(QLatin1String("<script>"));
        const qsizetype close = html.indexOf(QLatin1String("</script>"), open);
        QVERIFY(open > 0 && close > open);
        QVERIFY(html.indexOf(QLatin1String("</"), open) == close);
        QCOMPARE(html.count(QLatin1String("</script>")), 2);
        QVERIFY(html.contains(QLatin1String(
            "<script src=\"http://cdn/hls.min.js\" integrity=\"sha384-abc\" crossorigin=\"anonymous\"></script>")));
    }

private:
    testbackend::TestBackend m_backend;
};

int runLiveTvRules(int argc, char** argv) {
    TestLiveTvRules t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_livetv.moc"
