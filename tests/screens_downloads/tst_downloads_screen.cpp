// The downloads screen over a real download store fed by the local backend:
// the tiles' texts, the sections and empty state, the dialogs, playing a
// finished download, and tiles that change in place while a transfer runs.

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <QCoro/QCoroTask>

#include "app/screens/downloads_screen.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "app/widgets/download_tiles.h"
#include "testbackend/test_backend.h"
#include "ui/navigator.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/palette.h"
#include "ui/snack_bar.h"
#include "ui/timing.h"
#include "tests/support/test_main.h"

using testbackend::Fault;

namespace {

DownloadItem item(qint64 downloaded, qint64 total, double speed, double progress) {
    DownloadItem i;
    i.id = QStringLiteral("7");
    i.title = QStringLiteral("Película");
    i.downloadedBytes = downloaded;
    i.totalBytes = total;
    i.speed = speed;
    i.progress = progress;
    return i;
}

QPushButton* button(ui::Dialog* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

QStringList labelsOf(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w) && !l->text().isEmpty()) out << l->text();
    return out;
}

void flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

class TestDownloadsScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        ui::timing::setScale(0.0);
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
    }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        Preferences::setStorePath(m_dir->filePath(QStringLiteral("prefs.ini")));
        Preferences::resetInstance();
        m_backend.clearFaults();
        m_window = std::make_unique<QWidget>();
        m_window->resize(700, 900);
        m_nav = new ui::Navigator(m_window.get());
        ui::navigatorKey = m_nav;
        m_store = std::make_unique<DownloadProvider>(m_dir->filePath(QStringLiteral("Documents")));
    }
    void cleanup() {
        m_window.reset();
        m_store.reset();
        Preferences::resetInstance();
    }

    void activeTileTable_data() {
        QTest::addColumn<qint64>("downloaded");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("speedText");  // "": none
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<QString>("eta");        // "": none
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("indeterminate");
        QTest::addColumn<QString>("colour");
        QTest::newRow("unknown size") << qint64(5000) << qint64(0) << 2048.0 << 0.0 << "2.0 KB/s" << "4.9 KB / ---"
                                      << "" << "0%" << true << "red";
        QTest::newRow("29 % is red") << qint64(290) << qint64(1000) << 100.0 << 0.29 << "100 B/s" << "290 B / 1000 B"
                                     << "7s restantes" << "29%" << false << "red";
        QTest::newRow("30 % is orange") << qint64(300) << qint64(1000) << 0.0 << 0.30 << "" << "300 B / 1000 B" << ""
                                        << "30%" << false << "orange";
        QTest::newRow("70 % is green") << qint64(7340032) << qint64(10485760) << 1048576.0 << 0.70 << "1.0 MB/s"
                                       << "7.0 MB / 10.0 MB" << "3s restantes" << "70%" << false << "green";
        QTest::newRow("speed 0: no speed, no eta") << qint64(1) << qint64(100) << 0.0 << 0.01 << "" << "1 B / 100 B"
                                                   << "" << "1%" << false << "red";
        QTest::newRow("minutes left") << qint64(0) << qint64(6100) << 100.0 << 0.0 << "100 B/s" << "0 B / 6.0 KB"
                                      << "2min restantes" << "0%" << false << "red";
        QTest::newRow("progress clamped") << qint64(10) << qint64(10) << 0.0 << 1.4 << "" << "10 B / 10 B" << ""
                                          << "100%" << false << "green";
    }
    void activeTileTable() {
        QFETCH(qint64, downloaded);
        QFETCH(qint64, total);
        QFETCH(double, speed);
        QFETCH(double, progress);
        QFETCH(QString, speedText);
        QFETCH(QString, sizes);
        QFETCH(QString, eta);
        QFETCH(QString, percent);
        QFETCH(bool, indeterminate);
        QFETCH(QString, colour);
        const DownloadItem i = item(downloaded, total, speed, progress);
        const ActiveTileTexts t = activeTileTexts(i);
        QCOMPARE(t.speed.value_or(QString()), speedText);
        QCOMPARE(t.sizes, sizes);
        QCOMPARE(t.eta.value_or(QString()), eta);
        QCOMPARE(t.percent, percent);
        QCOMPARE(t.indeterminate, indeterminate);
        const QHash<QString, QColor> colours{{"red", ui::palette::color(ui::palette::kRedAccent)},
                                             {"orange", QColor(0xFF, 0x98, 0x00)},
                                             {"green", ui::palette::color(ui::palette::kGreenAccent)}};
        QCOMPARE(t.barColor, colours.value(colour));
        // The tile shows exactly that.
        ActiveDownloadTile tile(i);
        tile.resize(500, 120);
        tile.show();
        QCOMPARE(tile.speedLabel()->isVisibleTo(&tile), !speedText.isEmpty());
        QCOMPARE(tile.sizesLabel()->text(), sizes);
        QCOMPARE(tile.etaLabel()->isVisibleTo(&tile), !eta.isEmpty());
        QCOMPARE(tile.percentLabel()->text(), percent);
        QCOMPARE(tile.bar()->maximum() == 0, indeterminate);
        QCOMPARE(tile.barColor(), colours.value(colour));
        QCOMPARE(tile.cancelButton()->toolTip(), QStringLiteral("Cancelar descarga"));
    }

    void completedSize_data() {
        QTest::addColumn<qint64>("downloaded");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("expected size") << qint64(10) << qint64(1048576) << "• 1.0 MB";
        QTest::newRow("unknown: the received bytes") << qint64(5242880) << qint64(0) << "• 5.0 MB";
        QTest::newRow("nothing known") << qint64(0) << qint64(0) << "";
    }
    void completedSize() {
        QFETCH(qint64, downloaded);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        DownloadItem i = item(downloaded, total, 0, 1);
        i.isCompleted = true;
        QCOMPARE(completedSizeText(i), text);
    }

    void emptyThenSections() {
        auto* screen = new DownloadsScreen(*m_store, {});
        m_nav->push(screen, ui::Transition::None);
        m_window->show();
        QVERIFY(screen->showsEmptyState());
        const QStringList texts = labelsOf(screen);
        QVERIFY(texts.contains(QStringLiteral("Sin descargas aún")));
        QVERIFY(texts.contains(QStringLiteral("El contenido Premium puede descargarse\npara verlo sin conexión.")));
        QVERIFY(texts.contains(QStringLiteral("Mis Descargas")));

        // Only finished downloads: no running header, no gap.
        complete(QStringLiteral("a"), QStringLiteral("Primera"));
        complete(QStringLiteral("b"), QStringLiteral("Segunda"));
        QTRY_COMPARE(screen->completedTiles().size(), 2);
        QVERIFY(!screen->showsEmptyState());
        QVERIFY(!screen->runningHeader()->isVisibleTo(screen));
        QVERIFY(!screen->sectionGap()->isVisibleTo(screen));
        QVERIFY(screen->finishedHeader()->isVisibleTo(screen));
        QCOMPARE(screen->finishedCountText(), QStringLiteral("2"));

        // A running one adds its section above, with the gap.
        m_backend.setFault(QStringLiteral("/media/sample_10s.mp4"), Fault::slowBody(4000));
        auto running = m_store->startDownload(QStringLiteral("c"), QString(), QStringLiteral("Tercera"),
                                              m_backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString());
        QTRY_COMPARE(screen->activeTiles().size(), 1);
        QVERIFY(screen->runningHeader()->isVisibleTo(screen));
        QVERIFY(screen->sectionGap()->isVisibleTo(screen));
        QCOMPARE(screen->runningCountText(), QStringLiteral("1"));

        // Cancel dialog: "Continuar" changes nothing; "Cancelar" cancels.
        ActiveDownloadTile* tile = screen->activeTiles().first();
        tile->cancelButton()->click();
        ui::Dialog* dialog = m_nav->findChild<ui::Dialog*>();
        QVERIFY(dialog);
        QVERIFY(labelsOf(dialog).contains(QStringLiteral("Se eliminará el progreso de \"Tercera\".")));
        button(dialog, QStringLiteral("Continuar"))->click();
        flush();
        QTest::qWait(50);
        QVERIFY(m_store->getById(QStringLiteral("c")));
        dialog = screen->showCancelDialog(*m_store->getById(QStringLiteral("c")));
        button(dialog, QStringLiteral("Cancelar"))->click();
        QVERIFY(!m_store->getById(QStringLiteral("c")));
        QTRY_COMPARE(screen->activeTiles().size(), 0);
        QVERIFY(!screen->runningHeader()->isVisibleTo(screen));
        QCoro::waitFor(std::move(running));

        // Delete dialog: "Cancelar" keeps it, "Eliminar" removes it and its file.
        const DownloadItem first = *m_store->getById(QStringLiteral("a"));
        screen->completedTiles().first()->deleteButton()->click();
        dialog = m_nav->findChild<ui::Dialog*>();
        QVERIFY(labelsOf(dialog).contains(
            QStringLiteral("¿Eliminar \"Primera\" del almacenamiento? No podrás reproducirlo offline.")));
        button(dialog, QStringLiteral("Cancelar"))->click();
        flush();
        QVERIFY(m_store->getById(QStringLiteral("a")));
        dialog = screen->showDeleteDialog(first);
        button(dialog, QStringLiteral("Eliminar"))->click();
        QTRY_VERIFY(!m_store->getById(QStringLiteral("a")));
        QTRY_VERIFY(!QFile::exists(first.localPath));
        QTRY_COMPARE(screen->completedTiles().size(), 1);
        QCOMPARE(screen->finishedCountText(), QStringLiteral("1"));
    }

    // A cancel dialog left open while its download finishes: "Cancelar"
    // removes the finished download with its file and its stored entry at
    // once, so the next start does not list it.
    void cancelDialogOverAFinishingDownload() {
        auto* screen = new DownloadsScreen(*m_store, {});
        m_nav->push(screen, ui::Transition::None);
        m_window->show();
        m_backend.setFault(QStringLiteral("/media/sample_10s.mp4"), Fault::slowBody(600));
        auto running = m_store->startDownload(QStringLiteral("c"), QString(), QStringLiteral("Tercera"),
                                              m_backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString());
        QTRY_COMPARE(screen->activeTiles().size(), 1);
        screen->activeTiles().first()->cancelButton()->click();
        ui::Dialog* dialog = m_nav->findChild<ui::Dialog*>();
        QVERIFY(dialog);
        QCoro::waitFor(std::move(running));
        QVERIFY(m_store->getById(QStringLiteral("c"))->isCompleted);
        const QString path = m_store->getById(QStringLiteral("c"))->localPath;
        QVERIFY(QFile::exists(path));
        QCOMPARE(storedIds(), QStringList{QStringLiteral("c")});

        button(dialog, QStringLiteral("Cancelar"))->click();
        QVERIFY(!m_store->getById(QStringLiteral("c")));
        QCOMPARE(storedIds(), QStringList{});
        QTRY_VERIFY(!QFile::exists(path));
        QTRY_VERIFY(screen->showsEmptyState());
        DownloadProvider restarted(m_dir->filePath(QStringLiteral("Documents")));
        QCoro::waitFor(restarted.init());
        QVERIFY(restarted.downloads().isEmpty());
    }

    // A failed transfer leaves the list with the red snack.
    void failedTransferShowsTheSnack() {
        ui::timing::setScale(1.0);  // snack bars stay for their real time
        auto* screen = new DownloadsScreen(*m_store, {});
        m_nav->push(screen, ui::Transition::None);
        m_window->show();
        m_backend.setFault(QStringLiteral("/media/sample_10s.mp4"), Fault::withStatus(404));
        QCoro::waitFor(m_store->startDownload(QStringLiteral("x"), QString(), QStringLiteral("Rota"),
                                              m_backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString()));
        QTRY_VERIFY(ui::currentSnackBar(screen));
        QCOMPARE(ui::currentSnackBar(screen)->text(), QStringLiteral("Error en la descarga"));
        QCOMPARE(ui::currentSnackBar(screen)->kind(), ui::SnackKind::Error);
        QTRY_VERIFY(screen->showsEmptyState());
        ui::timing::setScale(0.0);
    }

    void tapOpensThePlayer() {
        QList<PlayerRequest> opened;
        auto* screen = new DownloadsScreen(*m_store, [&](const PlayerRequest& r) { opened << r; });
        m_nav->push(screen, ui::Transition::None);
        m_window->show();
        complete(QStringLiteral("42_ep_3"), QStringLiteral("Capítulo 3"));
        QTRY_COMPARE(screen->completedTiles().size(), 1);
        CompletedDownloadTile* tile = screen->completedTiles().first();
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->height() / 2));
        QCOMPARE(opened.size(), 1);
        const DownloadItem d = *m_store->getById(QStringLiteral("42_ep_3"));
        PlayerRequest expected;
        expected.player = PlayerRequest::Player::Native;
        expected.videoUrl = d.localPath;
        expected.title = QStringLiteral("Capítulo 3");
        expected.initialIndex = 0;
        expected.movieId = QStringLiteral("42_ep_3");
        expected.imageUrl = QStringLiteral("http://img/42.png");
        expected.type = QStringLiteral("movie");
        expected.isOffline = true;
        QCOMPARE(opened.first(), expected);
        QVERIFY(!opened.first().seasonNumber && !opened.first().episodeNumber && opened.first().playlist.isEmpty());
    }

    // A running transfer changes its own tile; the list is not rebuilt, and
    // the screen updates at most once per interval however often the store notifies.
    void runningTileChangesInPlace() {
        auto* screen = new DownloadsScreen(*m_store, {});
        m_nav->push(screen, ui::Transition::None);
        m_window->show();
        complete(QStringLiteral("done"), QStringLiteral("Lista"));
        QTRY_COMPARE(screen->completedTiles().size(), 1);
        CompletedDownloadTile* finished = screen->completedTiles().first();
        m_backend.setFault(QStringLiteral("/media/sample_10s.mp4"), Fault::slowBody(3000));
        int notifications = 0;
        connect(m_store.get(), &DownloadProvider::changed, this, [&] { ++notifications; });
        auto running = m_store->startDownload(QStringLiteral("run"), QString(), QStringLiteral("En curso"),
                                              m_backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString());
        QTRY_COMPARE(screen->activeTiles().size(), 1);
        QPointer<ActiveDownloadTile> tile = screen->activeTiles().first();
        QStringList percents;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1500) {
            QTest::qWait(20);
            if (percents.isEmpty() || percents.last() != tile->percentLabel()->text()) percents << tile->percentLabel()->text();
        }
        QVERIFY(tile);
        QCOMPARE(screen->activeTiles().first(), tile.data());
        QCOMPARE(screen->completedTiles().first(), finished);
        QVERIFY2(percents.size() >= 3, qPrintable(percents.join(',')));
        QVERIFY(notifications > percents.size());
        QCoro::waitFor(std::move(running));
        QTRY_COMPARE(screen->completedTiles().size(), 2);
        QVERIFY(screen->activeTiles().isEmpty());
    }

private:
    // The ids of the downloads in the stored list.
    static QStringList storedIds() {
        QStringList ids;
        const QString text = Preferences::instance()->getString(prefkeys::downloadsMetadata).value_or(QString());
        for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array()) ids << v[QStringLiteral("id")].toString();
        return ids;
    }

    void complete(const QString& id, const QString& title) {
        m_backend.clearFaults();
        QCoro::waitFor(m_store->startDownload(id, QStringLiteral("http://img/42.png"), title,
                                              m_backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString()));
        QVERIFY(m_store->getById(id) && m_store->getById(id)->isCompleted);
    }

    testbackend::TestBackend m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    ui::Navigator* m_nav = nullptr;
    std::unique_ptr<DownloadProvider> m_store;
};

REELVANE_TEST_MAIN(tst_downloads_screen, TestDownloadsScreen)
#include "tst_downloads_screen.moc"
