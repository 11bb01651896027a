// A stand-in for the app module, built in several modes (FAKE_MODE) so the
// host can be tested without the real application.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/export.h"

#define MODE_ROOT 1
#define MODE_NOROOT 2
#define MODE_FAIL 3
#define MODE_NOENTRY 4
#define MODE_AUTOCLOSE 5

namespace {
void recordEntry(engine::Engine* engine) {
    qApp->setProperty("fakeEntryPluginNames", engine->registeredPluginNames());
    QStringList args;
    for (const auto& a : engine->project().entryArgs) args << QString::fromStdString(a);
    qApp->setProperty("fakeEntryArgs", args);
    qApp->setProperty("fakeEntryRuns", qApp->property("fakeEntryRuns").toInt() + 1);
}

QWidget* makeRoot() {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("FakeRoot"));
    root->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(root, &QObject::destroyed, [] {
        qApp->setProperty("fakeRootDestroyed", qApp->property("fakeRootDestroyed").toInt() + 1);
    });
    return root;
}
}  // namespace

#if FAKE_MODE == MODE_NOENTRY
extern "C" REELVANE_EXPORT int some_other_function(engine::Engine*) { return 0; }
#else
extern "C" REELVANE_EXPORT int reelvane_app_main(engine::Engine* engine) {
    recordEntry(engine);
#if FAKE_MODE == MODE_ROOT
    engine->view()->installRoot(makeRoot());
    return 0;
#elif FAKE_MODE == MODE_NOROOT
    return 0;
#elif FAKE_MODE == MODE_FAIL
    return 1;
#elif FAKE_MODE == MODE_AUTOCLOSE
    QJsonArray args;
    for (const auto& a : engine->project().entryArgs) args.append(QString::fromStdString(a));
    std::printf("ENTRY_ARGS %s\n", QJsonDocument(args).toJson(QJsonDocument::Compact).constData());
    std::printf("DATA_DIR %s\n", qUtf8Printable(engine->project().dataDir));
    std::printf("QPA_ENV %s\n", qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM").constData() : "(unset)");
    std::fflush(stdout);
    engine->view()->installRoot(makeRoot());
    QWidget* window = engine->topLevelWindow();
    QTimer::singleShot(300, window, [window] { window->close(); });
    return 0;
#endif
}
#endif
