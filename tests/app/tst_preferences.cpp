#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/services/preferences.h"
#include "tests/support/test_main.h"

class TstPreferences : public QObject {
    Q_OBJECT

private slots:
    void roundTripThroughAFreshStore_data();
    void roundTripThroughAFreshStore();
    void kindsDoNotMix();
    void removeAndOverwrite();
    void unwritableFileIsReported();
    void sharedInstanceFollowsThePath();
    void unparsableFileIsSetAsideAndWritesGoOn_data();
    void unparsableFileIsSetAsideAndWritesGoOn();
};

void TstPreferences::roundTripThroughAFreshStore_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QStringList{} << QString();
    QTest::newRow("one element") << QStringList{QStringLiteral("a")} << QStringLiteral("a");
    QTest::newRow("empty element") << QStringList{QString()} << QStringLiteral(" ");
    QTest::newRow("json texts") << QStringList{QStringLiteral("{\"id\":\"1\",\"t\":\"a, b\"}"),
                                               QStringLiteral("[1,2]")}
                                << QStringLiteral("[{\"k\":\"v\\n\"}]");
    QTest::newRow("separators and unicode")
        << QStringList{QStringLiteral("a,b"), QStringLiteral("c;d=e"), QStringLiteral("línea\nnueva"),
                       QStringLiteral("\"quoted\" \\ back")}
        << QStringLiteral("acción=sí; #no comment");
}

void TstPreferences::roundTripThroughAFreshStore() {
    QFETCH(QStringList, list);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences prefs(path);
        QVERIFY(prefs.setStringList(QStringLiteral("my_list"), list));
        QVERIFY(prefs.setString(QStringLiteral("my_text"), text));
    }
    Preferences reopened(path);
    QVERIFY(reopened.isUsable());
    QVERIFY(reopened.contains(QStringLiteral("my_list")));
    QCOMPARE(reopened.getStringList(QStringLiteral("my_list")), std::optional<QStringList>(list));
    QCOMPARE(reopened.getString(QStringLiteral("my_text")), std::optional<QString>(text));
    QVERIFY(!reopened.contains(QStringLiteral("absent")));
    QCOMPARE(reopened.getString(QStringLiteral("absent")), std::nullopt);
}

void TstPreferences::kindsDoNotMix() {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
    QVERIFY(prefs.setString(QStringLiteral("k"), QStringLiteral("x")));
    QCOMPARE(prefs.getStringList(QStringLiteral("k")), std::nullopt);
    QVERIFY(prefs.setStringList(QStringLiteral("k"), {QStringLiteral("x")}));
    QCOMPARE(prefs.getString(QStringLiteral("k")), std::nullopt);
    QCOMPARE(prefs.getStringList(QStringLiteral("k")), std::optional<QStringList>(QStringList{QStringLiteral("x")}));
}

void TstPreferences::removeAndOverwrite() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    Preferences prefs(path);
    QVERIFY(prefs.setStringList(QStringLiteral("l"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    QVERIFY(prefs.setStringList(QStringLiteral("l"), {QStringLiteral("9")}));
    QCOMPARE(Preferences(path).getStringList(QStringLiteral("l")),
             std::optional<QStringList>(QStringList{QStringLiteral("9")}));
    QVERIFY(prefs.remove(QStringLiteral("l")));
    QVERIFY(!Preferences(path).contains(QStringLiteral("l")));
}

void TstPreferences::unwritableFileIsReported() {
    QTemporaryDir dir;
    // A file stands where the store's folder should be: nothing can be written.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences prefs(dir.filePath(QStringLiteral("blocker/p.ini")));
    QString error;
    QVERIFY(!prefs.setString(QStringLiteral("k"), QStringLiteral("v"), &error));
    QVERIFY2(error.contains(QStringLiteral("cannot be written")), qPrintable(error));
}

void TstPreferences::sharedInstanceFollowsThePath() {
    QTemporaryDir dir;
    Preferences::setStorePath(dir.filePath(QStringLiteral("a.ini")));
    Preferences::resetInstance();
    Preferences* first = Preferences::instance();
    QVERIFY(first);
    QCOMPARE(Preferences::instance(), first);
    QVERIFY(first->setString(QStringLiteral("k"), QStringLiteral("a")));
    Preferences::setStorePath(dir.filePath(QStringLiteral("b.ini")));
    Preferences::resetInstance();
    QVERIFY(!Preferences::instance()->contains(QStringLiteral("k")));
    Preferences::resetInstance();
}

namespace {

QByteArray garbage() {
    QByteArray bytes;
    for (int i = 0; i < 4000; ++i) bytes.append(char((i * 7919 + 13) % 256));
    return bytes;
}

// A file as the store writes it, cut after `keep` bytes.
QByteArray writtenThenCut(qsizetype keep) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.ini"));
    {
        Preferences prefs(path);
        prefs.setString(QStringLiteral("device_uuid"), QStringLiteral("0b9c2d6e-uuid"));
        prefs.setString(QStringLiteral("watch_history"), QStringLiteral(R"([{"movieId":"1","title":"Año \"x\""}])"));
        prefs.setStringList(QStringLiteral("favorites"), {QStringLiteral(R"({"id":"7"})")});
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray whole = f.readAll();
    return keep < 0 ? whole.left(whole.size() + keep) : whole.left(keep);
}

}  // namespace

void TstPreferences::unparsableFileIsSetAsideAndWritesGoOn_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("setAside");
    QTest::newRow("garbage") << garbage() << true;
    QTest::newRow("garbage after a good line") << QByteArray("[text]\nk=v\n") + garbage() << true;
    QTest::newRow("cut inside a value") << writtenThenCut(-20) << false;
    QTest::newRow("cut after the first group") << writtenThenCut(30) << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

void TstPreferences::unparsableFileIsSetAsideAndWritesGoOn() {
    QFETCH(QByteArray, content);
    QFETCH(bool, setAside);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Preferences::setStorePath(path);
    Preferences::resetInstance();
    QString error;
    Preferences* prefs = Preferences::instance(&error);
    QVERIFY2(prefs, qPrintable(error));
    QVERIFY2(prefs->setString(QStringLiteral("watch_history"), QStringLiteral("[]"), &error), qPrintable(error));
    QVERIFY(prefs->setStringList(QStringLiteral("favorites"), {QStringLiteral("a")}, &error));
    Preferences::resetInstance();
    QCOMPARE(Preferences::instance()->getString(QStringLiteral("watch_history")), std::optional<QString>(QStringLiteral("[]")));
    Preferences::resetInstance();

    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("prefs.ini.unreadable-*")}, QDir::Files);
    QCOMPARE(aside.size(), setAside ? 1 : 0);
    if (setAside) {
        // The unreadable file is kept whole, beside the new one.
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }
    // Nothing half-written is left next to the file.
    const QStringList all = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(all.size(), 1 + aside.size());
}

REELVANE_TEST_GUILESS_MAIN(tst_preferences, TstPreferences)
#include "tst_preferences.moc"
