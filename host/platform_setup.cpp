#include "host/platform_setup.h"

#include <QApplication>
#include <QIcon>

#include "reelvane_version.h"

namespace host {

void prepareGuiPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
