#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// The pieces both players are framed with.
namespace player_chrome {

// A flat round icon button named `name` (its tooltip too). It never takes
// the keyboard focus: the players' keys belong to the player itself.
QPushButton* iconButton(const QString& icon, const QString& name, QWidget* parent, int pixelSize = 28);

// A top bar row: the back button (it pops the page of `page`) and the title,
// which takes the free width and is cut when too long. Buttons added to
// `row` after it line up at the right.
struct TopBar {
    QWidget* bar = nullptr;
    QHBoxLayout* row = nullptr;
    QLabel* title = nullptr;
};
TopBar makeTopBar(QWidget* page, const QString& title, int titleSize, int titleWeight);

// A page holding only the red loading spinner, in its centre.
QWidget* spinnerPage(QWidget* parent);

// Paints `page` black behind everything it holds.
void makeBlack(QWidget* page);

}  // namespace player_chrome
