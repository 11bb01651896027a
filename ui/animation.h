#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <functional>

// Animation helpers for the effects the screens name.
//
//   ui::fadeIn(title, {.durationMs = 800, .delayMs = 500});
//   ui::animateEffect(logo, ui::EffectKind::Scale, 0.0, 1.0,
//                     {.durationMs = 800, .curve = ui::curves::easeOutBack()});
//   ui::animateEffect(avatar, ui::EffectKind::Scale, 1.0, 1.08,
//                     {.durationMs = 2000, .repeatReverse = true});   // pulse for ever
//   ui::shake(errorText, {.durationMs = 400}, 6.0);                    // 6 px
//   auto* lp = new ui::PressAndHold(card);    // tapped() / longPressed()
//
// The effects draw the widget through one TransformEffect (opacity, scale,
// rotation, tint and a sideways offset together); input still goes to the
// widget's own place. Durations go through ui::timing::scaled().
namespace ui {

namespace curves {
// The cubic Bézier curves the screens use, by their common names.
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2);
QEasingCurve standard();      // 0.4, 0.0, 0.2, 1.0 (fast out, slow in)
QEasingCurve ease();          // 0.25, 0.1, 0.25, 1.0
QEasingCurve easeIn();        // 0.42, 0.0, 1.0, 1.0
QEasingCurve easeOut();       // 0.0, 0.0, 0.58, 1.0
QEasingCurve easeInOut();     // 0.42, 0.0, 0.58, 1.0
QEasingCurve easeOutCubic();  // 0.215, 0.61, 0.355, 1.0
QEasingCurve easeInOutCubic();// 0.645, 0.045, 0.355, 1.0
QEasingCurve easeOutBack();   // 0.175, 0.885, 0.32, 1.275 (overshoots)
QEasingCurve linear();
}  // namespace curves

class TransformEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit TransformEffect(QObject* parent = nullptr);
    // The widget's effect, created on first use (replacing any other effect).
    static TransformEffect* of(QWidget* widget);

    qreal opacity() const { return m_opacity; }
    qreal scale() const { return m_scale; }
    qreal rotation() const { return m_rotation; }  // degrees, clockwise
    QColor tint() const { return m_tint; }
    qreal tintStrength() const { return m_tintStrength; }
    QPointF offset() const { return m_offset; }
    // Where scale and rotation pivot, as a share of the widget's size.
    QPointF origin() const { return m_origin; }

    void setOpacity(qreal v);
    void setScale(qreal v);
    void setRotation(qreal degrees);
    void setTint(const QColor& color, qreal strength);
    void setOffset(const QPointF& offset);
    void setOrigin(const QPointF& origin);
    bool isIdentity() const;

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    // The widget the effect is set on (none while it is set on no widget).
    QWidget* widget() const;
    // Where the widget draws with the effect, in its own coordinates.
    QRectF drawnRect() const;
    // Draws again what changed when the widget's drawn place was `before`.
    void moved(const QRectF& before);

    qreal m_opacity = 1.0;
    qreal m_scale = 1.0;
    qreal m_rotation = 0.0;
    QColor m_tint = Qt::transparent;
    qreal m_tintStrength = 0.0;
    QPointF m_offset;
    QPointF m_origin{0.5, 0.5};
};

enum class EffectKind { Fade, Scale, Rotation, Tint, Shake };

struct AnimOptions {
    int durationMs = 300;
    int delayMs = 0;
    QEasingCurve curve = curves::easeOut();
    bool repeatReverse = false;  // back and forth for ever
    QColor tint = Qt::white;     // Tint: the colour; from/to are its strength
    double shakeHz = 8.0;        // Shake: swings per second; from/to unused
};

// Animates `kind` on `target` from `from` to `to` (opacity, scale factor,
// degrees, tint strength; Shake: `to` is the swing in pixels). The animation
// belongs to `target` and stops with it. Returns it (started).
QVariantAnimation* animateEffect(QWidget* target, EffectKind kind, qreal from, qreal to,
                                 const AnimOptions& options = {});
QVariantAnimation* fadeIn(QWidget* target, const AnimOptions& options = {});
QVariantAnimation* shake(QWidget* target, const AnimOptions& options, qreal pixels);

// Tap and press-and-hold for mouse input. A hold lasts the platform's
// press-and-hold interval (QStyleHints::mousePressAndHoldInterval); moving
// further than the drag distance cancels both. With the hold switched off a
// press let go inside is a tap however long it was held.
class PressAndHold : public QObject {
    Q_OBJECT
public:
    explicit PressAndHold(QWidget* target);
    int intervalMs() const;
    // For tests: a fixed interval instead of the platform's.
    void setIntervalMs(int ms) { m_interval = ms; }
    // On by default.
    void setHoldEnabled(bool enabled);
    bool isHoldEnabled() const { return m_holdEnabled; }

signals:
    void tapped();
    void longPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_target;
    class QTimer* m_timer;
    QPointF m_pressPos;
    bool m_pressed = false;
    bool m_held = false;
    bool m_holdEnabled = true;
    int m_interval = -1;
};

}  // namespace ui
