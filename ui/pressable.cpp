#include "ui/pressable.h"

#include <QAccessibleWidget>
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

    void doAction(const QString& action) override {
        Pressable* p = pressable();
        if (p && action == pressAction())
            p->accessiblePress();
        else if (p && action == showMenuAction() && p->hasAccessibleMenu())
            p->accessibleMenu();
        else
            QAccessibleWidget::doAction(action);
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
