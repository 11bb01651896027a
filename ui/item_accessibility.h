#pragma once

#include <QModelIndex>
#include <functional>

class QAbstractItemView;

// Item views whose items open something when tapped (a grid of posters, a
// row of posters): assistive technology sees the view as a list of its
// model's rows, each a list item named by Qt::AccessibleTextRole (else
// Qt::DisplayRole), described by Qt::AccessibleDescriptionRole, focused
// while it is the current item of the focused view, and with a press action
// that does what a tap on it does. Qt's own items only offer "Toggle", which
// selects without opening.
//
//   ui::setItemActivation(grid, [this](const QModelIndex& i) { open(i); });
//
// `activate` runs from the event loop (it may close the page that holds the
// view). One call per view; the view keeps the callback.
namespace ui {

void setItemActivation(QAbstractItemView* view, std::function<void(const QModelIndex&)> activate);
// Whether setItemActivation() was called for `view`.
bool hasItemActivation(const QAbstractItemView* view);

}  // namespace ui
