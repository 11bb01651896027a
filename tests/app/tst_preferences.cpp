#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/services/preferences.h"

class TstPreferences : public QObject {
    Q_OBJECT

private slots:
    void roundTripThroughAFreshStore_data();
    void roundTripThroughAFreshStore();
    void kindsDoNotMix();
    void removeAndOverwrite();
    void unwritableFileIsReported();
    void sharedInstanceFollowsThePath();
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

QTEST_GUILESS_MAIN(TstPreferences)
#include "tst_preferences.moc"
