#include "ui/keys.h"

#include <QAbstractButton>
#include <QApplication>

namespace ui {
namespace {

class ActivationKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isEnabled()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isActivationKey(key)) return false;
        // A key a focused child left unhandled, on its way up to the button,
        // is not the button's.
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus != button && button->isAncestorOf(focus)) return false;
        key->accept();
        // The key is the button's, not a shortcut's.
        if (type == QEvent::ShortcutOverride) return true;
        if (activates(key)) button->click();
        return true;
    }
};

}  // namespace

void installActivationKeys() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    static const char* const kInstalled = "_reelvane_activation_keys";
    if (app->property(kInstalled).toBool()) return;
    app->setProperty(kInstalled, true);
    app->installEventFilter(new ActivationKeys(app));
}

}  // namespace ui
