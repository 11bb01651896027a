// Starts like the program does as far as the deep-link plugin can tell: a
// real engine with the command-line arguments, the plugin registered through
// its registrar. Prints one line per event on stdout:
//   READY primary=<0|1>   registration done, the program goes on
//   LINK <link>           the service emitted a link
//   EXIT <code>           the plugin asked the program to end
// It ends by itself after PROBE_LIFETIME_MS (exit code 3).
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "engine/engine.h"
#include "engine/services/deep_links.h"

extern "C" void reelvane_register_deep_links(engine::PluginRegistrar* registrar);

namespace {
void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    QApplication app(argc, argv);
    auto project = engine::EngineProject::fromExecutableDir(QCoreApplication::applicationDirPath(),
                                                            std::move(args));
    engine::EngineView view;
    engine::Engine engine(project, &view);
    QObject::connect(&engine, &engine::Engine::exitRequestedWith, &app, [](int code) {
        say("EXIT " + QByteArray::number(code));
        QCoreApplication::exit(code);
    }, Qt::QueuedConnection);

    reelvane_register_deep_links(engine.registrarFor(QStringLiteral("deep_links")));

    if (!engine.exitRequested()) {
        auto* links = engine.services().get<engine::DeepLinks>();
        if (!links) {
            say("NO SERVICE");
            return 2;
        }
        QObject::connect(links, &engine::DeepLinks::linkReceived, &app,
                         [](const QUrl& link) { say("LINK " + link.toEncoded()); });
        say(QByteArrayLiteral("READY primary=") + (links->isPrimaryInstance() ? "1" : "0"));
    }
    const int lifetime = qEnvironmentVariableIntValue("PROBE_LIFETIME_MS");
    QTimer::singleShot(lifetime > 0 ? lifetime : 15000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
