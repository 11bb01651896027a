#include "plugins/web_view/web_engine_environment.h"

#include <QList>
#include <QtGlobal>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace web_view {

namespace {

QList<QByteArray> flagsOf(const QByteArray& chromiumFlags) {
    QList<QByteArray> flags = chromiumFlags.simplified().split(' ');
    flags.removeAll(QByteArray());
    return flags;
}

// Whether `flags` hold `name`, alone or with a value ("--name=...").
bool hasFlag(const QList<QByteArray>& flags, const QByteArray& name) {
    for (const QByteArray& flag : flags)
        if (flag == name || flag.startsWith(name + '=')) return true;
    return false;
}

}  // namespace

SandboxChoice chooseSandbox(unsigned effectiveUserId, const QByteArray& disableSandbox,
                            const QByteArray& chromiumFlags) {
    SandboxChoice choice;
    if (effectiveUserId != 0) return choice;
    if (!disableSandbox.isEmpty()) return choice;
    if (flagsOf(chromiumFlags).contains("--no-sandbox")) return choice;
    choice.switchOff = true;
    return choice;
}

QByteArray withHelperProcessFlags(const QByteArray& chromiumFlags) {
    QList<QByteArray> flags = flagsOf(chromiumFlags);
    if (!hasFlag(flags, "--no-unsandboxed-zygote")) flags << "--no-unsandboxed-zygote";
    const QByteArray kAudioOutOfProcess("AudioServiceOutOfProcess");
    // The last of a repeated switch wins: a list the environment gives is
    // added to, never followed by a second one.
    qsizetype disabled = -1;
    bool named = false;
    for (qsizetype i = 0; i < flags.size(); ++i) {
        const QByteArray& flag = flags.at(i);
        const bool disables = flag.startsWith("--disable-features=");
        if (!disables && !flag.startsWith("--enable-features=")) continue;
        if (disables) disabled = i;
        if (flag.mid(flag.indexOf('=') + 1).split(',').contains(kAudioOutOfProcess)) named = true;
    }
    if (!named) {
        if (disabled >= 0) flags[disabled] += "," + kAudioOutOfProcess;
        else flags << "--disable-features=" + kAudioOutOfProcess;
    }
    return flags.join(' ');
}

void prepareWebEngineEnvironment() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", withHelperProcessFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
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
