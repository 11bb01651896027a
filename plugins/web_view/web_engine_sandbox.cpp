#include "plugins/web_view/web_engine_sandbox.h"

#include <QList>
#include <QtGlobal>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace web_view {

SandboxChoice chooseSandbox(unsigned effectiveUserId, const QByteArray& disableSandbox,
                            const QByteArray& chromiumFlags) {
    SandboxChoice choice;
    if (effectiveUserId != 0) return choice;
    if (!disableSandbox.isEmpty()) return choice;
    for (const QByteArray& flag : chromiumFlags.split(' '))
        if (flag == "--no-sandbox") return choice;
    choice.switchOff = true;
    return choice;
}

void prepareWebEngineSandbox() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
#ifdef Q_OS_UNIX
    const unsigned user = unsigned(geteuid());
#else
    const unsigned user = 1;  // no root user here
#endif
    const SandboxChoice choice =
        chooseSandbox(user, qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
    if (!choice.switchOff) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qWarning("web_view: running as root: the web engine starts without its sandbox");
}

}  // namespace web_view
