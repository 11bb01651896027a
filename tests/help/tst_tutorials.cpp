// The video tutorials page, the install guide and the intro dialog.

#include <QAccessible>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "app/screens/player_screen.h"
#include "app/screens/tutorials_screen.h"
#include "app/widgets/tutorial_dialog.h"
#include "app/widgets/tv_focusable.h"
#include "help_fixture.h"
#include "ui/image_loader.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "testbackend/build_paths.h"

class TestTutorials : public QObject {
    Q_OBJECT
    accountstest::Fixture f;

    TutorialDialog* openDialog() {
        ui::Dialog* d = TutorialDialog::show(f.root.get());
        f.settle();
        return qobject_cast<TutorialDialog*>(d->box());
    }

private slots:
    void initTestCase() {
        QVERIFY(f.startOnce());
        ui::ImageLoader::shared()->setAssetRoot(buildpaths::bundleDir() + QStringLiteral("/data"));
    }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void playerArguments() {
        AppConfig config = AppConfig::current();
        config.animeProject.baseUrl = QStringLiteral("https://anime.example.co");
        const PlayerRequest r = TutorialsScreen::tutorialRequest(config);
        QCOMPARE(r.player, PlayerRequest::Player::Native);
        QCOMPARE(r.videoUrl,
                 QString("https://anime.example.co/storage/v1/object/public/tutorial/lv_0_20260105120740.mp4"));
        QCOMPARE(r.title, QString("Cómo descargar la App"));
        QVERIFY(r.playlist.isEmpty());
        QCOMPARE(r.initialIndex, 0);
        QCOMPARE(r.episodeNumber, std::nullopt);
        QCOMPARE(r.seasonNumber, std::nullopt);
        QCOMPARE(r.isOffline, false);
        QCOMPARE(r.movieId, std::optional<QString>("tutorial_0"));
        QCOMPARE(r.imageUrl, QString("assets/quorrel_cover.png"));
        QCOMPARE(r.type, QString("tutorial"));
        QVERIFY(r.servers.isEmpty());
    }

    // The object the video card plays is served, with byte ranges.
    void tutorialObjectIsServedInRanges() {
        const QUrl url(TutorialsScreen::tutorialRequest(AppConfig::current()).videoUrl);
        QNetworkAccessManager net;
        QNetworkRequest request(url);
        request.setRawHeader("Range", "bytes=100-199");
        QNetworkReply* reply = net.get(request);
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        QCOMPARE(reply->readAll().size(), 100);
        QVERIFY(reply->rawHeader("Content-Range").startsWith("bytes 100-199/"));
        reply->deleteLater();
    }

    void cardsOpenWithSelect() {
        auto* s = f.open<TutorialsScreen>(new TutorialsScreen);
        // A reader hears each card's title, then its text.
        for (QWidget* card : {static_cast<QWidget*>(s->videoCard()), static_cast<QWidget*>(s->guideCard())}) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(card);
            QVERIFY(node);
            const QLabel* text = card->findChild<QLabel*>(QStringLiteral("cardText"));
            QVERIFY(text);
            QCOMPARE(node->text(QAccessible::Description), text->text());
        }
        // Both cards take the keyboard focus in turn.
        s->videoCard()->setFocus();
        QVERIFY(s->videoCard()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(s->guideCard()->hasFocus());

        QTest::keyClick(s->guideCard(), Qt::Key_Select);
        f.settle();
        QCOMPARE(f.topName(), QString("TvPcDownloadGuideScreen"));
        QCOMPARE(f.nav().depth(), 3);
        f.nav().pop();
        f.settle();

        QTest::keyClick(s->videoCard(), Qt::Key_Select);
        f.settle();
        auto* player = qobject_cast<PlayerScreen*>(f.topPage());
        QVERIFY(player);
        QCOMPARE(player->nowPlaying().movieId, std::optional<QString>("tutorial_0"));
        QCOMPARE(player->nowPlaying().title, QString("Cómo descargar la App"));
        QCOMPARE(f.nav().depth(), 3);
    }

