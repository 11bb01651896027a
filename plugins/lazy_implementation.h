#pragma once

#include <QObject>
#include <QString>

namespace plugins {

// The heavy plugins (libmpv, QtWebEngine) register a thin library at start
// and load the library that does the work on first use, so the program's
// first frame does not wait for hundreds of shared libraries.
//
// Loads `fileName` from the folder of the library that holds `anchor` (an
// address inside the calling plugin), by absolute path, and resolves
// `symbol` in it. Null with `error` set when either is missing. The library
// stays loaded for the rest of the program. Safe on any thread.
void* loadImplementationSymbol(const void* anchor, const char* fileName, const char* symbol, QString* error);

// Logs a failure to load an implementation.
void warnImplementationMissing(const QString& error);

// The factory that `function` (the implementation's function without
// arguments that loadImplementationSymbol() resolved, or null when that
// failed) makes, owned by `owner`; null with `error` set (and logged) when
// the library, the function or the factory is missing.
template <class Factory>
Factory* makeImplementationFactory(void* function, const char* fileName, QObject* owner, QString* error) {
    using Make = Factory* (*)();
    auto make = reinterpret_cast<Make>(function);
    Factory* factory = make ? make() : nullptr;
    if (factory) {
        factory->setParent(owner);
        return factory;
    }
    if (error->isEmpty()) *error = QString::fromLatin1(fileName) + QStringLiteral(" made no factory");
    warnImplementationMissing(*error);
    return nullptr;
}

// The two steps above at once.
template <class Factory>
Factory* loadImplementationFactory(const void* anchor, const char* fileName, const char* symbol, QObject* owner,
                                   QString* error) {
    return makeImplementationFactory<Factory>(loadImplementationSymbol(anchor, fileName, symbol, error), fileName,
                                              owner, error);
}

}  // namespace plugins
