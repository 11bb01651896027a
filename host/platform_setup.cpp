#include "host/platform_setup.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "reelvane_version.h"

namespace host {

bool prepareGuiPlatform() {
    bool chosen = false;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        chosen = true;
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // No Qt::AA_ShareOpenGLContexts here: it makes the OpenGL driver load
    // inside the QApplication constructor, before the first frame. The web
    // view and the video surface make the shared context on first use
    // (engine/shared_gl_context.h).
    return chosen;
}

void forgetChosenPlatform(bool chosenHere) {
    if (chosenHere) qunsetenv("QT_QPA_PLATFORM");
}

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler g_passOn = nullptr;
std::vector<HeldMessage>* g_held = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_held->push_back({type, QByteArray(context.category ? context.category : ""), text});
        return;
    }
    // The platform could not be started. Say so in one line, naming the
    // display the platform plugin reported, and leave without an abort.
    QString why;
    for (const HeldMessage& m : *g_held) {
        if (m.category.startsWith("qt.qpa") && !m.text.isEmpty()) {
            why = m.text.section(QLatin1Char('\n'), 0, 0).trimmed();
            break;
        }
    }
    if (why.isEmpty()) why = QStringLiteral("no platform plugin could be initialized");
    std::fprintf(stderr, "reelvane: cannot start: no display can be opened (%s)\n", qUtf8Printable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

std::unique_ptr<QApplication> createApplication(int& argc, char** argv) {
    std::vector<HeldMessage> held;
    g_held = &held;
    g_passOn = qInstallMessageHandler(holdMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_passOn);
    g_held = nullptr;
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.isEmpty() ? "default" : m.category.constData());
        if (g_passOn) g_passOn(m.type, context, m.text);
        else std::fprintf(stderr, "%s\n", qUtf8Printable(m.text));
    }
    return app;
}

void describeApplication() {
    QCoreApplication::setApplicationName(QStringLiteral(REELVANE_APP_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(REELVANE_VERSION_TEXT));
    QCoreApplication::setOrganizationName(QStringLiteral(REELVANE_ORG_NAME));
    QCoreApplication::setOrganizationDomain(QStringLiteral(REELVANE_ORG_DOMAIN));
    QGuiApplication::setDesktopFileName(QStringLiteral("reelvane"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/host/reelvane.svg")));
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace host