    void guideTabsAndSteps() {
        // Opened over the tutorials, as the side menu's page leads to it.
        f.open<TutorialsScreen>(new TutorialsScreen);
        for (int round = 0; round < 2; ++round) {
            auto* g = f.open<TvPcDownloadGuideScreen>(new TvPcDownloadGuideScreen);
            // The title bar is near-black, with its own title only (nothing of
            // the page beneath shows through it).
            const QImage look = f.root->grab().toImage();
            const QWidget* bar = g->findChild<QWidget*>(QStringLiteral("AppBar"));
            QVERIFY(bar);
            const QPoint empty = bar->mapTo(f.root.get(), QPoint(bar->width() - 20, bar->height() / 2));
            QCOMPARE(look.pixelColor(empty * f.root->devicePixelRatio()).name(), QStringLiteral("#0d0d0d"));
            // Just past the end of "Guía de Descarga", where the longer title beneath would show.
            const QLabel* title = bar->findChild<QLabel*>(QStringLiteral("title"));
            const QPoint end = title->mapTo(f.root.get(), QPoint(title->fontMetrics().horizontalAdvance(title->text()) + 6,
                                                                 title->height() / 2));
            for (int dx = 0; dx < 40; ++dx) {
                const QColor c = look.pixelColor((end + QPoint(dx, 0)) * f.root->devicePixelRatio());
                QVERIFY2(c.name() == QStringLiteral("#0d0d0d"), qPrintable(c.name()));
            }
            QCOMPARE(g->tabs()->currentIndex(), 0);
            QCOMPARE(g->tabs()->tabText(0), QString("Smart TV 📺"));
            QCOMPARE(g->tabs()->tabText(1), QString("PC / Windows 💻"));
            const QString page = AppConfig::current().siteBaseUrl + "/descargar#descargas";
            for (const char* name : {"tvGuide", "pcGuide"}) {
                QWidget* tab = g->findChild<QWidget*>(name);
                QVERIFY(tab);
                QCOMPARE(tab->findChildren<QWidget*>("stepCard").size(), 4);
                const auto texts = tab->findChildren<QLabel*>("stepText");
                QCOMPARE(texts.size(), 4);
                int withAddress = 0;
                for (QLabel* t : texts) {
                    QCOMPARE(t->textFormat(), Qt::PlainText);
                    QVERIFY(!t->openExternalLinks());
                    QVERIFY(!(t->textInteractionFlags() & Qt::LinksAccessibleByMouse));
                    if (t->text().contains(QStringLiteral("👉 ") + page + "\n\n")) ++withAddress;
                }
                QCOMPARE(withAddress, 1);
            }
            QCOMPARE(TvPcDownloadGuideScreen::tvSteps(AppConfig::current())[1].description.count('\n'), 3);
            QCOMPARE(TvPcDownloadGuideScreen::pcSteps(AppConfig::current())[2].description.count('\n'), 2);
            // A drag to the left over the steps: the PC tab.
            QWidget* steps = g->tabs()->currentWidget();
            const QPoint from = steps->rect().center();
            QTest::mousePress(steps, Qt::LeftButton, {}, from);
            for (int i = 1; i <= 4; ++i) QTest::mouseMove(steps, from - QPoint(50 * i, 0));
            QTest::mouseRelease(steps, Qt::LeftButton, {}, from - QPoint(200, 0));
            QCOMPARE(g->tabs()->currentIndex(), 1);
            f.nav().pop();
            f.settle();
        }
    }

