/*
 * Animates widgets by drawing them through one TransformEffect and recognises tap and
 * press-and-hold on them. animateEffect gets or creates the widget's effect with
 * TransformEffect::of, then feeds each animation value through apply() into one effect setter.
 * Setters that change geometry call moved() to repaint only the old and new drawn area. When an
 * animation finishes and the effect is back at identity, the effect is removed. PressAndHold is an
 * event filter on its target that turns left-button presses and releases into tapped() or
 * longPressed().
 */
#include "ui/animation.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <cmath>

#include "ui/timing.h"

namespace ui {

namespace curves {

// The segment runs from (0,0) to (1,1), with the two given control points shaping it.
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return c;
}
QEasingCurve standard() { return cubic(0.4, 0.0, 0.2, 1.0); }
QEasingCurve ease() { return cubic(0.25, 0.1, 0.25, 1.0); }
QEasingCurve easeIn() { return cubic(0.42, 0.0, 1.0, 1.0); }
QEasingCurve easeOut() { return cubic(0.0, 0.0, 0.58, 1.0); }
QEasingCurve easeInOut() { return cubic(0.42, 0.0, 0.58, 1.0); }
QEasingCurve easeOutCubic() { return cubic(0.215, 0.61, 0.355, 1.0); }
QEasingCurve easeInOutCubic() { return cubic(0.645, 0.045, 0.355, 1.0); }
QEasingCurve easeOutBack() { return cubic(0.175, 0.885, 0.32, 1.275); }
QEasingCurve linear() { return QEasingCurve(QEasingCurve::Linear); }

}  // namespace curves

// ----------------------------------------------------------- TransformEffect

TransformEffect::TransformEffect(QObject* parent) : QGraphicsEffect(parent) {}

// A widget with an existing TransformEffect keeps it, so several animations on one widget share
// it; the new effect is parented to the widget, which is what widget() relies on.
TransformEffect* TransformEffect::of(QWidget* widget) {
    if (auto* e = qobject_cast<TransformEffect*>(widget->graphicsEffect())) return e;
    auto* e = new TransformEffect(widget);
    widget->setGraphicsEffect(e);
    return e;
}

// Opacity leaves the drawn rectangle unchanged, so a plain update() is enough.
void TransformEffect::setOpacity(qreal v) {
    m_opacity = qBound(0.0, v, 1.0);
    update();
}
// The rectangle is taken before the change so moved() can repaint both where the widget was and
// where it now draws.
void TransformEffect::setScale(qreal v) {
    const QRectF before = drawnRect();
    m_scale = qMax(0.0, v);
    moved(before);
}
void TransformEffect::setRotation(qreal degrees) {
    const QRectF before = drawnRect();
    m_rotation = degrees;
    moved(before);
}
void TransformEffect::setTint(const QColor& color, qreal strength) {
    m_tint = color;
    m_tintStrength = qBound(0.0, strength, 1.0);
    update();
}
void TransformEffect::setOffset(const QPointF& offset) {
    const QRectF before = drawnRect();
    m_offset = offset;
    moved(before);
}
void TransformEffect::setOrigin(const QPointF& origin) {
    const QRectF before = drawnRect();
    m_origin = origin;
    moved(before);
}

// Yields nullptr once another effect has replaced this one, even though the parent is still the
// widget.
QWidget* TransformEffect::widget() const {
    auto* w = qobject_cast<QWidget*>(parent());
    return w && w->graphicsEffect() == this ? w : nullptr;
}

QRectF TransformEffect::drawnRect() const {
    const QWidget* w = widget();
    return w ? boundingRectFor(QRectF(w->rect())) : QRectF();
}

// Told that the bounding rectangle changed, Qt draws the widget's whole
// parent again (for every frame of an animation of it); the parent is drawn
// again here only where the widget was and where it is now.
void TransformEffect::moved(const QRectF& before) {
    QWidget* w = widget();
    QWidget* parent = w ? w->parentWidget() : nullptr;
    // With no parent widget to repaint partially, Qt is told the bounding rectangle changed and
    // repaints as it sees fit.
    if (!parent) {
        updateBoundingRect();
        update();
        return;
    }
    const QRectF after = drawnRect();
    // Example: a 100x50 widget at (10,20) scaled from 1 to 1.2 about its centre draws at
    // (-10,-5,120,60); translated by pos that is (0,15,120,60), widened by one pixel on each side
    // to cover rounding.
    if (after != before)
        parent->update(before.united(after).translated(w->pos()).toAlignedRect().adjusted(-1, -1, 1, 1));
    update();
}

