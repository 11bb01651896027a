#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ui {
namespace {

// Carries a widget's control description; a child object, so it goes with it.
class ControlHolder : public QObject {
public:
    ControlHolder(QWidget* widget, AccessibleControl c) : QObject(widget), control(std::move(c)) {
        setObjectName(QStringLiteral("ui-accessible-control"));
    }
    AccessibleControl control;
};

ControlHolder* holderOf(QObject* object) {
    for (QObject* child : object->children())
        if (child->objectName() == QLatin1String("ui-accessible-control")) return static_cast<ControlHolder*>(child);
    return nullptr;
}

class ControlInterface : public QAccessibleWidget {
public:
    ControlInterface(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override {
        QStringList names;
        ControlHolder* holder = holderOf(widget());
        if (holder && holder->control.press) names << pressAction();
        if (holder && hasMenu(holder->control)) names << showMenuAction();
        if (widget()->focusPolicy() != Qt::NoFocus) names << setFocusAction();
        return names;
    }

    void doAction(const QString& action) override {
        // A copy: the action may delete the widget.
        ControlHolder* holder = holderOf(widget());
        if (!holder) return;
        const AccessibleControl control = holder->control;
        if (action == pressAction() && control.press)
            control.press();
        else if (action == showMenuAction() && hasMenu(control))
            control.menu();
        else
            QAccessibleWidget::doAction(action);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->focusPolicy() != Qt::NoFocus) s.focusable = true;
        return s;
    }

private:
    static bool hasMenu(const AccessibleControl& c) { return c.menu && (!c.hasMenu || c.hasMenu()); }
};

QAccessibleInterface* controlFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    ControlHolder* holder = holderOf(object);
    if (!holder) return nullptr;
    return new ControlInterface(static_cast<QWidget*>(object), holder->control.role);
}

}  // namespace

void setAccessibleControl(QWidget* widget, AccessibleControl control) {
    static const bool installed = [] {
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    Q_UNUSED(installed);
    if (ControlHolder* holder = holderOf(widget))
        holder->control = std::move(control);
    else
        new ControlHolder(widget, std::move(control));
    // An interface made before (an event of the widget's construction while
    // a reader listens) has the plain role: it goes, and the next query
    // makes ours. Asking makes ours at once when there was none.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && !dynamic_cast<ControlInterface*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

}  // namespace ui
