// The help screen: the message rule and the stored record, sending against
// the local backend (signed out, signed in, failing, slow), and the links of
// the docs and social tabs through a recording address opener.

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include "app/screens/help_support_screen.h"
#include "help_fixture.h"
#include "tests/backend/log_capture.h"
#include "ui/modal.h"

using accountstest::click;
using helptest::RecordingLauncher;
using testbackend::Fault;

namespace {

const QString kSupportPath = QStringLiteral("/catalogue/rest/v1/support_messages");
const QString kProfilesPath = QStringLiteral("/catalogue/rest/v1/cuenta_perfiles");

// A scroll as the window system hands it over (it goes on to the parents
// of a widget that does not take it).
void scrollSideways(QWidget* w, int delta) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(delta, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(w, &e);
}

void dragAcross(QWidget* w, int dx) {
    const QPoint from = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(w, from + QPoint(dx * i / 4, 2));
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(dx, 2));
}

QWidget* widgetNamed(QWidget* in, const QString& objectName, const QString& accessibleName) {
    for (QWidget* w : in->findChildren<QWidget*>(objectName))
        if (w->accessibleName() == accessibleName) return w;
    return nullptr;
}

}  // namespace

class TestHelpSupport : public QObject {
    Q_OBJECT
    accountstest::Fixture f;
    RecordingLauncher launcher;

    HelpSupportScreen* openScreen() {
        helptest::fillHelpSettings();
        return f.open<HelpSupportScreen>(new HelpSupportScreen);
    }
    struct SignIn {
        QJsonObject metadata;
        QString* userId = nullptr;
        bool profilesFail = false;
        std::chrono::milliseconds timeout{15000};
    };
    void signIn(const QString& email) { signIn(email, SignIn()); }
    void signIn(const QString& email, const SignIn& o) {
        f.tearDown();
        f.requestTimeout = o.timeout;
        if (o.profilesFail) f.backend().setFault(kProfilesPath, Fault::withStatus(500));
        QString* userId = o.userId;
        if (!o.metadata.isEmpty()) f.backend().createUser(email, accountstest::kPassword, o.metadata);
        auto store = f.signedInStore(email, userId);
        f.setUp(store, &launcher);
    }
    QJsonArray storedMessages() {
        return f.backend().rows(QStringLiteral("catalogue"), QStringLiteral("support_messages"),
                                QStringLiteral("select=*&order=id.asc"));
    }
    void send(HelpSupportScreen* s, const QString& text) {
        s->messageField()->setPlainText(text);
        click(s->sendButton());
    }

private slots:
    void initTestCase() { QVERIFY(f.startOnce()); }
    void init() {
        launcher.calls.clear();
        launcher.answers.clear();
        f.setUp({}, &launcher);
    }
    void cleanup() { f.tearDown(); }

