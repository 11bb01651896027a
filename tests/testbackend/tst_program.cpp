// The reelvane-testbackend program: its keys, sample data, data folder and exit.
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "http_client.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

using namespace tbtest;

class TestProgram : public QObject {
    Q_OBJECT
    const QString program = buildpaths::binaryDir() + QStringLiteral("/bin/reelvane-testbackend");

    // Starts the program on a free port; returns its base address.
    QString start(QProcess& p, const QStringList& args) {
        p.setProgram(program);
        p.setArguments(QStringList{"--port", "0", "--quiet"} + args);
        p.start();
        if (!p.waitForStarted(5000)) return {};
        QByteArray err;
        QElapsedTimer t;
        t.start();
        while (!err.contains('\n') && t.elapsed() < 15000) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
            const qsizetype at = err.indexOf("listening on ");
            if (at >= 0 && err.indexOf('\n', at) > 0) return QString::fromUtf8(err.mid(at + 13, err.indexOf('\n', at) - at - 13)).trimmed();
            if (err.contains('\n') && !err.contains("listening")) err.clear();
        }
        return {};
    }
    static void stop(QProcess& p) {
        p.terminate();
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
    QJsonObject config() const {
        QFile f(buildpaths::sourceDir() + QStringLiteral("/config/config.json"));
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }

private slots:
    void keysMatchTheShippedConfiguration() {
        QProcess p;
        p.start(program, {"--print-keys"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const QJsonObject cfg = config();
        const QHash<QString, QString> setting{{"catalogue", "catalogueProject"}, {"comments", "commentsProject"}, {"anime", "animeProject"}};
        int seen = 0;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            if (line.trimmed().isEmpty()) continue;
            const QJsonObject k = QJsonDocument::fromJson(line).object();
            const QString project = k.value("project").toString();
            QCOMPARE(cfg.value(setting.value(project)).toObject().value("key").toString(), k.value("anon").toString());
            QVERIFY(k.value("service_role").toString() != k.value("anon").toString());
            ++seen;
        }
        QCOMPARE(seen, 3);
    }

    void serveSampleAndKeepDataAcrossRuns() {
        QTemporaryDir data;
        const QString key = config().value("catalogueProject").toObject().value("key").toString();
        QString refresh;
        {
            QProcess p;
            const QString base = start(p, {"--sample", "--data-dir", data.path()});
            QVERIFY2(!base.isEmpty(), "the program did not say where it listens");
            QCOMPARE(get(QUrl(base + "/catalogue/rest/v1/premium_movies?select=id"), keyHeaders(key)).array().size(), 40);
            const Reply login = send("POST", QUrl(base + "/catalogue/auth/v1/token?grant_type=password"), keyHeaders(key),
                                     "{\"email\":\"luis@reelvane.test\",\"password\":\"luis12345\"}");
            QCOMPARE(login.status, 200);
            refresh = login.object().value("refresh_token").toString();
            stop(p);
        }
        QVERIFY(QFile::exists(data.filePath("catalogue.sqlite")));
        {
            // The same folder again: no second seeding, and the session is still known.
            QProcess p;
            const QString base = start(p, {"--sample", "--data-dir", data.path()});
            QVERIFY(!base.isEmpty());
            QCOMPARE(get(QUrl(base + "/catalogue/rest/v1/premium_movies?select=id"), keyHeaders(key)).array().size(), 40);
            const Reply r = send("POST", QUrl(base + "/catalogue/auth/v1/token?grant_type=refresh_token"), keyHeaders(key),
                                 "{\"refresh_token\":\"" + refresh.toLatin1() + "\"}");
            QCOMPARE(r.status, 200);
            stop(p);
        }
    }

    void badArguments() {
        QProcess p;
        p.start(program, {"--port", "banana"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        p.start(program, {"--jwt-secret", "short"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
    }
};

REELVANE_TEST_GUILESS_MAIN(tst_testbackend_program, TestProgram)
#include "tst_program.moc"
