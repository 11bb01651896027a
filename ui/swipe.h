#pragma once

#include <functional>

class QWidget;

namespace ui {

// Pages that a sideways gesture over `area` turns: a mouse drag to the left
// or a touchpad's (or tilting wheel's) scroll to the right gives step +1,
// the next page; the other way -1, the previous one. A drag that turns a
// page clicks nothing it started on; one that starts in a text field, a
// slider or a sideways-scrolling row is theirs; a sideways scroll that
// something inside the area takes (a row that scrolls) is theirs too. One
// continuous scroll turns one page. It works as long as `area` lives.
//
//   ui::addSwipe(tabs->findChild<QStackedWidget*>(), [tabs](int step) {
//       tabs->setCurrentIndex(qBound(0, tabs->currentIndex() + step, tabs->count() - 1));
//   });
void addSwipe(QWidget* area, std::function<void(int step)> onSwipe);

}  // namespace ui
