// A native plugin that only records that it was registered, and in which
// order, on the application object. The deep-link one also reports on
// standard output when the main window is first shown; built with
// FAKE_REQUEST_EXIT it asks the program to end during registration, as the
// real one does when it hands a link to the instance already running.
#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "engine/plugin_registrar.h"

#define FAKE_JOIN2(a, b) a##b
#define FAKE_JOIN(a, b) FAKE_JOIN2(a, b)
#define FAKE_TEXT2(a) #a
#define FAKE_TEXT(a) FAKE_TEXT2(a)

namespace {
class ShowReporter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !_reported) {
            _reported = true;
            std::printf("WINDOW_SHOWN\n");
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _reported = false;
};
}  // namespace

REELVANE_PLUGIN_EXPORT void FAKE_JOIN(reelvane_register_, FAKE_PLUGIN_NAME)(engine::PluginRegistrar* r) {
    QStringList order = qApp->property("fakePluginOrder").toStringList();
    order << r->name();
    qApp->setProperty("fakePluginOrder", order);
    if (std::strcmp(FAKE_TEXT(FAKE_PLUGIN_NAME), "deep_links") == 0) {
        if (QWidget* window = r->topLevelWindow()) window->installEventFilter(new ShowReporter(window));
    }
#ifdef FAKE_REQUEST_EXIT
    r->requestExit(FAKE_REQUEST_EXIT);
#endif
}
