#pragma once

#include <QKeyEvent>

namespace ui {

// The key labelled "Select" (a remote's centre key). Qt's X11 keyboard
// leaves the Select keysym (0xff60) without a Qt key, so there it arrives as
// key 0 carrying that keysym.
inline bool isSelectKey(const QKeyEvent* event) {
    constexpr quint32 kX11SelectKeysym = 0xff60;
    return event->key() == Qt::Key_Select ||
           (event->key() == 0 && event->nativeVirtualKey() == kX11SelectKeysym);
}

// The keys that activate the focused control, the toolkit's one rule:
// Return, Enter (the keypad's too), Space and Select. With Control, Alt or
// Meta held they are shortcuts, not activation.
inline bool isActivationKey(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return true;
    default: return isSelectKey(event);
    }
}

// Whether a key event activates the focused control: the press of an
// activation key, once per press (its auto-repeats and its release do not).
// A control takes every event of those keys (accepts it) and acts when this
// says so:
//
//   void Card::keyPressEvent(QKeyEvent* e) {
//       if (!ui::isActivationKey(e)) return QWidget::keyPressEvent(e);
//       e->accept();
//       if (ui::activates(e)) open();
//   }
inline bool activates(const QKeyEvent* event) {
    return event->type() == QEvent::KeyPress && !event->isAutoRepeat() && isActivationKey(event);
}

// Makes every focused button (QAbstractButton: push, tool, check buttons)
// click once on the press of an activation key, instead of Qt's own mix
// (Space on release, Return only in dialogs, Select never). Idempotent;
// applyTheme and initToolkit call it.
void installActivationKeys();

}  // namespace ui
