// The account screens' pure rules: the sign-in form's validators and the
// wording of failures, the password strength and the change button, the
// avatar rules of the profile editor, and the library's history cards.

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "app/utils/auth_rules.h"
#include "app/utils/avatar_url.h"
#include "app/utils/history_resume.h"
#include "app/utils/library_items.h"
#include "app/utils/password_rules.h"
#include "app/utils/profile_avatar.h"
#include "backend/error.h"
#include "backend/ordered_json.h"
#include "backend/session.h"
#include "tests/support/test_main.h"

class TestAccountRules : public QObject {
    Q_OBJECT
private slots:
    void emailPattern_data();
    void emailPattern();
    void fieldValidators();
    void translateAuthError_data();
    void translateAuthError();
    void failureMessageOfAnAuthError();
    void passwordStrength_data();
    void passwordStrength();
    void changeButton_data();
    void changeButton();
    void googleAccount_data();
    void googleAccount();
    void avatarColor_data();
    void avatarColor();
    void initialSelection_data();
    void initialSelection();
    void editorAvatarUrl_data();
    void editorAvatarUrl();
    void uploadTarget_data();
    void uploadTarget();
    void historyCards();
    void orderedJsonKeepsTheOrder();
};

void TestAccountRules::emailPattern_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("Ingresa un correo electrónico válido");
    QTest::newRow("dot and hyphen before the @") << "a.b-c@mail.com" << "";
    QTest::newRow("two-letter last part") << "x@y.co" << "";
    QTest::newRow("four-letter last part") << "x@y.info" << "";
    QTest::newRow("six-letter last part") << "x@y.museum" << invalid;
    QTest::newRow("spaces around are trimmed") << "  a@b.com  " << "";
    QTest::newRow("sub-domains") << "ana@mail.example.com" << "";
    QTest::newRow("no @") << "ana.example.com" << invalid;
    QTest::newRow("no dot after the @") << "ana@example" << invalid;
    QTest::newRow("space inside") << "an a@b.com" << invalid;
    QTest::newRow("non-ASCII letter") << "añá@b.com" << invalid;
    QTest::newRow("blank") << "   " << "Ingresa tu correo electrónico";
}

void TestAccountRules::emailPattern() {
    QFETCH(QString, email);
    QFETCH(QString, message);
    QCOMPARE(authrules::validateEmail(email), message);
}

void TestAccountRules::fieldValidators() {
    using namespace authrules;
    QCOMPARE(validateName(QStringLiteral("  ")), QStringLiteral("Ingresa tu nombre completo"));
    QCOMPARE(validateName(QStringLiteral(" Ana ")), QString());
    // Spaces count for the length: "  12345 " has eight characters.
    QCOMPARE(validatePassword(QStringLiteral("  12345 ")), QString());
    QCOMPARE(validatePassword(QStringLiteral("12345")), QStringLiteral("La contraseña debe tener al menos 6 caracteres"));
    QCOMPARE(validateConfirmation(QString(), QStringLiteral("secreto")), QStringLiteral("Confirma tu contraseña"));
    QCOMPARE(validateConfirmation(QStringLiteral("secreto "), QStringLiteral("secreto")),
             QStringLiteral("Las contraseñas no coinciden"));
    QCOMPARE(validateConfirmation(QStringLiteral("secreto"), QStringLiteral("secreto")), QString());
}

