#pragma once

namespace ui {

// Tab bars (QTabBar) tell assistive technology which tab is the selected
// one: each tab is a page tab, selectable, selected while it is the current
// tab (Qt 6.4's own tabs never say so), named by its text, with a press
// action that selects it; the bar is a page tab list. When the bar takes the
// focus, or its current tab changes while it has it, the focus is the
// current tab's, so a reader says the tab rather than only the list.
// Idempotent; helpwidgets::makeTabs calls it.
void installTabBarAccessibility();

}  // namespace ui
