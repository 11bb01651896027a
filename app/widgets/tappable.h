#pragma once

#include <QWidget>
#include <optional>

#include "ui/pressable.h"

namespace ui {
class PressAndHold;
}

// A surface that acts on a tap without being a button: a card, a chip, a
// row, an avatar. A left click released inside it, or an activation key
// (Return, Enter, Space, Select) pressed while it has the focus (once per
// press, not on auto-repeat or release), emits tapped(). With a long press switched on, a press held
// for the platform's press-and-hold interval, or a right click, emits
// longPressed() instead. The pointer over it is the hand; it takes the focus
// by tab and click. Assistive technology sees a button named by its
// accessible name, with a press action and, with the long press, a menu
// action.
//
//   auto* card = new Tappable(parent);
//   card->setAccessibleName(title);
//   connect(card, &Tappable::tapped, this, [this] { open(); });
class Tappable : public QWidget, public ui::Pressable {
    Q_OBJECT
public:
    explicit Tappable(QWidget* parent = nullptr);

    // Makes a held press (or a right click) a long press: longPressed()
    // instead of tapped(). Off by default, where a press that is held and
    // then released inside is a tap like any other.
    void setLongPressEnabled(bool enabled);
    bool isLongPressEnabled() const { return m_hold != nullptr; }
    // For tests: a fixed press-and-hold interval instead of the platform's.
    void setLongPressIntervalMs(int ms);

    // While it has the focus, a red ring of 3 px with corners of `radius`
    // is drawn along its edge (over what a subclass paints before calling
    // Tappable::paintEvent). Off by default.
    void setFocusRing(qreal radius);

    void accessiblePress() override { emit tapped(); }
    bool hasAccessibleMenu() const override { return isLongPressEnabled(); }
    void accessibleMenu() override;
    // One of a set of choices (an avatar tile): read as a radio button,
    // checked while `chosen`; empty (the default) for a plain button.
    void setAccessibleChoice(std::optional<bool> chosen);
    std::optional<bool> accessibleChoice() const override { return m_choice; }

signals:
    void tapped();
    void longPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ui::PressAndHold* m_hold = nullptr;
    qreal m_ringRadius = -1;  // below 0: no ring
    bool m_pressed = false;
    std::optional<bool> m_choice;
};
