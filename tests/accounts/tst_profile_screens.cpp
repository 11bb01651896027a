// The profile chooser and the profile editor with its account card and
// library, in a real root against the local test backend: tiles in both
// modes, choosing, sign-out, creating, renaming, uploading an avatar, the
// backend's limit of four profiles, deleting, the favourites following the
// active profile, the locked card and the library.

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>

#include "app/providers/favorites_provider.h"
#include "app/screens/auth_screen.h"
#include "app/screens/profile_edit_screen.h"
#include "app/screens/profile_selection_screen.h"
#include "app/navigation/routes.h"
#include "app/services/password_change.h"
#include "app/services/preference_keys.h"
#include "tests/accounts/account_screen_fixture.h"
#include "ui/pressable.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "tests/support/test_main.h"

using accountstest::click;
using accountstest::type;
using testbackend::Fault;

namespace {

// Name of the schema passed to every insertRow, rows, sql and storedObject call of the test
// backend.
const QString kCatalogue = QStringLiteral("catalogue");
// REST path of the profiles table, used both to read the request log and to target faults.
const QString kProfilesPath = QStringLiteral("/catalogue/rest/v1/cuenta_perfiles");

// A picker that hands back a prepared picture, as the platform's would after
// the user chose a file.
class FakePicker : public engine::FilePicker {
public:
    // Returned unchanged on every call until a test replaces it; cleanup resets it to an empty
    // result.
    engine::ImagePickResult next;
    int calls = 0;
    // Records the size and quality it was asked for, so tests can check what the editor requests
    // from the platform picker.
    engine::ImagePickResult pickImage(QWidget*, QSize maxSize, int quality) override {
        ++calls;
        lastMax = maxSize;
        lastQuality = quality;
        return next;
    }
    // lastMax and lastQuality are not reset in cleanup, so they only mean something right after a
    // call in the same test.
    QSize lastMax;
    int lastQuality = 0;
};

// Builds a 40×40 solid-colour PNG in memory and wraps it as a picked file; the second member of
// the result, the error, is left empty.
engine::ImagePickResult pngPick(const QString& fileName) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(QColor(0x44, 0x8A, 0xFF));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    engine::PickedImage picked;
    // The path is only a label for the pick; the bytes in data are what gets uploaded and compared
    // at 614.
    picked.path = QStringLiteral("/home/ana/pics.d/") + fileName;
    picked.fileName = fileName;
    picked.data = bytes;
    picked.format = "png";
    picked.size = image.size();
    return {picked, {}};
}

}  // namespace

class TestProfileScreens : public QObject {
    Q_OBJECT
    accountstest::Fixture f;
    // The fake picker is handed to the root in signedInWith, so only tests that call signedInWith
    // use it.
    FakePicker picker;
    // Filled by signedInStore in signedInWith; used for the user_id of inserted rows and to check
    // upload paths.
    QString userId;

    // Signs in an account with `names` as its profiles, oldest first.
    void signedInWith(const QStringList& names, const QString& email = QStringLiteral("ana@mail.com")) {
        // The fixture from init is torn down first because a signed-in store can only be given to
        // setUp.
        f.tearDown();
        auto store = f.signedInStore(email, &userId);
        // Each profile gets created_at one minute later than the one before (10:00, 10:01, 10:02
        // …), so ordering by created_at gives back the order of `names`.
        int minute = 0;
        for (const QString& name : names) {
            f.backend().insertRow(kCatalogue, QStringLiteral("cuenta_perfiles"),
                                  {{"user_id", userId},
                                   {"nombre", name},
                                   {"avatar_url", "/avatars/blue.png"},
                                   {"created_at", QStringLiteral("2025-01-01T10:%1:00+00:00").arg(minute++, 2, 10, QLatin1Char('0'))}});
        }
        f.setUp(store);
        f.root->setFilePicker(&picker);
        // With no names the wait still expects one profile; the three-profile case waits for
        // three.
        QVERIFY(testasync::until([&] { return f.auth().profiles().size() == qMax(1, int(names.size())); }));
    }
    QJsonArray profileRows() {
        // Sorted oldest first, so index 0 is the first profile inserted and index 1 the second.
        return f.backend().rows(kCatalogue, QStringLiteral("cuenta_perfiles"),
                                QStringLiteral("select=*&order=created_at.asc"));
    }
    ProfileEditScreen* openEditor(std::optional<QJsonObject> profile) {
        return f.open<ProfileEditScreen>(routes::profileEdit(profile));
    }
    QPushButton* button(QWidget* in, const QString& name) { return accountstest::child<QPushButton>(in, name); }
    QLineEdit* nameField(QWidget* in) { return accountstest::child<QLineEdit>(in, QStringLiteral("name")); }
    // The open dialog (one that is closing does not count).
    ui::Dialog* dialog() {
        // A dialog still closing after a press is skipped, so a dialog opened right after it is
        // the one found.
        for (ui::Dialog* d : f.root->findChildren<ui::Dialog*>())
            if (!d->isClosing()) return d;
        return nullptr;
    }
    void pressDialog(const QString& text) {
        // Presses the first button whose text matches exactly, then returns; QFAIL ends the test
        // if none matches.
        for (QPushButton* b : dialog()->findChildren<QPushButton*>())
            if (b->text() == text) return click(b);
        QFAIL(qPrintable("no dialog button " + text));
    }

private slots:
    void initTestCase() {
        // Installed before the fixture starts, so pressable tiles report the accessible roles and
        // names checked at 573.
        ui::installPressableAccessibility();
        QVERIFY(f.startOnce());
    }
    void init() { f.setUp(); }
    void cleanup() {
        f.tearDown();
        picker.next = {};
        picker.calls = 0;
    }
    void cleanupTestCase() { QCOMPARE(testlog::leak(), QString()); }

