// A native plugin that only records that it was registered, and in which
// order, on the application object.
#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

#include "engine/plugin_registrar.h"

#define FAKE_JOIN2(a, b) a##b
#define FAKE_JOIN(a, b) FAKE_JOIN2(a, b)

REELVANE_PLUGIN_EXPORT void FAKE_JOIN(reelvane_register_, FAKE_PLUGIN_NAME)(engine::PluginRegistrar* r) {
    QStringList order = qApp->property("fakePluginOrder").toStringList();
    order << r->name();
    qApp->setProperty("fakePluginOrder", order);
}