    void messageRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("nine letters in spaces") << "   abcdefghi   " << false;
        QTest::newRow("nine letters, tab and newline") << "\tabcdefghi\n" << false;
        QTest::newRow("ten letters") << "abcdefghij" << true;
        QTest::newRow("ten letters in spaces") << "  abcdefghij  " << true;
        QTest::newRow("inner spaces count") << "a b c d e" << false;
        QTest::newRow("inner spaces make ten") << "a b c d ef" << true;
    }
    void messageRule() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(HelpSupportScreen::isValidMessage(text), valid);
    }

    void recordRule_data() {
        QTest::addColumn<bool>("hasUser");
        QTest::addColumn<QString>("nombre");      // "-": no active profile
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("userName");
        QTest::newRow("profile name") << true << "Ana" << "Ana María" << "Ana";
        QTest::newRow("profile without a name") << true << "" << "Ana María" << "Ana María";
        QTest::newRow("no profile: full_name") << true << "-" << "Ana María" << "Ana María";
        QTest::newRow("no profile, no full_name") << true << "-" << "" << "Usuario";
        QTest::newRow("nobody signed in") << false << "-" << "" << "Usuario";
    }
    void recordRule() {
        QFETCH(bool, hasUser);
        QFETCH(QString, nombre);
        QFETCH(QString, fullName);
        QFETCH(QString, userName);
        std::optional<backend::User> user;
        if (hasUser) {
            user = backend::User{};
            user->id = QStringLiteral("u-1");
            user->email = QStringLiteral("ana@mail.com");
            if (!fullName.isEmpty()) user->userMetadata = {{"full_name", fullName}};
        }
        std::optional<QJsonObject> profile;
        if (nombre != QLatin1String("-")) profile = QJsonObject{{"id", 3}, {"nombre", nombre}};
        const backend::JsonMembers record = HelpSupportScreen::supportRecord(user, profile, "queja", "  Hola\n ");
        QStringList keys;
        for (const auto& [k, v] : record) keys << k;
        QCOMPARE(keys, QStringList({"user_id", "user_email", "user_name", "message_type", "message", "status"}));
        QCOMPARE(record[0].second.toString(), hasUser ? QString("u-1") : QString("anonymous"));
        QCOMPARE(record[1].second.toString(), hasUser ? QString("ana@mail.com") : QString());
        QCOMPARE(record[2].second.toString(), userName);
        QCOMPARE(record[3].second.toString(), QString("queja"));
        QCOMPARE(record[4].second.toString(), QString("Hola"));
        QCOMPARE(record[5].second.toString(), QString("pending"));
    }

    void signedOutShowsDialogAndSendsNothing() {
        HelpSupportScreen* s = openScreen();
        QVERIFY(s->findChild<QWidget*>("signInCard")->isVisibleTo(s));
        click(s->sendButton());
        ui::ModalLayer* dialog = f.nav().topModal();
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QWidget*>("loginRequiredDialog"));
        QCOMPARE(s->fieldError(), QString());
        QVERIFY(f.backend().requestsTo(kSupportTable()).isEmpty());
        // "Iniciar sesión" closes the dialog, then opens the sign-in screen above the help page.
        click(dialog->findChild<QPushButton*>("signInButton"));
        f.settle();
        QTRY_VERIFY(!f.nav().topModal());
        QCOMPARE(f.topName(), QString("AuthScreen"));
        QCOMPARE(f.nav().routes().at(f.nav().depth() - 2)->page(), s);
    }

    // The stored row, per signed-in state, as the backend keeps it.
    void sendStoresTheRecord_data() {
        QTest::addColumn<bool>("withProfile");
        QTest::addColumn<QString>("fullName");
        QTest::newRow("active profile") << true << "Ana María";
        QTest::newRow("no active profile, full_name") << false << "Ana María";
        QTest::newRow("no active profile, no full_name") << false << "";
    }
    void sendStoresTheRecord() {
        QFETCH(bool, withProfile);
        QFETCH(QString, fullName);
        QString userId;
        SignIn o;
        o.metadata = fullName.isEmpty() ? QJsonObject{{"x", 1}} : QJsonObject{{"full_name", fullName}};
        o.userId = &userId;
        o.profilesFail = !withProfile;
        signIn(QStringLiteral("ana@mail.com"), o);
        if (withProfile) QTRY_VERIFY(f.auth().activeProfile().has_value());
        QVERIFY(f.auth().user());
        HelpSupportScreen* s = openScreen();
        const QString nombre = withProfile ? f.auth().activeProfile()->value("nombre").toString() : QString();
        const QString sender = withProfile ? nombre : QStringLiteral("Usuario Autenticado");
        QCOMPARE(s->findChild<QLabel*>("senderLine")->text(),
                 QStringLiteral("Enviando como: ") + sender + QStringLiteral(" (ana@mail.com)"));
        QVERIFY(!s->findChild<QWidget*>("signInCard")->isVisibleTo(s));

        s->setMessageType(QStringLiteral("pregunta"));
        send(s, QStringLiteral("   ¿Cómo descargo una serie?  \n"));
        QTRY_VERIFY(s->isSent());
        const QJsonArray rows = storedMessages();
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows[0].toObject();
        QCOMPARE(row["user_id"].toString(), userId);
        QCOMPARE(row["user_email"].toString(), QString("ana@mail.com"));
        QCOMPARE(row["user_name"].toString(),
                 withProfile ? nombre : (fullName.isEmpty() ? QString("Usuario") : fullName));
        QCOMPARE(row["message_type"].toString(), QString("pregunta"));
        QCOMPARE(row["message"].toString(), QString("¿Cómo descargo una serie?"));
        QCOMPARE(row["status"].toString(), QString("pending"));
        // The field keeps its text until "Enviar otro mensaje" empties it; the type stays.
        QVERIFY(!s->messageField()->toPlainText().isEmpty());
        click(s->findChild<QPushButton*>("sendAnotherButton"));
        QVERIFY(!s->isSent());
        QCOMPARE(s->messageField()->toPlainText(), QString());
        QCOMPARE(s->messageType(), QString("pregunta"));
    }

    void shortMessageIsRefused() {
        signIn(QStringLiteral("ana@mail.com"));
        HelpSupportScreen* s = openScreen();
        send(s, QStringLiteral("   abcdefghi   "));
        QCOMPARE(s->fieldError(), HelpSupportScreen::kMinLengthError);
        QVERIFY(!s->isSending());
        QTest::qWait(100);
        QVERIFY(f.backend().requestsTo(kSupportTable()).isEmpty());
    }

    void failedInsertKeepsTheForm() {
        signIn(QStringLiteral("ana@mail.com"));
        f.backend().setFault(kSupportTable(), Fault::withStatus(500, R"({"message":"Exception: boom"})"));
        HelpSupportScreen* s = openScreen();
        s->setMessageType(QStringLiteral("queja"));
        send(s, QStringLiteral("La app se cierra sola"));
        QTRY_VERIFY(!s->isSending());
        QVERIFY(!s->isSent());
        QVERIFY(f.snackText().startsWith(QStringLiteral("Error al enviar mensaje: ")));
        QVERIFY2(f.snackText().contains(QStringLiteral("Exception: boom")), qPrintable(f.snackText()));
        QCOMPARE(s->messageField()->toPlainText(), QString("La app se cierra sola"));
        QCOMPARE(s->messageType(), QString("queja"));
        QVERIFY(s->sendButton()->isEnabled());
        QCOMPARE(storedMessages().size(), 0);
    }

    void sendingDisablesTheButton() {
        signIn(QStringLiteral("ana@mail.com"));
        f.backend().setFault(kSupportTable(), Fault::delay(600), 1);
        HelpSupportScreen* s = openScreen();
        send(s, QStringLiteral("Mensaje de prueba largo"));
        QVERIFY(s->isSending());
        QVERIFY(!s->sendButton()->isEnabled());
        QCOMPARE(s->sendButton()->accessibleName(), QString("Enviando..."));
        click(s->sendButton());
        s->_submitForm();
        QTRY_VERIFY(s->isSent());
        QCOMPARE(storedMessages().size(), 1);
        QCOMPARE(f.backend().requestsTo(kSupportTable()).size(), 1);
    }

    void stalledInsertTimesOut() {
        SignIn o;
        o.timeout = std::chrono::milliseconds(400);
        signIn(QStringLiteral("ana@mail.com"), o);
        f.backend().setFault(kSupportTable(), Fault::neverAnswer());
        HelpSupportScreen* s = openScreen();
        send(s, QStringLiteral("Mensaje que no llega"));
        QTRY_VERIFY_WITH_TIMEOUT(!s->isSending(), 20000);
        QVERIFY(!s->isSent());
        QVERIFY(f.snackText().startsWith(QStringLiteral("Error al enviar mensaje: ")));
    }

    void closedWhileSendingShowsNothing() {
        signIn(QStringLiteral("ana@mail.com"));
        f.backend().setFault(kSupportTable(), Fault::delay(400), 1);
        HelpSupportScreen* s = openScreen();
        send(s, QStringLiteral("Mensaje y me voy"));
        f.nav().pop();
        f.settle();
        QTRY_COMPARE(storedMessages().size(), 1);
        QTest::qWait(100);
        QCOMPARE(f.snackText(), QString());
    }

    void topicsOpenTheirAnchors() {
        HelpSupportScreen* s = openScreen();
        const QString site = AppConfig::current().siteBaseUrl;
        for (const auto& topic : HelpSupportScreen::docTopics()) {
            launcher.calls.clear();
            click(widgetNamed(s, "docItem", topic.title));
            QCOMPARE(launcher.calls.size(), 1);
            QCOMPARE(launcher.calls[0].first, QUrl(site + "/docs#" + topic.anchor));
            QCOMPARE(launcher.calls[0].second, engine::UrlLauncher::Mode::ExternalApplication);
        }
        QCOMPARE(HelpSupportScreen::docTopics().last().title, QString("Preguntas frecuentes"));
        launcher.calls.clear();
        click(s->findChild<QWidget*>("docsHeader"));
        QCOMPARE(launcher.calls.value(0).first, QUrl(site + "/docs"));
    }

    void socialCardsAndRetries_data() {
        QTest::addColumn<QList<int>>("answers");  // RecordingLauncher::Answer values
        QTest::addColumn<int>("calls");
        QTest::addColumn<bool>("logged");
        using A = RecordingLauncher::Answer;
        QTest::newRow("opened") << QList<int>{int(A::Opened)} << 1 << false;
        QTest::newRow("not opened: one retry") << QList<int>{int(A::NotOpened), int(A::Opened)} << 2 << false;
        QTest::newRow("not opened twice") << QList<int>{int(A::NotOpened), int(A::NotOpened)} << 2 << false;
        QTest::newRow("error: no retry") << QList<int>{int(A::Throws)} << 1 << true;
        QTest::newRow("retry fails with an error") << QList<int>{int(A::NotOpened), int(A::Throws)} << 2 << true;
    }
    void socialCardsAndRetries() {
        QFETCH(QList<int>, answers);
        QFETCH(int, calls);
        QFETCH(bool, logged);
        HelpSupportScreen* s = openScreen();
        const auto cards = HelpSupportScreen::socialCards(AppConfig::current());
        QCOMPARE(cards.size(), 6);
        QCOMPARE(cards[5].handle, QString("www.reelvane.app"));
        QCOMPARE(cards[5].url, AppConfig::current().siteBaseUrl);
        const auto telegram = cards[2];
        QCOMPARE(telegram.name, QString("Telegram"));
        for (int a : answers) launcher.answers << RecordingLauncher::Answer(a);
        testlog::clear();
        click(widgetNamed(s, "socialCard", telegram.name));
        QCOMPARE(launcher.calls.size(), calls);
        QCOMPARE(launcher.calls[0].second, engine::UrlLauncher::Mode::ExternalApplication);
        if (calls > 1) QCOMPARE(launcher.calls[1].second, engine::UrlLauncher::Mode::PlatformDefault);
        for (const auto& c : launcher.calls) QCOMPARE(c.first, QUrl(telegram.url));
        QCOMPARE(testlog::contains(QStringLiteral("Error lanzando URL https://t.me/reelvane: ")), logged);
        QCOMPARE(f.snackText(), QString());
        QVERIFY(!f.nav().topModal());
    }

    void onlyWebAddressesAreOpened() {
        HelpSupportScreen* s = openScreen();
        testlog::clear();
        for (const QString& address : {QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/passwd"),
                                       QStringLiteral("tg://resolve?domain=x"), QStringLiteral("")})
            s->_launchUrl(address);
        QCOMPARE(launcher.calls.size(), 0);
        QVERIFY(testlog::contains(QStringLiteral("Error lanzando URL javascript:alert(1): ")));
    }

    // The tabs follow a sideways drag or a touchpad's sideways scroll over
    // the page, as they follow a tap on the bar; a drag clicks nothing.
    void swipesTurnTheTabs() {
        HelpSupportScreen* s = openScreen();
        QTabWidget* tabs = s->tabs();
        QCOMPARE(tabs->currentIndex(), 0);
        // From the send button (signed out, a click would ask to sign in).
        dragAcross(s->sendButton(), -200);
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(!f.nav().topModal());
        // A scroll to the right over the docs page: the social tab, once.
        f.settle();
        QWidget* docs = tabs->currentWidget();
        QWidget* inside = docs->childAt(docs->rect().center());
        QVERIFY(inside);
        scrollSideways(inside, -60);
        scrollSideways(inside, -70);
        QCOMPARE(tabs->currentIndex(), 2);
        scrollSideways(tabs->currentWidget(), -120);
        QCOMPARE(tabs->currentIndex(), 2);
        QTest::qWait(400);
        scrollSideways(tabs->currentWidget(), 130);
        QCOMPARE(tabs->currentIndex(), 1);
        // Back to the form; a drag in the message field is the field's.
        f.settle();
        dragAcross(tabs->currentWidget(), 200);
        QCOMPARE(tabs->currentIndex(), 0);
        f.settle();
        dragAcross(s->messageField()->viewport(), -200);
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(launcher.calls.isEmpty());
    }

    void screenshots() {
        signIn(QStringLiteral("ana@mail.com"));
        QTRY_VERIFY(f.auth().activeProfile().has_value());
        HelpSupportScreen* s = openScreen();
        f.root->resize(900, 1000);
        QCoreApplication::processEvents();
        accountstest::saveShot(f.root.get(), "help_contact");
        s->tabs()->setCurrentIndex(1);
        accountstest::saveShot(f.root.get(), "help_docs");
        s->tabs()->setCurrentIndex(2);
        accountstest::saveShot(f.root.get(), "help_social");
        f.auth().logout();
        QTRY_VERIFY(!f.auth().user());
        s->tabs()->setCurrentIndex(0);
        QTRY_VERIFY(s->findChild<QWidget*>("signInCard")->isVisibleTo(s));
        accountstest::saveShot(f.root.get(), "help_contact_signed_out");
        click(s->sendButton());
        QTest::qWait(300);
        accountstest::saveShot(f.root.get(), "help_login_dialog");
    }

private:
    static QString kSupportTable() { return kSupportPath; }
};

int runHelpSupport(int argc, char** argv) {
    TestHelpSupport t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_help_support.moc"