// A tint with zero strength or a transparent colour counts as no tint; origin is not checked
// because it changes nothing on its own.
bool TransformEffect::isIdentity() const {
    return qFuzzyCompare(m_opacity, 1.0) && qFuzzyCompare(m_scale, 1.0) &&
           qFuzzyIsNull(m_rotation) && (m_tintStrength <= 0.0 || m_tint.alpha() == 0) &&
           m_offset.isNull();
}

namespace {
// Points are scaled, then rotated about the pivot, then shifted by offset. Example: rect
// (0,0,100,50) with origin (0.5,0.5) gives pivot (50,25).
QTransform transformFor(const QRectF& rect, qreal scale, qreal rotation, QPointF origin,
                        QPointF offset) {
    const QPointF pivot = rect.topLeft() + QPointF(rect.width() * origin.x(), rect.height() * origin.y());
    QTransform t;
    t.translate(offset.x(), offset.y());
    t.translate(pivot.x(), pivot.y());
    t.rotate(rotation);
    t.scale(scale, scale);
    t.translate(-pivot.x(), -pivot.y());
    return t;
}
}  // namespace

// Because it is united with the untransformed rectangle, a shrinking widget still reports at least
// its own area, so the area it left gets repainted.
QRectF TransformEffect::boundingRectFor(const QRectF& rect) const {
    return rect.united(transformFor(rect, m_scale, m_rotation, m_origin, m_offset).mapRect(rect));
}

// The widget is always drawn into a picture first, also when the effect
// changes nothing: handed this painter, the widget tree would paint a widget
// inside it that has an effect of its own with a second painter on the same
// device, which cannot begin, and that widget would be missing from the frame.
void TransformEffect::draw(QPainter* painter) {
    // A widget that is fully transparent or scaled to zero draws nothing at all.
    if (m_opacity <= 0.0 || m_scale <= 0.0) return;
    QPoint offset;
    QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pm.isNull()) return;
    if (isIdentity()) {
        painter->drawPixmap(offset, pm);
        return;
    }
    // SourceAtop colours only the opaque pixels of the picture; strength scales the colour's
    // alpha, so white at strength 0.5 is painted at half alpha.
    if (m_tintStrength > 0.0 && m_tint.alpha() > 0) {
        QPainter tp(&pm);
        tp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QColor c = m_tint;
        c.setAlphaF(float(c.alphaF() * m_tintStrength));
        tp.fillRect(pm.rect(), c);
    }
    // This is the same rectangle and transform as boundingRectFor, so the pivot matches the area
    // Qt reserved.
    const QRectF src = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setTransform(transformFor(src, m_scale, m_rotation, m_origin, m_offset), true);
    // Multiplying by the painter's opacity keeps an enclosing fade in effect.
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->drawPixmap(offset, pm);
    painter->restore();
}

// ------------------------------------------------------------------ animate

namespace {
void apply(TransformEffect* e, EffectKind kind, qreal value, const AnimOptions& o, qreal t) {
    switch (kind) {
    case EffectKind::Fade: e->setOpacity(value); break;
    case EffectKind::Scale: e->setScale(value); break;
    case EffectKind::Rotation: e->setRotation(value); break;
    case EffectKind::Tint: e->setTint(o.tint, value); break;
    case EffectKind::Shake: {
        // Swings of `value` pixels, dying away so the widget ends at rest.
        const double seconds = o.durationMs / 1000.0;
        // Example: 400 ms at 8 Hz, t = 0.25 gives sin(1.6π) ≈ -0.95 times 0.75 ≈ -0.71, so a
        // 6-pixel shake sits about 4.3 px to the left. Seconds use the unscaled duration.
        const double swing = std::sin(t * seconds * o.shakeHz * 2.0 * M_PI) * (1.0 - t);
        e->setOffset(QPointF(value * swing, 0));
        break;
    }
    }
}
}  // namespace

