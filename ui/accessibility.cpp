#include "ui/accessibility.h"

#include <QAccessibleWidget>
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

}  // namespace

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

}  // namespace ui
