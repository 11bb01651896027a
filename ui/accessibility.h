#pragma once

#include <QAccessible>
#include <QLineEdit>

class QAbstractButton;
class QAction;
class QLabel;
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

// Makes `label` a heading for assistive technology, named by its text (the
// words, without decorative emoji). Call again after its text changes.
void markHeading(QLabel* label);

// A checkable button that picks one of a set, read as what it is instead of
// a check box: QAccessible::PageTab (a tab of a bar; its checked state is
// the tab's selected state, readers say "selected") or
// QAccessible::RadioButton (one choice of a group; "checked"). Its holder
// gets the matching group role with setAccessibleRole (PageTabList, or
// RadioButton's holder a Grouping). The press action clicks it.
//
//   ui::setChoiceRole(tab, QAccessible::PageTab);
//   ui::setAccessibleRole(bar, QAccessible::PageTabList);
void setChoiceRole(QAbstractButton* button, QAccessible::Role role);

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

// Keeps `widget` (and what it holds) out of what assistive technology sees:
// for looks that say nothing of their own, such as an icon-font glyph, a
// picture or a divider. Qt's accessible interfaces leave out of their child
// lists the widgets that carry its reserved object name "qt_rubberband", so
// this sets that name; a later setObjectName() shows the widget again.
// ui::iconLabel() hides the icons it makes.
void hideFromAccessibility(QWidget* widget);
bool isHiddenFromAccessibility(const QWidget* widget);

// `text` as a reader should say it: without decorative emoji ("Tendencias 🔥"
// is "Tendencias") and icon-font glyphs, blanks folded and trimmed.
QString spokenText(const QString& text);

// Says `text` once to a listening reader, whatever has the focus: a small
// notification of the window that holds `context` (a tuned channel, the page
// a tab shows) shown with that text. The last text stays its name, so what
// was said can be read back from the tree.
void announce(QWidget* context, const QString& text);
// The last text announce() gave in the window of `context` (for tests).
QString lastAnnouncement(const QWidget* context);

// Tab and Shift+Tab inside `root` follow its reading order, whenever its
// parts were built: `first` (its parts read before the rest, such as an app
// bar that lies over the content), then the rest in the order of their
// layouts (a column top to bottom, a row left to right), widgets outside
// any layout after the laid-out ones of their parent; hidden parts are
// left out. A widget that takes Tab focus is one stop (what it holds is its
// own); a scroll area is a holder. The order is put right
// before each Tab press inside `root` (installFocusRules does it).
void setReadingOrder(QWidget* root, const QList<QWidget*>& first = {});
// The stops of `root` in that order (for tests).
QList<QWidget*> readingOrder(QWidget* root);

// The application's focus rules for assistive technology; idempotent,
// initToolkit calls it:
// - containers take no focus: scroll areas that are not item views or text
//   editors are left by Tab, which goes to what they hold (and scrolls it
//   into view); unnamed page stacks are plain holders, not panes to announce;
// - buttons and plain-text labels that show decorative emoji and have no
//   name of their own are named by their words (spokenText), when shown;
// - a text field that gets the focus is announced: Qt (6.4) reports the
//   field's caret and selection before its focus, and a reader that meets
//   the caret first takes the field as already said and says nothing;
// - an item view that gets the focus announces its current item after
//   itself (Qt tells the item first, so readers name only the list).
void installFocusRules();

}  // namespace ui