    void tileCounts_data() {
        QTest::addColumn<int>("profiles");
        QTest::addColumn<QStringList>("tiles");
        // With no profiles the test does not sign in, and only the add tile shows.
        QTest::newRow("none yet (signed out or loading)") << 0 << QStringList{"addTile"};
        QTest::newRow("three") << 3 << QStringList{"profileTile", "profileTile", "profileTile", "addTile"};
        // With four profiles the add tile is gone, matching the backend's limit of four.
        QTest::newRow("four") << 4 << QStringList{"profileTile", "profileTile", "profileTile", "profileTile"};
    }
    void tileCounts() {
        QFETCH(int, profiles);
        QFETCH(QStringList, tiles);
        QStringList names;
        for (int i = 0; i < profiles; ++i) names << QStringLiteral("P%1").arg(i);
        // Profile names are P0, P1, …, so P0 is the oldest and is expected to carry the main
        // badge.
        if (profiles > 0) signedInWith(names);
        auto* chooser = f.open<ProfileSelectionScreen>(routes::profileSelection());
        // Both the choosing and the managing mode must show the same tiles in the same order.
        for (bool managing : {false, true}) {
            chooser->setManaging(managing);
            QStringList shown;
            QStringList badges;
            for (QWidget* t : chooser->tiles()) {
                shown << t->objectName();
                // Tiles without a mainBadge label record an empty string; the add tile always
                // does.
                badges << (t->findChild<QLabel*>(QStringLiteral("mainBadge")) ? t->accessibleName() : QString());
            }
            QCOMPARE(shown, tiles);
            // Exactly one tile has the badge: with three profiles the four tiles give three empty
            // entries and one "P0".
            if (profiles > 0) QCOMPARE(badges.count(QString()), tiles.size() - 1);
            if (profiles > 0) QCOMPARE(badges.first(), QStringLiteral("P0"));
        }
        QVERIFY(button(chooser, QStringLiteral("logout"))->isVisibleTo(chooser));
    }

    void choosingStoresReloadsAndLeavesOneShell() {
        signedInWith({QStringLiteral("Ana"), QStringLiteral("Luis")});
        const QJsonObject movie = f.backend().insertRow(kCatalogue, QStringLiteral("premium_movies"), {{"titulo", "Coco"}});
        // Index 1 is the second profile inserted, because profiles load oldest first.
        const QJsonObject luis = f.auth().profiles().at(1);
        f.backend().insertRow(kCatalogue, QStringLiteral("user_favorites"),
                              {{"user_id", userId},
                               {"profile_id", luis.value("id")},
                               {"content_id", QString::number(movie.value("id").toInteger())},
                               {"content_type", "movie"}});
        FavoritesProvider& favorites = f.root->favoritesProvider();
        // Waits until the provider has asked for favourites at least once before the profile is
        // switched.
        QVERIFY(testasync::until([&] { return f.backend().requestsTo("/catalogue/rest/v1/user_favorites").size() >= 1; }));
        // Opening another page first makes the stack deeper, so the depth check at 516 shows that
        // choosing resets it to one.
        f.open<QWidget>(routes::liveTvPage());
        auto* chooser = f.open<ProfileSelectionScreen>(routes::profileSelection());
        QWidget* luisTile = chooser->tiles().at(1);
        QCOMPARE(luisTile->accessibleName(), QStringLiteral("Luis"));
        // A double tap chooses once.
        click(luisTile);
        click(luisTile);
        f.settle();
        // The chosen profile's id is stored in preferences as text, in the form profileIdText
        // gives.
        QCOMPARE(Preferences::instance()->getString(prefkeys::activeProfileId), std::optional<QString>(profileIdText(luis)));
        QCOMPARE(f.nav().depth(), 1);
        QCOMPARE(f.topName(), QStringLiteral("HomeScreen"));
        // Luis's favourite was inserted directly into the backend, so it appears only if choosing
        // reloads favourites for the new profile.
        QVERIFY(testasync::until([&] { return favorites.favoriteItems().size() == 1; }));
        QCOMPARE(favorites.favoriteItems().first()->titulo(), std::optional<QString>(QStringLiteral("Coco")));
    }

