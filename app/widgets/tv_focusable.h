#pragma once

#include <QGraphicsEffect>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/pressable.h"

class QPainter;
class QVariantAnimation;
namespace ui {
class PressAndHold;
}

// The focus wrapper of the catalogue's tappable cards, chips and buttons.
//
//   auto* card = new TVFocusable(poster, [=] { open(movie); });   // scale 1.05, radius 12
//   auto* chip = new TVFocusable(box, onTap, {}, 1.05, 8);
//
// While it has keyboard focus the content grows to `scale` from its top-left
// corner and gets a 3 px red border with a red glow; the change runs
// linearly over 200 ms. A click runs onTap, a press-and-hold or a right click
// runs onLongPress; without onLongPress a held click is a tap. The
// activation keys (Return, Enter, Space, Select) run onTap once per press
// (not on auto-repeat or release); every other key passes on to the screen.
class TVFocusable : public QWidget, public ui::Pressable {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    static constexpr qreal kDefaultScale = 1.05;
    static constexpr qreal kDefaultRadius = 12.0;
    static constexpr int kAnimationMs = 200;

    TVFocusable(QWidget* child, Action onTap, Action onLongPress = {}, qreal scale = kDefaultScale,
                std::optional<qreal> borderRadius = std::nullopt, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    qreal borderRadius() const { return _radius; }
    qreal scale() const { return _scale; }
    bool isFocusedLook() const { return _isFocused; }
    // 0 (plain) to 1 (fully focused), as the animation stands.
    qreal focusProgress() const;

    void setOnTap(Action onTap) { _onTap = std::move(onTap); }
    // A shadow under the content at all times (a card's own), scaled with it.
    void setShadow(const QColor& color, QPointF offset, qreal blur);
    void setOnLongPress(Action onLongPress);

    void accessiblePress() override { tap(); }
    bool hasAccessibleMenu() const override { return bool(_onLongPress); }
    void accessibleMenu() override { longPress(); }
    // One of a set of choices (a season chip): read as a radio button,
    // checked while `chosen`; empty (the default) for a plain button.
    void setAccessibleChoice(std::optional<bool> chosen);
    std::optional<bool> accessibleChoice() const override { return _choice; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setFocused(bool focused);
    void tap();
    void longPress();

    QWidget* _child;
    Action _onTap;
    Action _onLongPress;
    qreal _scale;
    qreal _radius;
    bool _isFocused = false;
    std::optional<bool> _choice;
    class FocusLookEffect* _effect;
    QVariantAnimation* _animation;
    ui::PressAndHold* _press;
};

// The focus look on its own, for item delegates that cannot hold a widget.
// `rect` is the plain cell; `progress` runs from 0 (none) to 1 (focused).
namespace focuslook {
inline constexpr qreal kBorderWidth = 3.0;
inline constexpr qreal kGlowBlur = 15.0;
inline constexpr qreal kGlowSpread = 2.0;
inline constexpr qreal kGlowOpacity = 0.5;
// How far the look reaches outside the scaled cell.
inline constexpr qreal kOutset = kGlowSpread + kGlowBlur;
// The cell scaled from its top-left corner.
QRectF scaledRect(const QRectF& rect, qreal scale, qreal progress);
void paintGlow(QPainter& painter, const QRectF& scaled, qreal radius, qreal progress);
void paintBorder(QPainter& painter, const QRectF& scaled, qreal radius, qreal progress);
// Runs `animation` (whose values the caller applies) from `from` to `target`
// over the 200 ms of the look, or the part of them left when a change under
// way is reversed; with animations off, `apply` gets `target` at once.
void animate(QVariantAnimation* animation, qreal from, qreal target, const std::function<void(qreal)>& apply);
}  // namespace focuslook

// Draws a widget scaled from its top-left corner, clipped to its corner
// radius, with the focus glow below and the border above.
class FocusLookEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    FocusLookEffect(qreal scale, qreal radius, QObject* parent = nullptr);
    void setProgress(qreal progress);
    qreal progress() const { return _progress; }
    // A soft shadow of `color` under the widget, moved by `offset` and
    // spread over `blur`; a transparent colour: none.
    void setShadow(const QColor& color, QPointF offset, qreal blur);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    qreal _scale;
    qreal _radius;
    qreal _progress = 0.0;
    QColor _shadow{Qt::transparent};
    QPointF _shadowOffset;
    qreal _shadowBlur = 0.0;
};