void TestAccountRules::translateAuthError_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    const QString registered = QStringLiteral("Este correo ya está registrado. Inicia sesión.");
    const QString credentials = QStringLiteral("Correo o contraseña incorrectos.");
    const QString network = QStringLiteral("Error de conexión. Verifica tu internet e intenta de nuevo.");
    QTest::newRow("email_exists") << "email_exists" << registered;
    QTest::newRow("already registered") << "User already registered" << registered;
    QTest::newRow("already exists") << "A user with this email address already exists" << registered;
    QTest::newRow("foreign key") << "insert violates foreign key constraint" << registered;
    QTest::newRow("fkey name") << "CUENTA_PERFILES_USER_ID_FKEY" << registered;
    QTest::newRow("invalid login") << "Invalid login credentials" << credentials;
    QTest::newRow("credentials before network") << "invalid credentials after a network retry" << credentials;
    QTest::newRow("rate limit with seconds")
        << "For security purposes, you can only request this after 23 seconds."
        << "Has realizado demasiadas solicitudes. Espera 23 segundos antes de intentar.";
    QTest::newRow("rate limit without a number")
        << "Email rate limit exceeded" << "Has intentado demasiadas veces. Espera unos minutos e intenta de nuevo.";
    QTest::newRow("network") << "Network error: Connection refused" << network;
    QTest::newRow("fetch") << "Failed to fetch" << network;
    QTest::newRow("invalid email") << "Unable to validate email address: invalid email" << "El correo electrónico no es válido.";
    QTest::newRow("password") << "Password should be at least 6 characters."
                              << "La contraseña debe tener al menos 6 caracteres.";
    QTest::newRow("anything else, prefixes removed") << "Exception: foo Exception: bar" << "foo bar";
    QTest::newRow("the store's own text")
        << "Este correo ya está registrado o requiere confirmación."
        << "Este correo ya está registrado o requiere confirmación.";
}

void TestAccountRules::translateAuthError() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(authrules::translateAuthError(message), shown);
}

void TestAccountRules::failureMessageOfAnAuthError() {
    // The auth failure's own message, not its text form with code and status.
    const backend::AuthError auth(backend::Error::Kind::Http, QStringLiteral("Invalid login credentials"), 400,
                                  QStringLiteral("invalid_credentials"));
    QCOMPARE(authrules::failureMessage(auth), QStringLiteral("Invalid login credentials"));
    const backend::RestError rest(backend::Error::Kind::Http, QStringLiteral("denied"), 403, QStringLiteral("42501"));
    QCOMPARE(authrules::failureMessage(rest), QString::fromUtf8(rest.what()));
}

void TestAccountRules::passwordStrength_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("fill");
    QTest::addColumn<QRgb>("color");
    QTest::newRow("empty: no meter") << "" << "" << 0.0 << QRgb(0);
    QTest::newRow("5 characters") << "abcde" << "Muy corta" << 0.2 << QRgb(0xFFFF5252);
    QTest::newRow("7 lower-case") << "abcdefg" << "Débil" << 0.4 << QRgb(0xFFFFAB40);
    QTest::newRow("8 lower-case") << "abcdefgh" << "Moderada" << 0.65 << QRgb(0xFFFFFF00);
    QTest::newRow("8 with upper and digit") << "abcdefG1" << "Fuerte" << 1.0 << QRgb(0xFF69F0AE);
    QTest::newRow("long, no upper-case") << "abcdefghijkl12345" << "Moderada" << 0.65 << QRgb(0xFFFFFF00);
    QTest::newRow("spaces count") << "  abc " << "Débil" << 0.4 << QRgb(0xFFFFAB40);
}

void TestAccountRules::passwordStrength() {
    QFETCH(QString, password);
    QFETCH(QString, label);
    QFETCH(double, fill);
    QFETCH(QRgb, color);
    const auto s = passwordrules::getPasswordStrength(password);
    QCOMPARE(s.has_value(), !label.isEmpty());
    if (!s) return;
    QCOMPARE(s->label, label);
    QCOMPARE(s->fill, fill);
    QCOMPARE(s->color.rgba(), color);
}

void TestAccountRules::changeButton_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("google");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("all set") << false << "secreto1" << "secreto1" << false << true << true;
    QTest::newRow("padded to six with spaces") << false << "  abc " << "  abc " << false << true << false;
    QTest::newRow("trimmed texts compared") << false << " secreto1" << "secreto1 " << false << true << true;
    QTest::newRow("mismatch") << false << "secreto1" << "secreto2" << false << true << false;
    QTest::newRow("no current password") << false << "secreto1" << "secreto1" << false << false << false;
    QTest::newRow("google needs none") << false << "secreto1" << "secreto1" << true << false << true;
    QTest::newRow("request running") << true << "secreto1" << "secreto1" << false << true << false;
}

void TestAccountRules::changeButton() {
    QFETCH(bool, running);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(bool, google);
    QFETCH(bool, current);
    QFETCH(bool, enabled);
    QCOMPARE(passwordrules::canSubmitPasswordChange(running, newPassword, confirmation, google, current), enabled);
}

