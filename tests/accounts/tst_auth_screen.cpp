// The sign-in and sign-up screen against the local test backend: sign-in,
// sign-up with and without e-mail confirmation, refusals, a stalled request,
// leaving exactly once, Google sign-in that the browser cannot open, and
// "Cancelar".

#include <QAction>
#include <QSignalSpy>

#include "app/screens/auth_screen.h"
#include "app/navigation/routes.h"
#include "tests/accounts/account_screen_fixture.h"
#include "ui/modal.h"
#include "ui/image_loader.h"
#include "ui/network_image.h"
#include "tests/support/test_main.h"

using accountstest::click;
using accountstest::fieldNamed;
using accountstest::type;
using testbackend::Fault;

// Each test slot uses the one fixture `f`: the backend starts once in initTestCase, and init and
// cleanup give every test a fresh setUp and tearDown around it.
class TestAuthScreen : public QObject {
    Q_OBJECT
    accountstest::Fixture f;

    // routes::auth() with no argument opens the screen the sign-in tests use; tests that need
    // sign-up call routes::auth(false) instead.
    AuthScreen* openAuth() { return f.open<AuthScreen>(routes::auth()); }
    // Fills the visible fields of the screen's mode and presses the main button.
    void fill(AuthScreen* s, const QString& email, const QString& password, const QString& name = {},
              const QString& confirmation = {}) {
        // Fields are found by their visible label, so renaming a label in the screen breaks these
        // lookups.
        type(fieldNamed(s, QStringLiteral("Email")), email);
        type(fieldNamed(s, QStringLiteral("Contraseña")), password);
        // In sign-in mode the name and confirmation arguments are ignored; in sign-up mode an
        // omitted name or confirmation is typed as an empty string.
        if (!s->isLogin()) {
            type(fieldNamed(s, QStringLiteral("Nombre")), name);
            type(fieldNamed(s, QStringLiteral("Confirmar Contraseña")), confirmation);
        }
    }
    // Only the button whose object name is "submit" is pressed; fill never submits by itself.
    void submit(AuthScreen* s) { click(accountstest::child<QPushButton>(s, QStringLiteral("submit"))); }
    // Counts each time the chooser becomes the top page.
    int choosersShown(const QSignalSpy& spy) {
        // Walks every recorded topChanged emission, so a chooser pushed, replaced and shown again
        // counts twice.
        int n = 0;
        for (const auto& args : spy) {
            auto* route = args.at(0).value<ui::Route*>();
            // A null route or a route without a page is skipped rather than counted.
            if (route && route->page() && route->page()->objectName() == QLatin1String("ProfileSelectionScreen")) ++n;
        }
        return n;
    }

private slots:
    // QVERIFY in initTestCase stops the whole test case if the backend cannot start.
    void initTestCase() { QVERIFY(f.startOnce()); }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }
    // At the end testlog::leak() must return an empty string; it is the check that goes with the
    // testlog::secret calls in the tests.
    void cleanupTestCase() { QCOMPARE(testlog::leak(), QString()); }

    void validatorsStopTheRequest_data() {
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QStringList>("messages");
        // An empty sign-in form must show both the e-mail and the password message at once, not
        // just the first one.
        QTest::newRow("empty sign-in") << true << "" << "" << ""
                                       << QStringList{"Ingresa tu correo electrónico",
                                                      "La contraseña debe tener al menos 6 caracteres"};
        // A domain ending of six letters is expected to be rejected as invalid, even though the
        // address has an "@" and a dot.
        QTest::newRow("six-letter domain ending") << true << "x@y.museum" << "secreto1" << ""
                                                  << QStringList{"Ingresa un correo electrónico válido"};
        // The test passes QString() as the name, so this sign-up row also expects the name message
        // next to the mismatch between "secreto1" and "secreto2".
        QTest::newRow("sign-up mismatch") << false << "ana@mail.com" << "secreto1" << "secreto2"
                                          << QStringList{"Ingresa tu nombre completo", "Las contraseñas no coinciden"};
    }
    void validatorsStopTheRequest() {
        QFETCH(bool, login);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QStringList, messages);
        AuthScreen* s = f.open<AuthScreen>(routes::auth(login));
        fill(s, email, password, QString(), confirmation);
        // The log is cleared after typing and before pressing, so any request found at 82 could
        // only come from the press.
        f.backend().clearRequestLog();
        submit(s);
        // One event pass lets the validation messages become visible before the texts are
        // collected.
        QCoreApplication::processEvents();
        const QStringList shown = accountstest::visibleTexts(s);
        for (const QString& m : messages) QVERIFY2(shown.contains(m), qPrintable(m));
        // The wildcard covers every auth endpoint, so a row passes only if no auth request at all
        // reached the backend.
        QVERIFY(f.backend().requestsTo(QStringLiteral("/catalogue/auth/v1/*")).isEmpty());
        QVERIFY(!s->isLoading());
    }

    void signInLeavesOnceForTheChooser() {
        const auto account = f.server.user(QStringLiteral("ana@mail.com"));
        AuthScreen* s = openAuth();
        // The spy is created before submitting so it sees every change of the top page that the
        // sign-in causes.
        QSignalSpy tops(&f.nav(), &ui::Navigator::topChanged);
        // The password is sent trimmed; the form checks it as typed.
        fill(s, QStringLiteral("  ana@mail.com "), QStringLiteral("  ") + accountstest::kPassword + QStringLiteral(" "));
        submit(s);
        QVERIFY(testasync::until([&] { return f.topName() == QLatin1String("ProfileSelectionScreen"); }));
        // Both the sign-in's own step and the session's state lead here: once.
        QTest::qWait(300);
        // settle lets pending navigation finish, so a second, late push of the chooser would still
        // be counted below.
        f.settle();
        QCOMPARE(choosersShown(tops), 1);
        QCOMPARE(f.pagesNamed(QStringLiteral("ProfileSelectionScreen")), 1);
        QCOMPARE(f.pagesNamed(QStringLiteral("AuthScreen")), 0);
        // The account has no profile rows, yet one profile is expected to appear once it is loaded
        // after sign-in.
        QVERIFY(testasync::until([&] { return f.auth().profiles().size() == 1; }));
    }

    void wrongPasswordShowsTheErrorBox() {
        f.server.user(QStringLiteral("ana@mail.com"));
        AuthScreen* s = openAuth();
        const QString wrong = QStringLiteral("Incorrecta-987");
        // Registered with testlog, so the leak check in cleanupTestCase fails if this password
        // shows up in any log line.
        testlog::secret(wrong);
        fill(s, QStringLiteral("ana@mail.com"), wrong);
        submit(s);
        // The error is checked only after loading ends, because the message is set when the
        // refused request returns.
        QVERIFY(testasync::until([&] { return !s->isLoading(); }));
        QCOMPARE(s->errorMessage(), QStringLiteral("Correo o contraseña incorrectos."));
        QVERIFY(accountstest::child<QWidget>(s, QStringLiteral("errorBox"))->isVisibleTo(s));
        // A refused sign-in must not navigate: the auth screen is still on top.
        QCOMPARE(f.topPage(), s);
        // The mode link clears the error and keeps the texts.
        click(accountstest::child<QPushButton>(s, QStringLiteral("modeLink")));
        QVERIFY(!s->isLogin());
        QCOMPARE(s->errorMessage(), QString());
        QCOMPARE(fieldNamed(s, QStringLiteral("Contraseña"))->text(), wrong);
    }

    void signUpWithoutConfirmation() {
        AuthScreen* s = f.open<AuthScreen>(routes::auth(false));
        // The page is named by what it shows; its two eyes say which field they show.
        QCOMPARE(s->accessibleName(), QStringLiteral("Crear Cuenta"));
        QStringList eyes;
        for (QAction* a : s->findChildren<QAction*>(QStringLiteral("visibilityToggle"))) eyes << a->text();
        // Order matters: the password field's toggle comes first, then the confirmation field's,
        // whose text names that field.
        QCOMPARE(eyes, (QStringList{"Mostrar contraseña", "Mostrar contraseña (Confirmar Contraseña)"}));
        fill(s, QStringLiteral("nuevo@mail.com"), accountstest::kPassword, QStringLiteral(" Nuevo "),
             accountstest::kPassword);
        // The spy starts after filling, so only navigation caused by the sign-up press is counted.
        QSignalSpy tops(&f.nav(), &ui::Navigator::topChanged);
        submit(s);
        QVERIFY(testasync::until([&] { return f.topName() == QLatin1String("ProfileSelectionScreen"); }));
        // The success snack can appear after the chooser is already on top, hence the separate
        // wait with a 3000 ms limit.
        QVERIFY(testasync::until([&] { return !f.snackText().isEmpty(); }, 3000));
        QCOMPARE(f.snackText(), QStringLiteral("¡Cuenta creada con éxito! Elige tu perfil."));
        QTest::qWait(300);
        QCOMPARE(choosersShown(tops), 1);
        QVERIFY(testasync::until([&] { return f.auth().profiles().size() == 1; }));
        // The name was typed as " Nuevo " and must be stored trimmed.
        QCOMPARE(f.auth().profiles().first().value("nombre").toString(), QStringLiteral("Nuevo"));
    }

    void signUpWithConfirmationShowsTheDialog() {
        // With confirmation required the sign-up gives no session, so instead of navigating the
        // screen is expected to show a dialog.
        f.backend().setEmailConfirmationRequired(true);
        AuthScreen* s = f.open<AuthScreen>(routes::auth(false));
        fill(s, QStringLiteral("espera@mail.com"), accountstest::kPassword, QStringLiteral("Espera"),
             accountstest::kPassword);
        submit(s);
        ui::Dialog* dialog = nullptr;
        // The assignment inside the lambda keeps the found dialog for the checks that follow.
        QVERIFY(testasync::until([&] { return (dialog = f.root->findChild<ui::Dialog*>()) != nullptr; }));
        // The dialog cannot be dismissed, so the "Entendido" button is the only way to close it.
        QVERIFY(!dialog->isDismissable());
        QVERIFY(accountstest::visibleTexts(dialog).contains(QStringLiteral("Confirmación Enviada ✉️")));
        QPushButton* ok = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Entendido")) ok = b;
        QVERIFY(ok);
        click(ok);
        // After the dialog closes, the screen has switched to sign-in mode with the typed e-mail
        // and password still filled in, ready to sign in once the address is confirmed.
        QVERIFY(s->isLogin());
        QCOMPARE(fieldNamed(s, QStringLiteral("Email"))->text(), QStringLiteral("espera@mail.com"));
        QCOMPARE(fieldNamed(s, QStringLiteral("Contraseña"))->text(), accountstest::kPassword);
        QCOMPARE(f.topPage(), s);
    }

    void takenAddressIsTranslated() {
        // The address already exists on the backend, so the sign-up is refused and the refusal
        // must reach the user as a translated message.
        f.server.user(QStringLiteral("ana@mail.com"));
        AuthScreen* s = f.open<AuthScreen>(routes::auth(false));
        fill(s, QStringLiteral("ana@mail.com"), accountstest::kPassword, QStringLiteral("Ana"), accountstest::kPassword);
        submit(s);
        QVERIFY(testasync::until([&] { return !s->errorMessage().isEmpty(); }));
        QCOMPARE(s->errorMessage(), QStringLiteral("Este correo ya está registrado. Inicia sesión."));
        QCOMPARE(f.topPage(), s);
    }

    void stalledSignInEndsInTheErrorBox() {
        // The fixture is rebuilt because the request timeout is set between tearDown and setUp, so
        // the next setUp builds the client with the 800 ms value.
        f.tearDown();
        f.requestTimeout = std::chrono::milliseconds(800);
        f.setUp();
        f.server.user(QStringLiteral("ana@mail.com"));
        // The token endpoint never answers, so only the client's own timeout can end this sign-in.
        f.backend().setFault(QStringLiteral("/catalogue/auth/v1/token"), Fault::neverAnswer());
        AuthScreen* s = openAuth();
        fill(s, QStringLiteral("ana@mail.com"), accountstest::kPassword);
        submit(s);
        QVERIFY(s->isLoading());
        // While a request is pending, "Cancelar" is disabled; it must be enabled again at 185 once
        // the timeout ends the request.
        QVERIFY(!accountstest::child<QPushButton>(s, QStringLiteral("cancel"))->isEnabled());
        // 5000 ms leaves room over the 800 ms timeout for the error to be handled.
        QVERIFY(testasync::until([&] { return !s->isLoading(); }, 5000));
        QCOMPARE(s->errorMessage(), QStringLiteral("Error de conexión. Verifica tu internet e intenta de nuevo."));
        QVERIFY(accountstest::child<QPushButton>(s, QStringLiteral("cancel"))->isEnabled());
    }

    void openedWithASessionLeavesAtOnce() {
        f.tearDown();
        // The store already holds a session for this address, and the QVERIFY confirms the client
        // loaded it before the screen opens.
        f.setUp(f.signedInStore(QStringLiteral("ya@mail.com")));
        QVERIFY(f.client->auth().currentSession().has_value());
        openAuth();
        // Opening the screen with a live session must lead to the chooser without any input, and
        // settle then makes sure no auth page is left underneath.
        QVERIFY(testasync::until([&] { return f.topName() == QLatin1String("ProfileSelectionScreen"); }, 3000));
        f.settle();
        QCOMPARE(f.pagesNamed(QStringLiteral("AuthScreen")), 0);
    }

    void googleThatCannotOpenTheBrowser() {
        // No address opener: the browser cannot be opened.
        AuthScreen* s = openAuth();
        click(accountstest::child<QPushButton>(s, QStringLiteral("google")));
        // The Google flag must drop back even though no browser opened; the plain loading flag and
        // the submit button must not be left blocked.
        QVERIFY(testasync::until([&] { return !s->isGoogleLoading(); }));
        QCOMPARE(s->errorMessage(), QStringLiteral("No se pudo conectar con Google. Intenta de nuevo."));
        QVERIFY(!s->isLoading());
        QVERIFY(accountstest::child<QPushButton>(s, QStringLiteral("submit"))->isEnabled());
    }

    void cancelLeavesOneShell() {
        // A page opened first makes the stack two deep; after "Cancelar" it must be exactly one
        // page, the home screen, not the earlier page plus a new home.
        f.open<QWidget>(routes::liveTvPage());
        openAuth();
        click(accountstest::child<QPushButton>(qobject_cast<AuthScreen*>(f.topPage()), QStringLiteral("cancel")));
        f.settle();
        QCOMPARE(f.nav().depth(), 1);
        QCOMPARE(f.topName(), QStringLiteral("HomeScreen"));
    }

    void screenshot() {
        // The bundle's pictures, as the program finds them: the Google logo is one.
        ui::ImageLoader::shared()->setAssetRoot(buildpaths::bundleDir() + QStringLiteral("/data"));
        AuthScreen* s = f.open<AuthScreen>(routes::auth(false));
        auto* logo = accountstest::child<ui::NetworkImage>(s, QStringLiteral("googleLogo"));
        QVERIFY(logo);
        // The screenshot is taken only after the Google logo has finished loading from the
        // bundle's asset root set at 219.
        QVERIFY(testasync::until([&] { return logo->state() == ui::NetworkImage::State::Loaded; }, 3000));
        f.server.user(QStringLiteral("ana@mail.com"));
        fill(s, QStringLiteral("ana@mail.com"), accountstest::kPassword, QStringLiteral("Ana"), accountstest::kPassword);
        submit(s);
        QVERIFY(testasync::until([&] { return !s->errorMessage().isEmpty(); }));
        // A fixed pause before capturing the root with the refusal message shown.
        QTest::qWait(450);
        accountstest::saveShot(f.root.get(), QStringLiteral("auth_screen"));
    }
};

// Defines the test program's entry point for this test class.
REELVANE_TEST_MAIN(accounts_auth_screen, TestAuthScreen)
#include "tst_auth_screen.moc"
