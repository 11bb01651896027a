#include <QApplication>
#include <QIcon>
#include <clocale>
#include <cstdio>

#include "engine/engine_project.h"
#include "host/command_line.h"
#include "host/engine_window.h"
#include "host/platform_setup.h"
#include "reelvane_version.h"

int main(int argc, char** argv) {
    host::attachDebugConsole();
    // Captured before QApplication takes its own options out of argv.
    std::vector<std::string> args = host::commandLineArgsUtf8(argc, argv);

    const bool platformChosen = host::prepareGuiPlatform();
    const auto application = host::createApplication(argc, argv);
    QApplication& app = *application;
    host::forgetChosenPlatform(platformChosen);
    // The video engine needs the C numeric locale; Qt has just set it from
    // the environment.
    std::setlocale(LC_NUMERIC, "C");
    host::describeApplication();

    const auto project = engine::EngineProject::fromExecutableDir(
        QCoreApplication::applicationDirPath(), std::move(args));
    host::EngineWindow window(project);
    QObject::connect(&window, &host::EngineWindow::exitRequested, &app,
                     [](int code) { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    if (!window.createNativeWindow(QStringLiteral(REELVANE_APP_NAME), QPoint(10, 10),
                                   QSize(1280, 720))) {
        std::fprintf(stderr, "reelvane: cannot start: %s\n",
                     qUtf8Printable(window.errorString()));
        return 1;
    }
    window.setExitOnClose(true);
    return app.exec();
}
