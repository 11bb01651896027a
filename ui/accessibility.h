#pragma once

#include <QAccessible>
#include <QLineEdit>

class QAction;
class QIcon;
class QWidget;

namespace ui {

// Tells assistive technology (AT-SPI on Linux) what a plain widget is (a
// list, one of its items, a dialog) where Qt would show an anonymous panel.
// Its name stays QWidget::accessibleName(). Tappable widgets that are not
// buttons are ui::Pressable instead.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
// Whether setAccessibleRole gave `widget` a role.
bool hasAccessibleRole(const QWidget* widget);

// Shows `icon` inside `edit` at `position` as a picture only, for icons that
// do nothing when pressed (the magnifier of a search field): a click on it
// reaches the field, and assistive technology sees an image instead of an
// unnamed button. Icons that act are plain QLineEdit::addAction actions
// with a text, which names their button.
QAction* addFieldIcon(QLineEdit* edit, const QIcon& icon, QLineEdit::ActionPosition position);

// Scroll areas (QScrollArea, plain QAbstractScrollArea) get an accessible
// interface whose child(index) is nullptr for an index it does not have.
// Qt's own (6.4) reads past its list of children, which crashes the
// program when a reader that counted n + 1 children asks for child n after a
// scroll bar was hidden (the navigator hides every scroll bar of a page it
// covers). The children are Qt's: the viewport, the containers of the shown
// scroll bars, the shown corner widget. Idempotent; initToolkit calls it.
void installScrollAreaAccessibility();

}  // namespace ui
