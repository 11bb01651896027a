// Every picture a screen loads from the bundle ("assets/…" in the sources)
// is shipped in the bundle's data folder and is a picture that decodes.

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

class TestBundledAssets : public QObject {
    Q_OBJECT

    // The "assets/…" names written in the sources under `folders`, each with
    // the first file that names it.
    static QMap<QString, QString> namedAssets(const QStringList& folders) {
        static const QRegularExpression literal(QStringLiteral("\"(assets/[^\"\\s]+\\.[A-Za-z0-9]+)\""));
        QMap<QString, QString> out;
        for (const QString& folder : folders) {
            QDirIterator it(buildpaths::sourceDir() + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly)) continue;
                for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
                    if (line.trimmed().startsWith(QLatin1String("//"))) continue;  // examples in comments
                    for (auto m = literal.globalMatch(line); m.hasNext();) {
                        const QString name = m.next().captured(1);
                        if (!out.contains(name)) out.insert(name, path.mid(buildpaths::sourceDir().size() + 1));
                    }
                }
            }
        }
        return out;
    }

private slots:
    void everyNamedAssetIsShipped() {
        const QMap<QString, QString> named = namedAssets({QStringLiteral("app"), QStringLiteral("ui")});
        // The sources do name pictures (the scan itself works).
        QVERIFY(named.contains(QStringLiteral("assets/logo.png")));
        QVERIFY(named.contains(QStringLiteral("assets/google.png")));
        QStringList missing;
        for (auto it = named.cbegin(); it != named.cend(); ++it) {
            const QString shipped = buildpaths::bundleDir() + QStringLiteral("/data/") + it.key();
            if (!QFile::exists(shipped)) {
                missing << it.key() + QStringLiteral(" (named in ") + it.value() + QLatin1Char(')');
                continue;
            }
            const QImage image(shipped);
            QVERIFY2(!image.isNull(), qPrintable(it.key() + QStringLiteral(" does not decode")));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the bundle: ") + missing.join(QStringLiteral(", "))));
    }

    // The button's logo is drawn at 22 × 22: the file has room for screens
    // of twice the density and more, and a transparent ground.
    void googleLogoIsSharpAndTransparent() {
        const QImage logo(buildpaths::bundleDir() + QStringLiteral("/data/assets/google.png"));
        QVERIFY(!logo.isNull());
        QVERIFY(logo.width() >= 66 && logo.width() == logo.height());
        QVERIFY(logo.hasAlphaChannel());
        QCOMPARE(qAlpha(logo.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(logo.pixel(logo.width() * 38 / 100, logo.height() / 2)), 0);  // inside the ring
    }
};

REELVANE_TEST_MAIN(tst_bundled_assets, TestBundledAssets)
#include "tst_bundled_assets.moc"
