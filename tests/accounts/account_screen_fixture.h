#pragma once

// The account screens in a real application root against the local test
// backend over HTTP: a client of its catalogue project, the configuration
// pointing at it, a fresh preference file, and helpers to find, type into
// and press what the screens show.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/providers/auth_provider.h"
#include "app/providers/download_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/services/backend_client.h"
#include "app/services/preferences.h"
#include <chrono>
#include "tests/backend/server_fixture.h"
#include "tests/core_catalogue/core_test_support.h"
#include "ui/fonts.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"
#include "testbackend/build_paths.h"

namespace accountstest {

inline const QString kPassword = QStringLiteral("Secreto-123!");

class Fixture {
public:
    testserver::Server server;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<backend::Client> client;
    std::unique_ptr<WatchHistoryProvider> history;
    std::unique_ptr<DownloadProvider> downloads;
    std::unique_ptr<MyApp> root;
    // How long the client's requests may take (tests of stalled requests shorten it).
    std::chrono::milliseconds requestTimeout{15000};

    bool startOnce() {
        testlog::install();
        ui::applyTheme(*qApp);
        ui::loadBundledIconFonts(buildpaths::bundleDir() + QStringLiteral("/data/assets"));
        if (!server.start()) return false;
        testlog::secret(kPassword);
        return true;
    }

    testbackend::TestBackend& backend() { return server.backend; }

    // A fresh root and client (signed in when `store` holds a session).
    void setUp(std::shared_ptr<backend::MemorySessionStore> store = {}, engine::UrlLauncher* launcher = nullptr) {
        dir = std::make_unique<QTemporaryDir>();
        Preferences::setStorePath(dir->filePath(QStringLiteral("prefs.ini")));
        Preferences::resetInstance();
        coretest::useBackend(server.backend);
        AppConfig config = AppConfig::current();
        config.webBackendBaseUrl = server.backend.webUrl().toString();
        AppConfig::setCurrent(config);
        backend::ClientOptions options = testserver::fastOptions(std::move(store));
        options.requestTimeout = requestTimeout;
        client = server.client(std::move(options));
        setBackendClient(client.get());
        testasync::until([this] { return client->auth().isRestored(); });
        history = std::make_unique<WatchHistoryProvider>();
        downloads = std::make_unique<DownloadProvider>(dir->filePath(QStringLiteral("downloads")));
        root = std::make_unique<MyApp>(*history, *downloads, launcher);
        root->resize(1280, 800);
        root->show();
        root->authProvider();
        QCoreApplication::processEvents();
    }

    void tearDown() {
        root.reset();
        downloads.reset();
        history.reset();
        setBackendClient(nullptr);
        client.reset();
        Preferences::resetInstance();
        server.backend.clearFaults();
        server.backend.clearData();
        server.backend.setEmailConfirmationRequired(false);
        server.backend.clearRequestLog();
        requestTimeout = std::chrono::milliseconds(15000);
    }

    ui::Navigator& nav() { return *root->navigator(); }
    AuthProvider& auth() { return root->authProvider(); }

    // Pushes `page` and lets its transition end.
    template <typename T>
    T* open(QWidget* page) {
        nav().push(page, ui::Transition::None);
        settle();
        return qobject_cast<T*>(page);
    }
    void settle() {
        nav().finishTransition();
        QCoreApplication::processEvents();
    }
    QWidget* topPage() { return nav().top() ? nav().top()->page() : nullptr; }
    QString topName() { return topPage() ? topPage()->objectName() : QString(); }
    // How many pages of the stack have the object name `name`.
    int pagesNamed(const QString& name) {
        int n = 0;
        for (ui::Route* r : nav().routes())
            if (r->page() && r->page()->objectName() == name) ++n;
        return n;
    }

    // A confirmed account with its session in a store, so that a client made
    // with the store starts signed in.
    std::shared_ptr<backend::MemorySessionStore> signedInStore(const QString& email, QString* userId = nullptr) {
        server.user(email, kPassword);
        auto store = std::make_shared<backend::MemorySessionStore>();
        auto temp = server.client(testserver::fastOptions(store));
        testasync::until([&] { return temp->auth().isRestored(); });
        testserver::signIn(*temp, email, kPassword);
        if (userId) *userId = temp->auth().currentUser() ? temp->auth().currentUser()->id : QString();
        testasync::until([&] { return store->contents().has_value(); }, 3000);
        return store;
    }

    QString snackText() {
        ui::SnackBar* s = ui::currentSnackBar(root.get());
        return s ? s->text() : QString();
    }
};

template <typename T = QWidget>
T* child(QWidget* in, const QString& objectName) {
    return in->findChild<T*>(objectName);
}

inline QLineEdit* fieldNamed(QWidget* in, const QString& accessibleName) {
    for (QLineEdit* e : in->findChildren<QLineEdit*>())
        if (e->accessibleName() == accessibleName) return e;
    return nullptr;
}

inline void type(QLineEdit* edit, const QString& text) {
    edit->clear();
    edit->insert(text);
}

inline void click(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->click();
        return;
    }
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The visible labels' texts below `in`.
inline QStringList visibleTexts(QWidget* in) {
    QStringList out;
    for (QLabel* l : in->findChildren<QLabel*>())
        if (l->isVisibleTo(in) && !l->text().isEmpty()) out << l->text();
    return out;
}

inline void saveShot(QWidget* w, const QString& name) {
    QDir().mkpath(buildpaths::binaryDir() + QStringLiteral("/screenshots"));
    w->grab().save(buildpaths::binaryDir() + QStringLiteral("/screenshots/") + name + QStringLiteral(".png"));
}

}  // namespace accountstest
