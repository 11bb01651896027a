#include "ui/accessibility.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QAction>
#include <QScrollBar>
#include <QToolButton>
#include <QWidget>

namespace ui {
namespace {

const char* const kRoleProperty = "_ui_accessible_role";

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}

    int childCount() const override { return int(shownChildren().size()); }

    QAccessibleInterface* child(int index) const override {
        const QWidgetList children = shownChildren();
        if (index < 0 || index >= children.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object()) return -1;
        return int(shownChildren().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QWidgetList shownChildren() const {
        QWidgetList out;
        auto* area = qobject_cast<QAbstractScrollArea*>(widget());
        if (!area) return out;
        if (QWidget* viewport = area->viewport()) out << viewport;
        for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            if (bar && bar->isVisible() && bar->parentWidget()) out << bar->parentWidget();
        }
        if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible()) out << corner;
        return out;
    }
};

// Asked once for each class of the object's chain, the most derived first:
// taking only these two names leaves item views and text editors to their
// own interfaces, which are found at their own class before this one.
QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea")) return nullptr;
    if (!qobject_cast<QAbstractScrollArea*>(object)) return nullptr;
    return new ScrollAreaAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void installScrollAreaAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(scrollAreaFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, int(role));
    // An interface made before (an event of the widget's construction while
    // a reader listens) has the plain role: it goes, and the next query
    // makes one with the role. Asking makes that one at once when there was none.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && existing->role() != role) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

bool hasAccessibleRole(const QWidget* widget) { return widget->property(kRoleProperty).isValid(); }

QAction* addFieldIcon(QLineEdit* edit, const QIcon& icon, QLineEdit::ActionPosition position) {
    QAction* action = edit->addAction(icon, position);
    // The field draws the action as a tool button of its own.
    for (QToolButton* button : edit->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->defaultAction() != action) continue;
        button->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setFocusPolicy(Qt::NoFocus);
        setAccessibleRole(button, QAccessible::Graphic);
    }
    return action;
}

}  // namespace ui
