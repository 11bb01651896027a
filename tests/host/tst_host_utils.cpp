#include <QTest>

#include "host/command_line.h"
#include "host/win32/dpi_scale.h"
#include "tests/support/test_main.h"

using host::PhysicalRect;

class HostUtils : public QObject {
    Q_OBJECT
private slots:
    void scaleToPhysical_data() {
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("96 dpi, 100 %") << 96u << QRect(10, 10, 1280, 720);
        QTest::newRow("120 dpi, 125 %") << 120u << QRect(12, 12, 1600, 900);
        QTest::newRow("144 dpi, 150 %") << 144u << QRect(15, 15, 1920, 1080);
        // 1280 * 110 / 96 = 1466.67 and 720 * 110 / 96 = 825: cut, not rounded.
        QTest::newRow("110 dpi truncates") << 110u << QRect(11, 11, 1466, 825);
        QTest::newRow("192 dpi, 200 %") << 192u << QRect(20, 20, 2560, 1440);
    }
    void scaleToPhysical() {
        QFETCH(unsigned, dpi);
        QFETCH(QRect, expected);
        const PhysicalRect r = host::scaleToPhysical(10, 10, 1280, 720, dpi);
        QCOMPARE(QRect(r.x, r.y, r.width, r.height), expected);
    }

    void commandLineArgs_data() {
        QTest::addColumn<QByteArrayList>("argv");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no arguments") << QByteArrayList{"reelvane"} << QStringList{};
        QTest::newRow("two arguments, exactly") << QByteArrayList{"reelvane", "a", "b"}
                                                << QStringList{"a", "b"};
        QTest::newRow("empty argument kept") << QByteArrayList{"reelvane", ""} << QStringList{""};
        QTest::newRow("accented text") << QByteArrayList{"reelvane", "canción", "é"}
                                       << QStringList{QStringLiteral("canción"), QStringLiteral("é")};
        QTest::newRow("invalid byte becomes empty, keeps its place")
            << QByteArrayList{"reelvane", "ok", "bad\xff", "end"} << QStringList{"ok", "", "end"};
        QTest::newRow("encoded surrogate is invalid")
            << QByteArrayList{"reelvane", "\xed\xa0\x80"} << QStringList{""};
        QTest::newRow("overlong slash is invalid")
            << QByteArrayList{"reelvane", "\xc0\xaf"} << QStringList{""};
        QTest::newRow("truncated sequence is invalid")
            << QByteArrayList{"reelvane", "abc\xe2\x82"} << QStringList{""};
        QTest::newRow("four-byte emoji")
            << QByteArrayList{"reelvane", "\xf0\x9f\x8e\xac"} << QStringList{QStringLiteral("🎬")};
        QTest::newRow("qt options are passed on")
            << QByteArrayList{"reelvane", "-platform", "offscreen"}
            << QStringList{"-platform", "offscreen"};
    }
    void commandLineArgs() {
        QFETCH(QByteArrayList, argv);
        QFETCH(QStringList, expected);
        std::vector<const char*> raw;
        for (const auto& a : argv) raw.push_back(a.constData());
        const auto args = host::commandLineArgsUtf8(int(raw.size()), raw.data());
        QStringList got;
        for (const auto& a : args) {
            // No terminator or other stray byte may ride along.
            QVERIFY(a.find('\0') == std::string::npos);
            got << QString::fromStdString(a);
        }
        QCOMPARE(got, expected);
    }

    void toUtf8NullIsEmpty() { QCOMPARE(host::toUtf8(nullptr), std::string()); }
};

REELVANE_TEST_APPLESS_MAIN(tst_host_utils, HostUtils)
#include "tst_host_utils.moc"
