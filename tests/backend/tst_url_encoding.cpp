// The one encoder every query value goes through: percent-encoding, the REST
// service's quoting inside lists and logic trees, and what reaches the wire.

#include "backend/url_encoding.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include "tests/support/test_main.h"

using namespace backend;

namespace {

// A reader of the REST service's list grammar, written from its description
// (elements end at ',' or ')', a quoted element runs to the closing quote and a
// backslash escapes the next character). Used to prove that quoted values come
// back exactly as they went in.
std::optional<QStringList> parseList(const QString& text) {
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return std::nullopt;
    QStringList out;
    int i = 1;
    const int end = text.size() - 1;
    if (i == end)
        return out;
    while (i <= end) {
        QString element;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < end) {
                QChar c = text[i++];
                if (c == QLatin1Char('\\') && i < end) {
                    element += text[i++];
                } else if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                } else {
                    element += c;
                }
            }
            if (!closed)
                return std::nullopt;
            if (i != end && text[i] != QLatin1Char(','))
                return std::nullopt;  // a closing quote must be followed by , or )
        } else {
            while (i < end && text[i] != QLatin1Char(',') && text[i] != QLatin1Char(')'))
                element += text[i++];
            if (i < end && text[i] == QLatin1Char(')'))
                return std::nullopt;  // a raw ')' inside would end the list early
        }
        out << element;
        if (i == end)
            break;
        ++i;  // the ','
        if (i == end)
            out << QString();  // trailing empty element
    }
    return out;
}

}  // namespace

class TestUrlEncoding : public QObject {
    Q_OBJECT
private slots:
    void encodeQueryValue_data();
    void encodeQueryValue();
    void quoting_data();
    void quoting();
    void listRoundTrip_data();
    void listRoundTrip();
    void objectPath_data();
    void objectPath();
    void bytesOnTheWire();
};

void TestUrlEncoding::encodeQueryValue_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("plain") << "abcXYZ019" << "abcXYZ019";
    QTest::newRow("unreserved kept") << "a-b.c_d~e" << "a-b.c_d~e";
    QTest::newRow("plus is not a space") << "+00:00" << "%2B00%3A00";
    QTest::newRow("ampersand") << "a&select=*" << "a%26select%3D%2A";
    QTest::newRow("hash") << "x#frag" << "x%23frag";
    QTest::newRow("percent") << "100%" << "100%25";
    QTest::newRow("comma and parens") << "in.(1,2)" << "in.%281%2C2%29";
    QTest::newRow("quotes and backslash") << "\"a\\b\"" << "%22a%5Cb%22";
    QTest::newRow("space") << "Doe John" << "Doe%20John";
    QTest::newRow("slash and question") << "a/b?c" << "a%2Fb%3Fc";
    QTest::newRow("newline") << "a\nb" << "a%0Ab";
    QTest::newRow("accent") << QString::fromUtf8("Pokémon") << "Pok%C3%A9mon";
    QTest::newRow("emoji") << QString::fromUtf8("🎬") << "%F0%9F%8E%AC";
    QTest::newRow("empty") << "" << "";
}

void TestUrlEncoding::encodeQueryValue() {
    QFETCH(QString, value);
    QFETCH(QString, encoded);
    const QString got = backend::encodeQueryValue(value);
    QCOMPARE(got, encoded);
    QCOMPARE(QUrl::fromPercentEncoding(got.toLatin1()), value);
}

void TestUrlEncoding::quoting_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain unchanged") << "milk" << "milk";
    QTest::newRow("inner space unchanged") << "Doe John" << "Doe John";
    QTest::newRow("dots unchanged") << "a.b.c" << "a.b.c";
    QTest::newRow("comma") << "Doe, John" << "\"Doe, John\"";
    QTest::newRow("close paren") << "a)b" << "\"a)b\"";
    QTest::newRow("open paren") << "a(b" << "\"a(b\"";
    QTest::newRow("quote escaped") << "say \"hi\"" << "\"say \\\"hi\\\"\"";
    QTest::newRow("backslash escaped") << "a\\b" << "\"a\\\\b\"";
    QTest::newRow("colon") << "12:30" << "\"12:30\"";
    QTest::newRow("leading blank") << " a" << "\" a\"";
    QTest::newRow("trailing blank") << "a " << "\"a \"";
    QTest::newRow("empty") << "" << "\"\"";
    QTest::newRow("array literal start") << "{a,b}" << "\"{a,b}\"";
}

void TestUrlEncoding::quoting() {
    QFETCH(QString, value);
    QFETCH(QString, quoted);
    QCOMPARE(quotePostgrestValue(value), quoted);
}

void TestUrlEncoding::listRoundTrip_data() {
    QTest::addColumn<QStringList>("values");
    QTest::newRow("numbers") << QStringList{"1", "2", "3"};
    QTest::newRow("commas") << QStringList{"Hebdon,John", "Williams,Mary"};
    QTest::newRow("closing parens") << QStringList{"a)", ")b", "()"};
    QTest::newRow("quotes and backslashes") << QStringList{"Quote:\"", "Backslash:\\", "\\\""};
    QTest::newRow("blanks and empties") << QStringList{" ", "", "x "};
    QTest::newRow("one hostile") << QStringList{"1),id.neq.(0"};
}

void TestUrlEncoding::listRoundTrip() {
    QFETCH(QStringList, values);
    const QString list = postgrestList(values);
    const auto parsed = parseList(list);
    QVERIFY2(parsed.has_value(), qPrintable(list));
    QCOMPARE(*parsed, values);
    // And after the transport encoding, the service decodes the same text.
    QCOMPARE(QUrl::fromPercentEncoding(backend::encodeQueryValue(list).toLatin1()), list);
}

void TestUrlEncoding::objectPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("user file") << "u1/1700000000000.png" << "u1/1700000000000.png";
    QTest::newRow("collapses slashes") << "/u1//a.png/" << "u1/a.png";
    QTest::newRow("encodes inside segments") << "u 1/a#b?.png" << "u%201/a%23b%3F.png";
    QTest::newRow("refuses parent") << "u1/../other/a.png" << "";
    QTest::newRow("refuses dot") << "./a.png" << "";
}

void TestUrlEncoding::objectPath() {
    QFETCH(QString, path);
    QFETCH(QString, encoded);
    QCOMPARE(encodeObjectPath(path), encoded);
}

// What QNetworkAccessManager actually sends: Qt's URL class must not decode
// %2B back to '+' or otherwise repair the query on the way out.
void TestUrlEncoding::bytesOnTheWire() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray requestLine;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, &requestLine] {
            QByteArray data = socket->readAll();
            if (requestLine.isEmpty())
                requestLine = data.left(data.indexOf("\r\n"));
            socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    });

    QueryString query;
    query.add(QStringLiteral("select"), QStringLiteral("*"));
    query.add(QStringLiteral("phone"), QStringLiteral("eq.+33 1&2#3%4"));
    query.add(QStringLiteral("tag"), QStringLiteral("in.") + postgrestList({"a,b", "c"}));
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/rest/v1/t").arg(server.serverPort()));
    const QUrl url = query.applyTo(base);

    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    reply->deleteLater();

    QCOMPARE(requestLine,
             QByteArray("GET /rest/v1/t?select=%2A&phone=eq.%2B33%201%262%233%254"
                        "&tag=in.%28%22a%2Cb%22%2Cc%29 HTTP/1.1"));
}

REELVANE_TEST_GUILESS_MAIN(backend_url_encoding, TestUrlEncoding)
#include "tst_url_encoding.moc"