    void managingOpensTheEditor() {
        signedInWith({QStringLiteral("Ana"), QStringLiteral("Luis")});
        auto* chooser = f.open<ProfileSelectionScreen>(routes::profileSelection());
        click(button(chooser, QStringLiteral("modeButton")));
        QVERIFY(chooser->isManaging());
        QCOMPARE(accountstest::child<QLabel>(chooser, QStringLiteral("title"))->text(), QStringLiteral("Administrar Perfiles"));
        // In managing mode, pressing a profile tile opens the editor for that profile instead of
        // choosing it.
        click(chooser->tiles().at(1));
        f.settle();
        auto* editor = qobject_cast<ProfileEditScreen*>(f.topPage());
        QVERIFY(editor);
        QVERIFY(!editor->isCreateMode());
        QCOMPARE(nameField(editor)->text(), QStringLiteral("Luis"));
        f.nav().pop();
        f.settle();
        // Going back from the editor keeps the chooser in managing mode.
        QVERIFY(chooser->isManaging());
        click(chooser->tiles().last());  // the add tile, also in managing mode
        f.settle();
        editor = qobject_cast<ProfileEditScreen*>(f.topPage());
        QVERIFY(editor && editor->isCreateMode());
        // A new profile starts with the red preset selected.
        QCOMPARE(editor->selectedAvatarPath(), QStringLiteral("/avatars/red.png"));
    }

    void signOutOpensTheSignIn() {
        signedInWith({QStringLiteral("Ana")});
        auto* chooser = f.open<ProfileSelectionScreen>(routes::profileSelection());
        click(button(chooser, QStringLiteral("logout")));
        // Signing out replaces the chooser with the auth screen; no chooser is left underneath.
        QVERIFY(testasync::until([&] { return f.topName() == QLatin1String("AuthScreen"); }));
        QCOMPARE(f.pagesNamed(QStringLiteral("ProfileSelectionScreen")), 0);
        QVERIFY(!f.client->auth().currentSession());
        QVERIFY(f.auth().profiles().isEmpty());
        // Signing out also clears the stored active profile id.
        QVERIFY(!Preferences::instance()->getString(prefkeys::activeProfileId));
    }

    void createRenameAndUpload() {
        signedInWith({QStringLiteral("Ana")});
        // Create with a preset picked after a file: the preset is stored and nothing uploaded.
        ProfileEditScreen* create = openEditor(std::nullopt);
        picker.next = pngPick(QStringLiteral("foto.png"));
        click(accountstest::child<QWidget>(create, QStringLiteral("preview")));
        // Pressing the preview opens the picker once and asks for at most 500×500 at quality 85.
        QCOMPARE(picker.calls, 1);
        QCOMPARE(picker.lastMax, QSize(500, 500));
        QCOMPARE(picker.lastQuality, 85);
        // A picked file is held as the "__custom__" selection until save.
        QCOMPARE(create->selectedAvatarPath(), QStringLiteral("__custom__"));
        for (QWidget* tile : create->findChildren<QWidget*>(QStringLiteral("presetTile")))
            if (tile->property("avatarPath").toString() == QLatin1String("/avatars/green.png")) click(tile);
        QCOMPARE(create->selectedAvatarPath(), QStringLiteral("/avatars/green.png"));
        // The tiles are Spanish-named choices; the picked one is the checked one.
        QStringList names, checked;
        // Walks all children in creation order and keeps only the custom and preset tiles, so the
        // name list follows their order on screen: custom first, then the five presets.
        for (QWidget* tile : create->findChildren<QWidget*>()) {
            if (tile->objectName() != QLatin1String("presetTile") && tile->objectName() != QLatin1String("customTile"))
                continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tile);
            QCOMPARE(iface->role(), QAccessible::RadioButton);
            names << iface->text(QAccessible::Name);
            if (iface->state().checked) checked << iface->text(QAccessible::Name);
        }
        QCOMPARE(names, (QStringList{"Imagen propia", "Avatar rojo", "Avatar morado", "Avatar azul", "Avatar verde",
                                     "Avatar naranja"}));
        QCOMPARE(checked, QStringList{"Avatar verde"});
        // A name of only spaces counts as empty and is refused before any request.
        type(nameField(create), QStringLiteral("   "));
        click(button(create, QStringLiteral("save")));
        QVERIFY(accountstest::visibleTexts(create).contains(QStringLiteral("El nombre no puede estar vacío")));
        // The log is cleared after the refused save so the checks below see only the successful
        // save.
        f.backend().clearRequestLog();
        type(nameField(create), QStringLiteral(" Niños "));
        click(button(create, QStringLiteral("save")));
        QVERIFY(testasync::until([&] { return f.topPage() != create; }));
        QVERIFY(f.backend().requestsTo(QStringLiteral("/catalogue/storage/v1/*")).isEmpty());
        const auto inserts = f.backend().requestsTo(kProfilesPath);
        QVERIFY(!inserts.isEmpty());
        QCOMPARE(inserts.first().method, QByteArray("POST"));
        // The exact body shows the name trimmed from " Niños " and the keys in the order user_id,
        // nombre, avatar_url, with the preset path as the avatar.
        QCOMPARE(inserts.first().body, QByteArray(R"({"user_id":")") + userId.toUtf8() +
                                           QByteArray(R"(","nombre":"Niños","avatar_url":"/avatars/green.png"})"));
        QCOMPARE(profileRows().size(), 2);
        QVERIFY(testasync::until([&] { return f.auth().profiles().size() == 2; }));

