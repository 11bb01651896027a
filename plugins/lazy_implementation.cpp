/*
 * Finds the shared library that holds a given address, loads a named library from that same folder
 * by absolute path and resolves one symbol in it. Each failure fills the optional error string,
 * and a success logs how long the load took.
 */
#include "plugins/lazy_implementation.h"

#include <dlfcn.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLazyPlugin, "reelvane.plugins")

namespace plugins {

void* loadImplementationSymbol(const void* anchor, const char* fileName, const char* symbol, QString* error) {
    Dl_info info{};
    // dladdr maps the anchor address back to the file it was loaded from; without that file name
    // there is no folder to look in.
    if (!dladdr(anchor, &info) || !info.dli_fname) {
        if (error) *error = QStringLiteral("the plugin's own folder is unknown");
        return nullptr;
    }
    const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    // An absolute path means the dynamic loader does not search its own library path for a library
    // of the same name.
    const QString path = QDir(folder).absoluteFilePath(QString::fromLatin1(fileName));
    if (!QFileInfo::exists(path)) {
        if (error) *error = QStringLiteral("plugin implementation not found: ") + path;
        return nullptr;
    }
    // The timer covers both the load and the symbol lookup for the log line below.
    QElapsedTimer timer;
    timer.start();
    // Never unloaded (QLibrary leaves it mapped): the objects it makes live on.
    QLibrary library(path);
    if (!library.load()) {
        if (error) *error = QStringLiteral("plugin implementation could not be loaded: ") + library.errorString();
        return nullptr;
    }
    void* resolved = reinterpret_cast<void*>(library.resolve(symbol));
    if (!resolved) {
        if (error) *error = path + QStringLiteral(" has no function ") + QString::fromLatin1(symbol);
        return nullptr;
    }
    qCInfo(lcLazyPlugin).noquote() << QString::fromLatin1(fileName) + QStringLiteral(" loaded in ") +
                                          QString::number(timer.elapsed()) + QStringLiteral(" ms");
    return resolved;
}

void warnImplementationMissing(const QString& error) { qCWarning(lcLazyPlugin).noquote() << error; }

}  // namespace plugins
