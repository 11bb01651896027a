#pragma once

#include <QAccessible>
#include <functional>

class QWidget;

namespace ui {

// What assistive technology (AT-SPI on Linux) is told about a custom-drawn
// control that Qt would show as an anonymous panel.
struct AccessibleControl {
    AccessibleControl(QAccessible::Role r, std::function<void()> p = {}, std::function<void()> m = {},
                      std::function<bool()> h = {})
        : role(r), press(std::move(p)), menu(std::move(m)), hasMenu(std::move(h)) {}

    QAccessible::Role role;
    // The press action ("Press"); none when empty.
    std::function<void()> press;
    // The context action ("ShowMenu", a long press or a right click); listed
    // only while `hasMenu` answers true (always when `hasMenu` is empty and
    // `menu` is set).
    std::function<void()> menu;
    std::function<bool()> hasMenu;
};

// Gives `widget` the role and actions of `control`. Call it before the
// widget's accessible name is set (the first query of the tree caches the
// interface). Its name stays QWidget::accessibleName().
void setAccessibleControl(QWidget* widget, AccessibleControl control);

}  // namespace ui