        // Rename with an uploaded picture.
        const QJsonObject ninos = f.auth().profiles().at(1);
        ProfileEditScreen* edit = openEditor(ninos);
        QCOMPARE(edit->selectedAvatarPath(), QStringLiteral("/avatars/green.png"));
        picker.next = pngPick(QStringLiteral("Retrato.PNG"));
        // The custom tile has no picture yet in this editor, so pressing it opens the picker
        // instead of just selecting.
        click(accountstest::child<QWidget>(edit, QStringLiteral("customTile")));  // no image yet: picks
        QCOMPARE(edit->selectedAvatarPath(), QStringLiteral("__custom__"));
        type(nameField(edit), QStringLiteral("Peques"));
        f.backend().clearRequestLog();
        click(button(edit, QStringLiteral("save")));
        QVERIFY(testasync::until([&] { return f.topPage() != edit; }));
        const auto uploads = f.backend().requestsTo(QStringLiteral("/catalogue/storage/v1/object/avatars/*"));
        QCOMPARE(uploads.size(), 1);
        const QString objectPath = uploads.first().path.section(QStringLiteral("/object/avatars/"), 1);
        // The object name is the user id, a slash, thirteen digits and ".png"; the extension is
        // lower-case even though the picked file was "Retrato.PNG".
        QVERIFY2(QRegularExpression(QStringLiteral("^") + userId + QStringLiteral("/\\d{13}\\.png$")).match(objectPath).hasMatch(),
                 qPrintable(objectPath));
        // Uploads are sent with x-upsert false, so an existing object is not overwritten.
        QCOMPARE(uploads.first().header("x-upsert"), QByteArray("false"));
        // The stored object must hold exactly the bytes the picker returned.
        QCOMPARE(f.backend().storedObject(kCatalogue, QStringLiteral("avatars"), objectPath), picker.next.image->data);
        const QJsonArray mime = f.backend().sql(
            kCatalogue, QStringLiteral("SELECT mimetype FROM storage_objects WHERE bucket = 'avatars' AND name = ?"), {objectPath});
        QCOMPARE(mime.first().toArray().first().toString(), QStringLiteral("image/png"));
        const QJsonObject stored = profileRows().at(1).toObject();
        QCOMPARE(stored.value("nombre").toString(), QStringLiteral("Peques"));
        // After an upload the profile row holds the full public URL, built from the catalogue
        // address, "/storage/v1/object/public/avatars/" and the object path.
        QCOMPARE(stored.value("avatar_url").toString(),
                 f.server.catalogue().toString() + QStringLiteral("/storage/v1/object/public/avatars/") + objectPath);
        QList<testbackend::LoggedRequest> patches;
        for (const auto& r : f.backend().requestsTo(kProfilesPath))
            if (r.method == "PATCH") patches << r;
        QCOMPARE(patches.size(), 1);
        // The single PATCH targets the profile through the filter id=eq.<id>.
        QCOMPARE(patches.first().queryValue(QStringLiteral("id")), QStringLiteral("eq.") + profileIdText(ninos));
        QVERIFY(patches.first().body.startsWith(R"({"nombre":"Peques","avatar_url":)"));
    }

    void uploadWithoutSessionFails() {
        signedInWith({QStringLiteral("Ana")});
        ProfileEditScreen* edit = openEditor(f.auth().profiles().first());
        picker.next = pngPick(QStringLiteral("foto.png"));
        click(accountstest::child<QWidget>(edit, QStringLiteral("preview")));
        // The fault is set after the picture is picked, so only the upload at save is refused; its
        // "message" field is what reaches the snack.
        f.backend().setFault(QStringLiteral("/catalogue/storage/v1/object/avatars/*"),
                             Fault::withStatus(400, R"({"statusCode":"403","error":"Unauthorized","message":"new row violates row-level security policy"})"));
        click(button(edit, QStringLiteral("save")));
        QVERIFY(testasync::until([&] { return !edit->isSaving(); }));
        QVERIFY(f.snackText().startsWith(QStringLiteral("Error al guardar: new row violates row-level security policy")));
        QCOMPARE(f.topPage(), edit);
        // A failed save keeps the editor open and the picked picture still selected.
        QCOMPARE(edit->selectedAvatarPath(), QStringLiteral("__custom__"));
        // A picture the picker refuses: the failure snack, the selection kept.
        picker.next = {std::nullopt, QStringLiteral("the file is not a picture")};
        click(accountstest::child<QWidget>(edit, QStringLiteral("preview")));
        QCOMPARE(f.snackText(), QStringLiteral("Error al guardar: the file is not a picture"));
    }

    void fifthProfileIsRefused() {
        // Four profiles already exist, so the fifth insert is refused by the backend, not by the
        // screen.
        signedInWith({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        ProfileEditScreen* create = openEditor(std::nullopt);
        type(nameField(create), QStringLiteral("Quinto"));
        click(button(create, QStringLiteral("save")));
        QVERIFY(testasync::until([&] { return !create->isSaving(); }));
        QVERIFY2(f.snackText().startsWith(QStringLiteral("Error al guardar: Una cuenta no puede tener más de 4 perfiles")),
                 qPrintable(f.snackText()));
        QCOMPARE(f.topPage(), create);
        // A refused create keeps the editor and its typed name, and neither the rows nor the
        // loaded profiles grow.
        QCOMPARE(nameField(create)->text(), QStringLiteral("Quinto"));
        QCOMPARE(profileRows().size(), 4);
        QCOMPARE(f.auth().profiles().size(), 4);
    }

    // The session goes while the editor is open: creating reports the
    // failure and the editor stays, with what was typed.
    void createAfterTheSessionWentFails() {
        signedInWith({QStringLiteral("Ana")});
        ProfileEditScreen* create = openEditor(std::nullopt);
        type(nameField(create), QStringLiteral("Nuevo"));
        // The sign-out goes through the client directly; the editor is not told and stays on top.
        testasync::wait(f.client->auth().signOut());
        QVERIFY(testasync::until([&] { return !f.auth().user(); }));
        f.settle();
        QCOMPARE(f.topPage(), create);
        f.backend().clearRequestLog();
        click(button(create, QStringLiteral("save")));
        QVERIFY(testasync::until([&] { return !create->isSaving(); }));
        // The save fails with "Sesión no iniciada", and the check at 678 shows no request reached
        // the profiles table.
        QCOMPARE(f.snackText(), QStringLiteral("Error al guardar: Sesión no iniciada"));
        QCOMPARE(f.topPage(), create);
        QCOMPARE(nameField(create)->text(), QStringLiteral("Nuevo"));
        QVERIFY(f.backend().requestsTo(kProfilesPath).isEmpty());
        QCOMPARE(profileRows().size(), 1);
    }

    void refusedWriteShowsTheSnack() {
        signedInWith({QStringLiteral("Ana")});
        ProfileEditScreen* edit = openEditor(f.auth().profiles().first());
        // The fault applies only to PATCH requests on the profiles table.
        f.backend().setFault(kProfilesPath, Fault::withStatus(500, R"({"message":"Exception: disco lleno"})"), -1, "PATCH");
        type(nameField(edit), QStringLiteral("Otra"));
        click(button(edit, QStringLiteral("save")));
        QVERIFY(testasync::until([&] { return !edit->isSaving(); }));
        // The backend's "Exception: disco lleno" appears as "disco lleno", without the "Exception:
        // " prefix.
        QVERIFY2(f.snackText().startsWith(QStringLiteral("Error al guardar: disco lleno")), qPrintable(f.snackText()));
        // The refused rename leaves the stored name as it was.
        QCOMPARE(profileRows().first().toObject().value("nombre").toString(), QStringLiteral("Ana"));
    }

    void deleteGuardDialogAndFailure() {
        signedInWith({QStringLiteral("Ana")});
        ProfileEditScreen* only = openEditor(f.auth().profiles().first());
        // The only profile cannot be deleted: a snack is shown and no confirmation dialog opens.
        click(button(only, QStringLiteral("delete")));
        QCOMPARE(f.snackText(), QStringLiteral("No puedes eliminar el único perfil de la cuenta."));
        QVERIFY(!dialog());
        f.nav().pop();
        f.settle();

        // The later created_at puts Luis after Ana, so after the reload he is profile 1.
        f.backend().insertRow(kCatalogue, QStringLiteral("cuenta_perfiles"),
                              {{"user_id", userId}, {"nombre", "Luis"}, {"created_at", "2030-01-01T00:00:00+00:00"}});
        testasync::wait(f.auth().loadProfiles());
        QCOMPARE(f.auth().profiles().size(), 2);
        ProfileEditScreen* edit = openEditor(f.auth().profiles().at(1));
        click(button(edit, QStringLiteral("delete")));
        QVERIFY(dialog());
        QVERIFY(accountstest::visibleTexts(dialog()).contains(QStringLiteral("¿Eliminar Perfil?")));
        pressDialog(QStringLiteral("Cancelar"));
        // A short pause lets the cancelled dialog close before the rows are counted and before the
        // next delete press.
        QTest::qWait(50);
        QCOMPARE(profileRows().size(), 2);

        // The fault answers only once, so the retry at 722 reaches the backend normally.
        f.backend().setFault(kProfilesPath, Fault::withStatus(500, R"({"message":"Exception: bloqueado"})"), 1, "DELETE");
        click(button(edit, QStringLiteral("delete")));
        pressDialog(QStringLiteral("Eliminar"));
        QVERIFY(testasync::until([&] { return !edit->isSaving() && f.snackText().startsWith(QStringLiteral("Error: ")); }));
        // Unlike the rename refusal at 689, the delete error keeps the "Exception: " text after
        // "Error: ".
        QVERIFY2(f.snackText().startsWith(QStringLiteral("Error: Exception: bloqueado")), qPrintable(f.snackText()));
        QCOMPARE(f.topPage(), edit);

        QTest::qWait(50);
        click(button(edit, QStringLiteral("delete")));
        pressDialog(QStringLiteral("Eliminar"));
        QVERIFY(testasync::until([&] { return f.topPage() != edit; }));
        QCOMPARE(profileRows().size(), 1);
    }

    void favouritesFollowADeletedActiveProfile() {
        signedInWith({QStringLiteral("Ana"), QStringLiteral("Luis")});
        const QJsonObject ana = f.auth().profiles().at(0);
        const QJsonObject luis = f.auth().profiles().at(1);
        const QJsonObject movie = f.backend().insertRow(kCatalogue, QStringLiteral("premium_movies"), {{"titulo", "Coco"}});
        f.backend().insertRow(kCatalogue, QStringLiteral("user_favorites"),
                              {{"user_id", userId},
                               {"profile_id", ana.value("id")},
                               {"content_id", QString::number(movie.value("id").toInteger())},
                               {"content_type", "movie"}});
        // The favourite belongs to Ana, and Luis is made active, so the list is expected to be
        // empty.
        testasync::wait(f.auth().selectProfile(luis));
        FavoritesProvider& favorites = f.root->favoritesProvider();
        QVERIFY(testasync::until([&] { return f.backend().requestsTo("/catalogue/rest/v1/user_favorites").size() >= 1; }));
        // A short pause so that a late answer would show up before the list is checked as empty.
        QTest::qWait(100);
        QVERIFY(favorites.favoriteItems().isEmpty());

        ProfileEditScreen* edit = openEditor(luis);
        click(button(edit, QStringLiteral("delete")));
        pressDialog(QStringLiteral("Eliminar"));
        QVERIFY(testasync::until([&] { return f.topPage() != edit; }));
        // Deleting the active profile leaves an active profile, the remaining first one, Ana.
        QCOMPARE(f.auth().activeProfile().has_value(), true);
        QCOMPARE(profileIdText(*f.auth().activeProfile()), profileIdText(ana));
        // The first profile became active and its favourites were loaded.
        QVERIFY(testasync::until([&] { return favorites.favoriteItems().size() == 1; }));
    }

    void accountSection() {
        signedInWith({QStringLiteral("Ana"), QStringLiteral("Luis")});
        const QJsonObject ana = f.auth().profiles().at(0);
        const QJsonObject luis = f.auth().profiles().at(1);
        // The main profile active, editing another: the password card.
        ProfileEditScreen* edit = openEditor(luis);
        QVERIFY(edit->showsPasswordCard());
        QVERIFY(!edit->showsLockedCard());
        QVERIFY(accountstest::visibleTexts(edit).contains(QStringLiteral("Cambiar Contraseña")));
        QVERIFY(accountstest::child<QLineEdit>(edit, QStringLiteral("currentPassword")));
        // Another profile active: the locked card, no password fields.
        testasync::wait(f.auth().selectProfile(luis));
        QVERIFY(edit->showsLockedCard());
        QVERIFY(!edit->showsPasswordCard());
        QVERIFY(accountstest::visibleTexts(edit).contains(QStringLiteral("Configuración de Cuenta Bloqueada")));
        testasync::wait(f.auth().selectProfile(ana));
        QVERIFY(edit->showsPasswordCard());

        // The meter and the button follow the fields.
        auto* current = accountstest::child<QLineEdit>(edit, QStringLiteral("currentPassword"));
        auto* fresh = accountstest::child<QLineEdit>(edit, QStringLiteral("newPassword"));
        auto* confirm = accountstest::child<QLineEdit>(edit, QStringLiteral("confirmPassword"));
        QPushButton* change = button(edit, QStringLiteral("changePassword"));
        type(current, accountstest::kPassword);
        // "abcdefG1" is rated "Fuerte"; the button stays disabled while the confirmation is still
        // empty.
        type(fresh, QStringLiteral("abcdefG1"));
        QCOMPARE(accountstest::child<QLabel>(edit, QStringLiteral("strengthLabel"))->text(), QStringLiteral("Seguridad: Fuerte"));
        QVERIFY(!change->isEnabled());
        type(confirm, QStringLiteral("abcdefG2"));
        // A confirmation that differs by one character shows the mismatch line and keeps the
        // button disabled.
        QVERIFY(accountstest::child<QLabel>(edit, QStringLiteral("matchLine"))->text().endsWith(QStringLiteral("Las contraseñas no coinciden")));
        QVERIFY(!change->isEnabled());
        type(confirm, QStringLiteral("abcdefG1"));
        QVERIFY(accountstest::child<QLabel>(edit, QStringLiteral("matchLine"))->text().endsWith(QStringLiteral("Las contraseñas coinciden")));
        // The button is enabled only when the confirmation matches the new password.
        QVERIFY(change->isEnabled());

        // A real change through the web backend, then a sign-in with it.
        const QString next = QStringLiteral("Nueva-Clave-77");
        // Registered so that the leak check fails if the new password appears in any log line.
        testlog::secret(next);
        type(fresh, next);
        type(confirm, next);
        f.backend().clearRequestLog();
        click(change);
        QVERIFY(testasync::until([&] { return !edit->isChangingPassword(); }));
        QCOMPARE(f.snackText(), QStringLiteral("✅ Contraseña actualizada exitosamente"));
        // A successful change empties all three fields.
        QVERIFY(fresh->text().isEmpty() && confirm->text().isEmpty() && current->text().isEmpty());
        const auto sent = f.backend().requestsTo(QStringLiteral("/web/api/user/change-password"));
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().body.startsWith(R"({"newPassword":)"));
        auto other = f.server.client();
        // A separate client signs in with the new password, which shows the change reached the
        // account.
        QVERIFY(testserver::signIn(*other, QStringLiteral("ana@mail.com"), next));

        // A refusal: the red snack with the service's text; the fields keep theirs.
        f.backend().setFault(QStringLiteral("/web/api/user/change-password"), Fault::withStatus(400, R"({"error":"x"})"));
        type(current, next);
        type(fresh, QStringLiteral("Tercera-Clave-1"));
        type(confirm, QStringLiteral("Tercera-Clave-1"));
        click(change);
        QVERIFY(testasync::until([&] { return !edit->isChangingPassword(); }));
        QCOMPARE(f.snackText(), QStringLiteral("Error: x"));
        QCOMPARE(ui::currentSnackBar(f.root.get())->kind(), ui::SnackKind::Error);
        // On a refusal the typed passwords stay in the fields.
        QCOMPARE(fresh->text(), QStringLiteral("Tercera-Clave-1"));
    }

    // A very long address stays on one line inside the window, cut with "…",
    // and is read whole.
    void longAddressKeepsTheColumn() {
        // The address is 127 characters long, far wider than the 640-pixel window set at 822.
        const QString email = QStringLiteral("ana.") + QString(60, QLatin1Char('x')) + QStringLiteral("@") +
                              QString(50, QLatin1Char('y')) + QStringLiteral(".example.com");
        signedInWith({QStringLiteral("Ana")}, email);
        f.root->resize(640, 800);
        ProfileEditScreen* edit = openEditor(f.auth().profiles().at(0));
        auto* line = accountstest::child<ui::ElidedLabel>(edit, QStringLiteral("email"));
        QVERIFY(line);
        // QTRY_VERIFY retries because elision is only known after the label has been laid out.
        QTRY_VERIFY(line->isElided());
        QVERIFY(line->text().endsWith(QStringLiteral("…")));
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width());
        QVERIFY(line->mapTo(edit, QPoint(line->width(), 0)).x() <= edit->width());
        // The accessible name carries the whole address even though the visible text is cut.
        QCOMPARE(line->accessibleName(), email);
    }

    void libraryCardsAndCounts() {
        signedInWith({QStringLiteral("Ana")});
        const QString longTitle = QStringLiteral("El señor de los anillos: la comunidad del anillo, edición extendida");
        for (const QString& title : {QStringLiteral("Coco"), longTitle}) {
            const QJsonObject movie = f.backend().insertRow(kCatalogue, QStringLiteral("premium_movies"), {{"titulo", title}});
            f.backend().insertRow(kCatalogue, QStringLiteral("user_favorites"),
                                  {{"user_id", userId},
                                   {"profile_id", f.auth().profiles().first().value("id")},
                                   {"content_id", QString::number(movie.value("id").toInteger())},
                                   {"content_type", "movie"}});
        }
        FavoritesProvider& favorites = f.root->favoritesProvider();
        // Both favourites must be loaded before the editor opens, so the tab shows the count 2.
        QVERIFY(testasync::until([&] { return favorites.favoriteItems().size() == 2; }));
        ProfileEditScreen* edit = openEditor(f.auth().profiles().first());
        auto* favTab = button(edit, QStringLiteral("favoritesTab"));
        auto* histTab = button(edit, QStringLiteral("historyTab"));
        QCOMPARE(favTab->text(), QStringLiteral("Favoritos (2)"));
        // Titles take two lines at most, a longer one cut with "…" inside the card.
        f.settle();
        for (QWidget* card : edit->findChildren<QWidget*>(QStringLiteral("libraryCard"))) {
            // Cards without an accessible name are skipped; the first "libraryCard" is the
            // library's box, not a title card.
            if (card->accessibleName().isEmpty()) continue;
            QLabel* title = nullptr;
            for (QLabel* l : card->findChildren<QLabel*>())
                if (!l->text().isEmpty() && card->accessibleName().startsWith(l->text().section(QLatin1Char(' '), 0, 1))) title = l;
            QVERIFY(title);
            const QStringList lines = title->text().split(QLatin1Char('\n'));
            for (const QString& line : lines) QVERIFY2(title->fontMetrics().horizontalAdvance(line) <= card->width(), qPrintable(line));
            if (card->accessibleName() == longTitle) {
                QCOMPARE(lines.size(), 2);
                QVERIFY(lines.last().endsWith(QStringLiteral("…")));
                QVERIFY(longTitle.startsWith(lines.first() + QLatin1Char(' ')));
                // A two-line title is exactly one line height plus one line spacing tall.
                QCOMPARE(title->height(), title->fontMetrics().height() + title->fontMetrics().lineSpacing());
                QCOMPARE(title->accessibleName(), longTitle);
            } else {
                QCOMPARE(lines, QStringList{QStringLiteral("Coco")});
            }
        }
        // The library's box (the first of that name; its cards carry it too).
        accountstest::saveShot(edit->findChildren<QWidget*>(QStringLiteral("libraryCard")).first(),
                               QStringLiteral("profile_library_long_title"));
        QCOMPARE(histTab->text(), QStringLiteral("Historial (0)"));
        click(histTab);
        QVERIFY(accountstest::visibleTexts(edit).contains(QStringLiteral("Tu historial está vacío")));

        // Two entries are saved, yet the history tab counts 1: the "Dark" episode is shown and the
        // tutorial entry is not.
        testasync::wait(f.history->saveProgress({.movieId = "57_ep_3", .title = "Dark", .imageUrl = "", .position = 60,
                                                 .duration = 240, .type = "series", .seasonNumber = 1, .episodeNumber = 3}));
        testasync::wait(f.history->saveProgress({.movieId = "tutorial_0", .title = "Cómo descargar la App",
                                                 .imageUrl = "assets/quorrel_cover.png", .position = 5, .duration = 60,
                                                 .type = "tutorial"}));
        QCOMPARE(histTab->text(), QStringLiteral("Historial (1)"));
        QList<QWidget*> cards;
        for (QWidget* w : edit->findChildren<QWidget*>(QStringLiteral("libraryCard")))
            if (w->isVisibleTo(edit) && w->accessibleName() == QLatin1String("Dark")) cards << w;
        QCOMPARE(cards.size(), 1);
        click(cards.first());
        f.settle();
        // Pressing a history card opens the details screen.
        QCOMPARE(f.topName(), QStringLiteral("DetailsScreen"));
    }

    // `fault`: how the web backend answers ("" answers normally); `outcome`:
    // "" for success, else the failure's text.
    void passwordChangeAnswers_data() {
        // A status of 0 means no fault is set, and the web backend answers as it normally would.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("google");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("200 with JSON") << 200 << QByteArray(R"({"success":true})") << QByteArray() << true << false << "";
        QTest::newRow("200 with an empty body") << 200 << QByteArray() << QByteArray() << true << false << "";
        QTest::newRow("400 with error") << 400 << QByteArray(R"({"error":"x"})") << QByteArray() << true << false << "x";
        // A non-JSON error body falls back to the general message "Error al cambiar contraseña".
        QTest::newRow("500 without JSON") << 500 << QByteArray("<html>oops</html>") << QByteArray() << true << false
                                          << "Error al cambiar contraseña";
        QTest::newRow("500 with JSON but no error") << 500 << QByteArray("{}") << QByteArray() << true << false
                                                    << "Error al cambiar contraseña";
        // The 302 points elsewhere; the check at 945 shows the redirect is not followed, and the
        // change counts as failed.
        QTest::newRow("a redirect is not followed")
            << 302 << QByteArray() << QByteArray("http://127.0.0.1:9/steal") << true << false << "Error al cambiar contraseña";
        // Without a session nothing is sent, and the change fails with "Sesión no válida".
        QTest::newRow("no session") << 0 << QByteArray() << QByteArray() << false << false << "Sesión no válida";
        // With no current password, the body carries null for currentPassword and the change
        // succeeds.
        QTest::newRow("google: null current password") << 0 << QByteArray() << QByteArray() << true << true << "";
    }
    void passwordChangeAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, location);
        QFETCH(bool, signedIn);
        QFETCH(bool, google);
        QFETCH(QString, outcome);
        if (signedIn) signedInWith({QStringLiteral("Ana")});
        const QString path = QStringLiteral("/web/api/user/change-password");
        if (status != 0) {
            // Bodies that do not start with "{" are served as text/html; JSON bodies get no
            // explicit type.
            Fault fault = Fault::withStatus(status, body, body.startsWith('{') ? QByteArray() : QByteArray("text/html"));
            if (!location.isEmpty()) fault = fault.withHeader("Location", location);
            f.backend().setFault(path, fault);
        }
        if (google && signedIn) {
            // The service answers by the account's own identity; a fault
            // stands in for a Google account's answer.
            f.backend().setFault(path, Fault::withStatus(200, R"({"success":true})"));
        }
        const QString next = QStringLiteral("Otra-Clave-55");
        testlog::secret(next);
        f.backend().clearRequestLog();
        QString failure;
        // changePassword throws on failure, so an empty failure text means success, and it must
        // match the row's outcome.
        try {
            testasync::wait(passwordchange::changePassword(
                f.backend().webUrl().toString(), next, google ? std::nullopt : std::optional<QString>(accountstest::kPassword)));
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        QCOMPARE(failure, outcome);
        const auto sent = f.backend().requestsTo(path);
        QCOMPARE(sent.size(), signedIn ? 1 : 0);
        QCOMPARE(f.backend().requestsTo(QStringLiteral("/steal")).size(), 0);
        if (!signedIn) return;
        // The request is JSON and carries the current session's access token as a bearer token.
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.first().header("Authorization"), "Bearer " + f.client->auth().currentSession()->accessToken.toUtf8());
        const QByteArray expectedCurrent = google ? QByteArray("null") : QByteArray("\"") + accountstest::kPassword.toUtf8() + '"';
        // The exact body has newPassword first, then currentPassword, as a quoted string or null.
        QCOMPARE(sent.first().body, QByteArray("{\"newPassword\":\"") + next.toUtf8() + "\",\"currentPassword\":" + expectedCurrent + '}');
        // No log line may contain the new password.
        for (const QString& line : testlog::lines()) QVERIFY(!line.contains(next));
    }

    void screenshots() {
        signedInWith({QStringLiteral("Ana"), QStringLiteral("Luis"), QStringLiteral("Niños")});
        auto* chooser = f.open<ProfileSelectionScreen>(routes::profileSelection());
        // Fixed pauses before each capture.
        QTest::qWait(700);
        accountstest::saveShot(f.root.get(), QStringLiteral("profile_chooser"));
        chooser->setManaging(true);
        QTest::qWait(400);
        accountstest::saveShot(f.root.get(), QStringLiteral("profile_chooser_managing"));
        openEditor(f.auth().profiles().at(1));
        QTest::qWait(500);
        accountstest::saveShot(f.root.get(), QStringLiteral("profile_editor"));
        // The editor opened at 962 is still below; the create editor is pushed on top of it for
        // the last shot.
        openEditor(std::nullopt);
        QTest::qWait(300);
        accountstest::saveShot(f.root.get(), QStringLiteral("profile_create"));
    }
};

// Defines the test program's entry point for this test class.
REELVANE_TEST_MAIN(accounts_profile_screens, TestProfileScreens)
#include "tst_profile_screens.moc"