void TestAccountRules::googleAccount_data() {
    QTest::addColumn<QJsonObject>("user");
    QTest::addColumn<bool>("google");
    QTest::newRow("app metadata") << QJsonObject{{"id", "u1"}, {"app_metadata", QJsonObject{{"provider", "google"}}}} << true;
    QTest::newRow("an identity")
        << QJsonObject{{"id", "u1"},
                       {"app_metadata", QJsonObject{{"provider", "email"}}},
                       {"identities", QJsonArray{QJsonObject{{"provider", "email"}}, QJsonObject{{"provider", "google"}}}}}
        << true;
    QTest::newRow("e-mail only") << QJsonObject{{"id", "u1"}, {"app_metadata", QJsonObject{{"provider", "email"}}}} << false;
}

void TestAccountRules::googleAccount() {
    QFETCH(QJsonObject, user);
    QFETCH(bool, google);
    QCOMPARE(passwordrules::isGoogleAccount(backend::User::fromJson(user)), google);
    QVERIFY(!passwordrules::isGoogleAccount(std::nullopt));
}

void TestAccountRules::avatarColor_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QRgb>("color");
    QTest::newRow("red") << "/avatars/red.png" << QRgb(0xFFFF2A2A);
    QTest::newRow("purple") << "/avatars/purple.png" << QRgb(0xFFE040FB);
    QTest::newRow("blue") << "/avatars/blue.png" << QRgb(0xFF448AFF);
    QTest::newRow("green") << "/avatars/green.png" << QRgb(0xFF69F0AE);
    QTest::newRow("orange") << "/avatars/orange.png" << QRgb(0xFFFFAB40);
    QTest::newRow("custom") << "__custom__" << QRgb(0xFFFFC107);
    QTest::newRow("anything else") << "x" << QRgb(0xFFFF2A2A);
    QTest::newRow("red wins over blue") << "blue-red.png" << QRgb(0xFFFF2A2A);
    QTest::newRow("purple before blue") << "blue_purple" << QRgb(0xFFE040FB);
}

void TestAccountRules::avatarColor() {
    QFETCH(QString, value);
    QFETCH(QRgb, color);
    QCOMPARE(profileavatar::getAvatarColor(value).rgba(), color);
}

void TestAccountRules::initialSelection_data() {
    QTest::addColumn<bool>("createMode");
    QTest::addColumn<QJsonValue>("avatar");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("storedWithoutPick");
    QTest::newRow("create") << true << QJsonValue() << "/avatars/red.png" << "/avatars/red.png";
    QTest::newRow("a preset") << false << QJsonValue("/avatars/blue.png") << "/avatars/blue.png" << "/avatars/blue.png";
    QTest::newRow("a full address") << false << QJsonValue("https://x/y.png") << "__custom__" << "https://x/y.png";
    QTest::newRow("empty") << false << QJsonValue("") << "__custom__" << "";
    QTest::newRow("null") << false << QJsonValue(QJsonValue::Null) << "/avatars/red.png" << "/avatars/red.png";
    QTest::newRow("absent") << false << QJsonValue(QJsonValue::Undefined) << "/avatars/red.png" << "/avatars/red.png";
}

void TestAccountRules::initialSelection() {
    QFETCH(bool, createMode);
    QFETCH(QJsonValue, avatar);
    QFETCH(QString, selected);
    QFETCH(QString, storedWithoutPick);
    std::optional<QJsonObject> profile;
    if (!createMode) {
        QJsonObject p{{"id", 7}, {"nombre", "Ana"}};
        if (!avatar.isUndefined()) p.insert("avatar_url", avatar);
        profile = p;
    }
    QCOMPARE(profileavatar::initialSelection(profile), selected);
    QCOMPARE(profileavatar::storedCustomAvatar(profile), storedWithoutPick);
}

