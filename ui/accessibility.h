#pragma once

#include <QAccessible>

class QWidget;

namespace ui {

// Tells assistive technology (AT-SPI on Linux) what a plain widget is (a
// list, one of its items, a dialog) where Qt would show an anonymous panel.
// Its name stays QWidget::accessibleName(). Tappable widgets that are not
// buttons are ui::Pressable instead.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

}  // namespace ui
