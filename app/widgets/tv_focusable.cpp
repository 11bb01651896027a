/*
 * Draws the keyboard-focus look of a wrapped widget and turns keys, clicks and holds into its two
 * actions. TVFocusable installs a FocusLookEffect as its graphics effect and feeds it the values
 * of its own QVariantAnimation. Focus changes start that animation through focuslook::animate. The
 * effect paints an optional shadow, then the glow, then the scaled and clipped content, then the
 * border, using the same free functions that item delegates call.
 */
#include "app/widgets/tv_focusable.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "ui/keys.h"

#include "ui/animation.h"
#include "ui/palette.h"
#include "ui/timing.h"

namespace focuslook {

// For scale 1.05 at progress 0.5 the factor is 1.025, so a 200×300 cell becomes 205×307.5 with its
// top-left corner fixed.
QRectF scaledRect(const QRectF& rect, qreal scale, qreal progress) {
    const qreal s = 1.0 + (scale - 1.0) * progress;
    return QRectF(rect.topLeft(), rect.size() * s);
}

void paintGlow(QPainter& painter, const QRectF& scaled, qreal radius, qreal progress) {
    if (progress <= 0.0) return;
    // A blurred shadow, drawn as rings that fade out over the blur radius.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Sixteen rings are drawn, one pixel apart from 2 to 17 px out. At full progress the inner
    // ring's alpha is 0.5 × 0.35 = 0.175, fading quadratically to about 0.0007 at the outermost.
    const int rings = int(kGlowBlur);
    for (int i = 0; i <= rings; ++i) {
        const qreal out = kGlowSpread + i;
        const qreal fade = 1.0 - qreal(i) / (rings + 1);
        QColor c = ui::palette::color(ui::palette::kRed);
        c.setAlphaF(float(kGlowOpacity * progress * fade * fade * 0.35));
        painter.setPen(QPen(c, 1.5));
        const QRectF r = scaled.adjusted(-out, -out, out, out);
        painter.drawRoundedRect(r, radius + out, radius + out);
    }
    painter.restore();
}

void paintBorder(QPainter& painter, const QRectF& scaled, qreal radius, qreal progress) {
    if (progress <= 0.0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor c = ui::palette::color(ui::palette::kRed);
    c.setAlphaF(float(progress));
    painter.setPen(QPen(c, kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the rectangle is inset by half the width to keep the stroke
    // inside the scaled cell. A radius of 12 becomes 10.5, and it never goes below zero.
    const qreal half = kBorderWidth / 2;
    painter.drawRoundedRect(scaled.adjusted(half, half, -half, -half), qMax<qreal>(0, radius - half),
                            qMax<qreal>(0, radius - half));
    painter.restore();
}

void animate(QVariantAnimation* animation, qreal from, qreal target, const std::function<void(qreal)>& apply) {
    animation->stop();
    const int ms = ui::timing::scaled(TVFocusable::kAnimationMs);
    if (ms <= 0) {
        apply(target);
        return;
    }
    animation->setEasingCurve(QEasingCurve::Linear);
    // The duration follows the distance left: from 200 ms, reversing at progress 0.4 takes 80 ms.
    // The 1 ms floor keeps a zero distance a valid duration.
    animation->setDuration(qMax(1, int(ms * std::abs(target - from))));
    animation->setStartValue(from);
    animation->setEndValue(target);
    animation->start();
}

}  // namespace focuslook

FocusLookEffect::FocusLookEffect(qreal scale, qreal radius, QObject* parent)
    : QGraphicsEffect(parent), _scale(scale), _radius(radius) {}

void FocusLookEffect::setProgress(qreal progress) {
    // Adding 1 keeps qFuzzyCompare usable near zero, and an unchanged value causes no repaint. The
    // bounds are updated before the repaint because the painted area grows with progress.
    if (qFuzzyCompare(progress + 1.0, _progress + 1.0)) return;
    _progress = progress;
    updateBoundingRect();
    update();
}

void FocusLookEffect::setShadow(const QColor& color, QPointF offset, qreal blur) {
    _shadow = color;
    _shadowOffset = offset;
    _shadowBlur = qMax<qreal>(0.0, blur);
    updateBoundingRect();
    update();
}

QRectF FocusLookEffect::boundingRectFor(const QRectF& rect) const {
    const QRectF scaled = focuslook::scaledRect(rect, _scale, _progress);
    QRectF out = rect;
    if (_progress > 0.0) {
        // The outermost glow ring sits kOutset beyond the scaled cell, and its 1.5 px pen adds
        // 0.75 px, which the extra pixel covers.
        const qreal o = focuslook::kOutset + 1;
        out = out.united(scaled.adjusted(-o, -o, o, o));
    }
    if (_shadow.alpha() > 0) {
        const qreal b = _shadowBlur + 1;
        out = out.united(scaled.translated(_shadowOffset).adjusted(-b, -b, b, b));
    }
    return out;
}

void FocusLookEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    const qreal s = 1.0 + (_scale - 1.0) * _progress;
    const QRectF scaled = focuslook::scaledRect(source, _scale, _progress);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (_shadow.alpha() > 0) {
        // A blurred box: the shape itself, then rings that fade over the blur.
        const QRectF box = scaled.translated(_shadowOffset);
        painter->save();
        painter->setPen(Qt::NoPen);
        // Fills go from widest to narrowest, the outset stepping from half the blur outward to
        // half inward. Blur 6 gives seven fills at 3 … −3 px, each with a seventh of the alpha, so
        // opacity falls toward the edge. Blur 0 gives two fills on the box itself.
        const int rings = qMax(1, int(std::ceil(_shadowBlur)));
        for (int i = rings; i >= 0; --i) {
            const qreal out = _shadowBlur * i / rings - _shadowBlur / 2;
            QColor c = _shadow;
            c.setAlphaF(float(_shadow.alphaF() / (rings + 1)));
            painter->setBrush(c);
            const qreal r = qMax<qreal>(0, _radius + out);
            painter->drawRoundedRect(box.adjusted(-out, -out, out, out), r, r);
        }
        painter->restore();
    }
    focuslook::paintGlow(*painter, scaled, _radius, _progress);

    painter->save();
    // Scaling about the source's top-left corner matches scaledRect, so content, glow and border
    // line up. The clip is set in unscaled coordinates, so it scales with the content.
    painter->translate(source.topLeft());
    painter->scale(s, s);
    painter->translate(-source.topLeft());
    if (_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(source, _radius, _radius);
        painter->setClipPath(clip);
    }
    painter->drawPixmap(offset, pixmap);
    painter->restore();

    focuslook::paintBorder(*painter, scaled, _radius, _progress);
    painter->restore();
}

TVFocusable::TVFocusable(QWidget* child, Action onTap, Action onLongPress, qreal scale,
                         std::optional<qreal> borderRadius, QWidget* parent)
    : QWidget(parent),
      _child(child),
      _onTap(std::move(onTap)),
      _onLongPress(std::move(onLongPress)),
      _scale(scale),
      _radius(borderRadius.value_or(kDefaultRadius)) {
    // The child gets NoFocus so that focus, and with it the look, lands on the wrapper.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_child) {
        _child->setParent(this);
        _child->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(_child);
        if (!_child->accessibleName().isEmpty() && accessibleName().isEmpty())
            setAccessibleName(_child->accessibleName());
    }

    _effect = new FocusLookEffect(_scale, _radius, this);
    setGraphicsEffect(_effect);

    _animation = new QVariantAnimation(this);
    // Each animation step is pushed into the effect, and the same animation object is reused for
    // every change.
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _effect->setProgress(v.toReal()); });

    // Without a long-press action a held click is a tap.
    _press = new ui::PressAndHold(this);
    _press->setHoldEnabled(bool(_onLongPress));
    connect(_press, &ui::PressAndHold::tapped, this, &TVFocusable::tap);
    connect(_press, &ui::PressAndHold::longPressed, this, &TVFocusable::longPress);
}