void TestAccountRules::editorAvatarUrl_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("address");
    const QString web = QStringLiteral("http://127.0.0.1:54321/web");
    QTest::newRow("a preset") << web << "/avatars/blue.png" << "http://127.0.0.1:54321/web/avatars/blue.png";
    QTest::newRow("empty gives the bare base") << web << "" << web;
    QTest::newRow("a full address") << web << "https://img.example/a.png" << "https://img.example/a.png";
    QTest::newRow("userinfo trick, no path base")
        << "https://api.maker.example" << "@evil.example/x.png" << "https://api.maker.example";
    QTest::newRow("host suffix trick") << "https://api.maker.example" << ".evil.example/x.png"
                                       << "https://api.maker.example";
    QTest::newRow("leaves the base's path") << web << "x/../../other" << web;
    QTest::newRow("dot segments out of the base") << web << "/../other/x.png" << web;
    QTest::newRow("not a web address") << web << "httpfoo:bar" << web;
    QTest::newRow("javascript") << web << "javascript:alert(1)" << web;
}

void TestAccountRules::editorAvatarUrl() {
    QFETCH(QString, base);
    QFETCH(QString, value);
    QFETCH(QString, address);
    QCOMPARE(getEditorAvatarUrl(value, base), address);
}

void TestAccountRules::uploadTarget_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("contentType");
    QTest::newRow("jpg") << "Foto.JPG" << "u1/1700000000123.jpg" << "image/jpg";
    QTest::newRow("png") << "avatar.png" << "u1/1700000000123.png" << "image/png";
    QTest::newRow("dots in the name") << "my.best.photo.webp" << "u1/1700000000123.webp" << "image/webp";
    QTest::newRow("a dotted folder is not the suffix") << "pics.d/photo" << "" << "";
    QTest::newRow("no suffix") << "photo" << "" << "";
}

void TestAccountRules::uploadTarget() {
    QFETCH(QString, fileName);
    QFETCH(QString, path);
    QFETCH(QString, contentType);
    const auto target = profileavatar::uploadTarget(QStringLiteral("u1"), 1700000000123, fileName);
    QCOMPARE(target.has_value(), !path.isEmpty());
    if (!target) return;
    QCOMPARE(target->path, path);
    QCOMPARE(target->contentType, contentType);
}

void TestAccountRules::historyCards() {
    WatchHistoryItem episode;
    episode.movieId = QStringLiteral("57_ep_3");
    episode.title = QStringLiteral("Dark");
    episode.imageUrl = QStringLiteral("https://img.example/dark.jpg");
    episode.type = QStringLiteral("series");
    episode.lastPosition = 30;
    episode.totalDuration = 120;
    WatchHistoryItem tutorial;
    tutorial.movieId = QStringLiteral("tutorial_0");
    tutorial.type = QStringLiteral("tutorial");
    WatchHistoryItem unknownLength;
    unknownLength.movieId = QStringLiteral("9");
    unknownLength.type = QStringLiteral("movie");
    unknownLength.lastPosition = 50;

    const auto shown = library::historyEntries({episode, tutorial, unknownLength});
    QCOMPARE(shown.size(), 2);
    const MoviePtr movie = titleFromEntry(shown[0]);
    QCOMPARE(movie->id(), std::optional<QString>(QStringLiteral("57")));
    QCOMPARE(movie->titulo(), std::optional<QString>(QStringLiteral("Dark")));
    QCOMPARE(movie->imagenUrl(), std::optional<QString>(QStringLiteral("https://img.example/dark.jpg")));
    QCOMPARE(movie->type(), std::optional<QString>(QStringLiteral("series")));
    QCOMPARE(movie->vistas(), 0);
    QCOMPARE(library::historyProgress(shown[0]), 0.25);
    QCOMPARE(titleFromEntry(shown[1])->id(), std::optional<QString>(QStringLiteral("9")));
    QCOMPARE(library::historyProgress(shown[1]), 0.0);
}

void TestAccountRules::orderedJsonKeepsTheOrder() {
    QCOMPARE(backend::orderedJson({{QStringLiteral("newPassword"), QStringLiteral("n\"1")},
                                   {QStringLiteral("currentPassword"), QJsonValue()},
                                   {QStringLiteral("a"), 12}}),
             QByteArray("{\"newPassword\":\"n\\\"1\",\"currentPassword\":null,\"a\":12}"));
}

REELVANE_TEST_GUILESS_MAIN(accounts_rules, TestAccountRules)
#include "tst_account_rules.moc"
