#pragma once

#include <optional>

class QWidget;

namespace ui {

// A widget that acts on a tap without being a button (a card, a chip, a
// menu entry). Assistive technology sees it as a button whose press action
// does what a tap does, and whose menu action does what a long press does
// where it has one; without this such widgets can be read but not used.
//
// One of a set of choices (a season chip, an avatar tile) is a radio button
// instead, checked while it is the chosen one: it returns its state from
// accessibleChoice() and calls notifyAccessibleChoice() when it changes.
class Pressable {
public:
    virtual ~Pressable() = default;
    virtual void accessiblePress() = 0;
    virtual bool hasAccessibleMenu() const { return false; }
    virtual void accessibleMenu() {}
    // Empty: not a choice. Otherwise whether it is the chosen one.
    virtual std::optional<bool> accessibleChoice() const { return std::nullopt; }
};

// Tells a listening reader that `widget`'s choice state changed.
void notifyAccessibleChoice(QWidget* widget);

// Makes every Pressable widget a button with those actions for assistive
// technology. Its parts that show nothing of their own (a picture, a ring,
// a background, an icon, unnamed and not controls) are not objects of
// their own there: the button's name says what they show; nor are parts
// other than labels that only repeat its name (a button it wraps as its
// look, a title line). Controls, labels, other named parts and what holds
// them stay.
// Idempotent; initToolkit calls it.
void installPressableAccessibility();

}  // namespace ui