void TVFocusable::setOnLongPress(Action onLongPress) {
    _onLongPress = std::move(onLongPress);
    _press->setHoldEnabled(bool(_onLongPress));
}

qreal TVFocusable::focusProgress() const { return _effect->progress(); }

void TVFocusable::setAccessibleChoice(std::optional<bool> chosen) {
    if (chosen == _choice) return;
    _choice = chosen;
    ui::notifyAccessibleChoice(this);
}

void TVFocusable::setShadow(const QColor& color, QPointF offset, qreal blur) { _effect->setShadow(color, offset, blur); }

void TVFocusable::setFocused(bool focused) {
    if (focused == _isFocused) return;
    _isFocused = focused;
    // Starting from the effect's current progress lets a focus change made halfway through reverse
    // smoothly from where it stands.
    focuslook::animate(_animation, _effect->progress(), focused ? 1.0 : 0.0,
                       [this](qreal v) { _effect->setProgress(v); });
}

void TVFocusable::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The look is for keyboard focus; a click that focuses the card does not show it.
    if (event->reason() != Qt::MouseFocusReason) setFocused(true);
}

void TVFocusable::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    setFocused(false);
}

void TVFocusable::keyPressEvent(QKeyEvent* event) {
    // Activation keys are accepted even when ui::activates declines them, so they never reach the
    // screen's key handling. Their releases are swallowed the same way below.
    if (ui::isActivationKey(event)) {
        event->accept();
        if (ui::activates(event)) tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TVFocusable::keyReleaseEvent(QKeyEvent* event) {
    if (ui::isActivationKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TVFocusable::mousePressEvent(QMouseEvent* event) {
    // A right click runs the long-press action at once; without such an action it goes to QWidget
    // like any other press.
    if (event->button() == Qt::RightButton && _onLongPress) {
        event->accept();
        longPress();
        return;
    }
    QWidget::mousePressEvent(event);
}

// The actions run from copies: one may close the page that holds the card.
void TVFocusable::tap() {
    if (Action run = _onTap) run();
}

void TVFocusable::longPress() {
    if (Action run = _onLongPress) run();
}