    void introDialogSteps() {
        TutorialDialog* d = openDialog();
        QCOMPARE(TutorialDialog::pages().size(), 4);
        QCOMPARE(d->currentPage(), 0);
        QCOMPARE(d->buttonText(), QString("SIGUIENTE"));
        QCOMPARE(d->height(), TutorialDialog::kHeight);
        QCOMPARE(d->width(), f.root->width() - 40);
        // Three presses: page 4, "ENTENDIDO".
        for (int i = 1; i <= 3; ++i) {
            click(d->button());
            QTRY_COMPARE(d->currentPage(), i);
            QTRY_COMPARE(d->position(), double(i));
        }
        QCOMPARE(d->buttonText(), QString("ENTENDIDO"));
        // A drag back to page 3 gives "SIGUIENTE" again.
        const QPoint start(d->width() / 2, 150);
        QTest::mousePress(d, Qt::LeftButton, {}, start);
        QTest::mouseMove(d, start + QPoint(d->width() / 3, 0));
        QTest::mouseRelease(d, Qt::LeftButton, {}, start + QPoint(d->width() / 3, 0));
        QTRY_COMPARE(d->currentPage(), 2);
        QCOMPARE(d->buttonText(), QString("SIGUIENTE"));
        // The Right key moves on; on page 4 one press of "ENTENDIDO" closes the dialog.
        QTest::keyClick(d, Qt::Key_Right);
        QTRY_COMPARE(d->currentPage(), 3);
        QPointer<TutorialDialog> guard(d);
        click(d->button());
        QTRY_VERIFY(!f.nav().topModal());
        QTRY_VERIFY(!guard);

        // Straight to page 4 from a new dialog, which starts on page 1 again.
        d = openDialog();
        QCOMPARE(d->currentPage(), 0);
        QCOMPARE(d->buttonText(), QString("SIGUIENTE"));
        d->swipeTo(3);
        QTRY_COMPARE(d->currentPage(), 3);
        QTRY_COMPARE(d->position(), 3.0);
        click(d->button());
        QTRY_VERIFY(!f.nav().topModal());

        // A click outside the box closes it.
        d = openDialog();
        QTest::qWait(200);
        QTest::mouseClick(f.nav().topModal(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!f.nav().topModal());
    }

    // The texts the help pages space out: each label as high as its lines
    // at its line height, in the layout as it stands.
    void textsKeepTheirLineHeights() {
        const auto check = [](QWidget* in, const QString& name, qreal factor, int count) {
            const auto labels = in->findChildren<ui::Label*>(name);
            QCOMPARE(labels.size(), count);
            for (ui::Label* l : labels) {
                QCOMPARE(l->lineHeight(), factor);
                const qreal box = factor * l->font().pixelSize();
                const qreal expected = ui::spacedTextHeight(l->text(), l->font(), factor, l->contentsRect().width());
                QVERIFY2(expected >= 2 * box, qPrintable(l->text()));  // wrapped or broken onto lines
                QCOMPARE(l->height(), int(std::ceil(expected - 1e-6)));
            }
        };
        auto* s = f.open<TutorialsScreen>(new TutorialsScreen);
        f.root->resize(700, 900);
        f.settle();
        check(s, QStringLiteral("cardText"), 1.4, 2);
        auto* g = f.open<TvPcDownloadGuideScreen>(new TvPcDownloadGuideScreen);
        f.settle();
        check(g->findChild<QWidget*>(QStringLiteral("tvGuide")), QStringLiteral("stepText"), 1.55, 4);
        g->tabs()->setCurrentIndex(1);
        f.settle();
        check(g->findChild<QWidget*>(QStringLiteral("pcGuide")), QStringLiteral("stepText"), 1.55, 4);
        f.root->resize(1280, 800);
        TutorialDialog* d = openDialog();
        f.settle();
        // The first page's text; the others are laid out alike.
        const auto texts = d->findChildren<ui::Label*>(QStringLiteral("pageText"));
        QCOMPARE(texts.size(), 4);
        for (ui::Label* t : texts) QCOMPARE(t->lineHeight(), 1.5);
        QCOMPARE(texts.first()->height(),
                 int(std::ceil(ui::spacedTextHeight(texts.first()->text(), texts.first()->font(), 1.5,
                                                    texts.first()->contentsRect().width()) - 1e-6)));
    }

    void screenshots() {
        auto* s = f.open<TutorialsScreen>(new TutorialsScreen);
        f.root->resize(900, 1000);
        QTest::qWait(400);
        s->videoCard()->setFocus();
        QTest::qWait(300);
        accountstest::saveShot(f.root.get(), "tutorials");
        auto* g = f.open<TvPcDownloadGuideScreen>(new TvPcDownloadGuideScreen);
        accountstest::saveShot(f.root.get(), "guide_tv");
        g->tabs()->setCurrentIndex(1);
        accountstest::saveShot(f.root.get(), "guide_pc");
        f.root->resize(1280, 800);
        TutorialDialog* d = openDialog();
        QTest::qWait(400);
        accountstest::saveShot(f.root.get(), "intro_dialog_1");
        d->swipeTo(3);
        QTest::qWait(600);
        accountstest::saveShot(f.root.get(), "intro_dialog_4");
    }

private:
    static void click(QWidget* w) { accountstest::click(w); }
};

int runTutorials(int argc, char** argv) {
    TestTutorials t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_tutorials.moc"
