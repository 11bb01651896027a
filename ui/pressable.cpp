#include "ui/pressable.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

namespace ui {
namespace {

class PressableAccessible : public QAccessibleWidget {
public:
    explicit PressableAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (Pressable* p = pressable(); p && p->hasAccessibleMenu()) names << showMenuAction();
        return names + QAccessibleWidget::actionNames();
    }

    // The tap runs from the event loop, as a button's animated click does:
    // it may close the page that holds the widget, and the caller still
    // uses this interface after the action returns.
    void doAction(const QString& action) override {
        const bool press = action == pressAction();
        const bool menu = action == showMenuAction();
        if (!pressable() || (!press && !menu)) {
            QAccessibleWidget::doAction(action);
            return;
        }
        QPointer<QWidget> target(widget());
        QMetaObject::invokeMethod(
            target.data(),
            [target, press] {
                Pressable* p = target ? dynamic_cast<Pressable*>(target.data()) : nullptr;
                if (!p) return;
                if (press)
                    p->accessiblePress();
                else if (p->hasAccessibleMenu())
                    p->accessibleMenu();
            },
            Qt::QueuedConnection);
    }

private:
    Pressable* pressable() const { return dynamic_cast<Pressable*>(widget()); }
};

QAccessibleInterface* pressableFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && dynamic_cast<Pressable*>(widget)) return new PressableAccessible(widget);
    return nullptr;
}

}  // namespace

void installPressableAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(pressableFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace ui