QVariantAnimation* animateEffect(QWidget* target, EffectKind kind, qreal from, qreal to,
                                 const AnimOptions& options) {
    QPointer<QWidget> widget(target);
    TransformEffect* effect = TransformEffect::of(target);
    auto* anim = new QVariantAnimation(target);
    // A shake animates progress from 0 to 1 linearly; `to` is kept as the amplitude handed to
    // apply().
    const bool shaking = kind == EffectKind::Shake;
    anim->setStartValue(shaking ? 0.0 : from);
    anim->setEndValue(shaking ? 1.0 : to);
    anim->setDuration(qMax(0, timing::scaled(options.durationMs)));
    anim->setEasingCurve(shaking ? curves::linear() : options.curve);
    QPointer<TransformEffect> fx(effect);
    // fx turns null if the effect is deleted, for example when another effect replaces it, and
    // values then stop being applied.
    auto onValue = [fx, kind, options, to](const QVariant& v) {
        if (!fx) return;
        const qreal value = v.toReal();
        apply(fx, kind, kind == EffectKind::Shake ? to : value, options, value);
    };
    QObject::connect(anim, &QVariantAnimation::valueChanged, anim, onValue);
    // The start value shows at once, also during the delay.
    apply(effect, kind, shaking ? to : from, options, 0.0);
    // Whatever apply() set at t = 0, a shake starts with no offset.
    if (shaking) effect->setOffset(QPointF());
    // With repeatReverse the direction flips and the animation restarts, so the cleanup below is
    // never reached; the loop ends when the widget, which owns the animation, is destroyed.
    QObject::connect(anim, &QVariantAnimation::finished, anim, [anim, widget, fx, options, kind, to, onValue] {
        if (options.repeatReverse && widget) {
            anim->setDirection(anim->direction() == QAbstractAnimation::Forward
                                   ? QAbstractAnimation::Backward
                                   : QAbstractAnimation::Forward);
            anim->start();
            return;
        }
        // The end value is applied again so the last frame is exact.
        onValue(anim->endValue());
        if (kind == EffectKind::Shake && fx) fx->setOffset(QPointF());
        // A finished effect that changes nothing is taken off, so the widget
        // paints directly again.
        if (widget && fx && fx->isIdentity() && widget->graphicsEffect() == fx)
            widget->setGraphicsEffect(nullptr);
        Q_UNUSED(to);
    });
    // The timer is tied to anim, so if the animation is deleted during the delay it never starts.
    const int delay = timing::scaled(options.delayMs);
    if (delay > 0) {
        QTimer::singleShot(delay, anim, [anim] { anim->start(); });
    } else {
        anim->start();
    }
    return anim;
}

QVariantAnimation* fadeIn(QWidget* target, const AnimOptions& options) {
    return animateEffect(target, EffectKind::Fade, 0.0, 1.0, options);
}

QVariantAnimation* shake(QWidget* target, const AnimOptions& options, qreal pixels) {
    return animateEffect(target, EffectKind::Shake, 0.0, pixels, options);
}

// --------------------------------------------------------------- PressAndHold

PressAndHold::PressAndHold(QWidget* target) : QObject(target), m_target(target), m_timer(new QTimer(this)) {
    // Single-shot, so each press gives at most one longPressed().
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_pressed) return;
        m_held = true;
        emit longPressed();
    });
    target->installEventFilter(this);
}

void PressAndHold::setHoldEnabled(bool enabled) {
    m_holdEnabled = enabled;
    if (!enabled) m_timer->stop();
}

int PressAndHold::intervalMs() const {
    // A negative m_interval, the default, means the platform's interval is used.
    return m_interval >= 0 ? m_interval : QGuiApplication::styleHints()->mousePressAndHoldInterval();
}

bool PressAndHold::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_target) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A second click in quick succession is another press, so another tap.
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        m_pressed = true;
        m_held = false;
        m_pressPos = me->globalPosition();
        if (m_holdEnabled) m_timer->start(intervalMs());
        // The press is consumed so the target does not react to it on its own.
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Moving more than the drag distance from the press, measured as Manhattan length in
        // global coordinates, cancels both the tap and the hold.
        if (m_pressed && (me->globalPosition() - m_pressPos).manhattanLength() >
                             QGuiApplication::styleHints()->startDragDistance()) {
            m_pressed = false;
            m_timer->stop();
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        const bool wasPressed = m_pressed;
        m_pressed = false;
        m_timer->stop();
        // A tap needs the press still active, no hold fired, and the release inside the target's
        // rectangle.
        if (wasPressed && !m_held && m_target && m_target->rect().contains(me->position().toPoint()))
            emit tapped();
        return true;
    }
    // A widget that is hidden mid-press forgets the press, so no hold fires afterwards.
    case QEvent::Hide:
        m_pressed = false;
        m_timer->stop();
        return false;
    default: return false;
    }
}

}  // namespace ui
