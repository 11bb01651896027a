/*
 * Stretches a target widget when the user pulls past the top of a scroll area, then springs it
 * back. An event filter on the area's viewport turns upward wheel or touchpad scrolling at the
 * top, and left-button drags that begin at the top, into a pull distance. setPull clamps that
 * distance, maps it to a scale on a TransformEffect with origin (0.5, 1.0) and emits scaleChanged.
 * When input stops, the single-shot release timer (wheel) or the button release (drag) calls
 * springBack, which animates the pull down to zero.
 */
#include "ui/overscroll.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "ui/animation.h"
#include "ui/timing.h"

namespace ui {

namespace {
// A notch of a mouse wheel, in pixels of pull (a touchpad gives pixels).
constexpr qreal kPixelsPerNotch = 48;
}  // namespace

OverscrollStretch::OverscrollStretch(QAbstractScrollArea* area, QWidget* target)
    : QObject(area), m_area(area), m_target(target), m_release(new QTimer(this)), m_spring(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("overscrollStretch"));
    m_release->setSingleShot(true);
    connect(m_release, &QTimer::timeout, this, &OverscrollStretch::springBack);
    m_spring->setEasingCurve(curves::easeOutCubic());
    connect(m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPull(v.toReal()); });
    // Wheel and mouse events of a scroll area arrive at its viewport, not at the area itself.
    area->viewport()->installEventFilter(this);
}

qreal OverscrollStretch::scale() const {
    const int height = m_target ? m_target->height() : 0;
    // The scale grows linearly with pull relative to the target's height; a missing or zero-height
    // target stays at 1 rather than dividing by zero.
    return height > 0 ? 1.0 + m_pull * kResistance / height : 1.0;
}

bool OverscrollStretch::isSpringing() const { return m_spring->state() == QAbstractAnimation::Running; }

bool OverscrollStretch::atTop() const {
    return m_area && m_area->verticalScrollBar()->value() <= m_area->verticalScrollBar()->minimum();
}

void OverscrollStretch::setPull(qreal pull) {
    pull = qBound<qreal>(0, pull, kMaxPull);
    // Adding 1 to both sides keeps qFuzzyCompare usable near zero, where it would otherwise never
    // report equality.
    if (qFuzzyCompare(pull + 1, m_pull + 1)) return;
    m_pull = pull;
    if (m_target) {
        QGraphicsEffect* current = m_target->graphicsEffect();
        // Only a TransformEffect is removed or reused, so a different graphics effect already on
        // the target is left untouched and no stretch is applied over it.
        if (m_pull <= 0) {
            if (qobject_cast<TransformEffect*>(current)) m_target->setGraphicsEffect(nullptr);
        } else if (!current || qobject_cast<TransformEffect*>(current)) {
            TransformEffect* effect = TransformEffect::of(m_target);
            effect->setOrigin(QPointF(0.5, 1.0));
            effect->setScale(scale());
        }
    }
    emit scaleChanged(scale());
}

void OverscrollStretch::springBack() {
    if (m_dragging || m_pull <= 0) return;
    const int ms = timing::scaled(kSpringMs);
    // A scaled duration of zero or less snaps straight back instead of running an empty animation.
    if (ms <= 0) {
        setPull(0);
        return;
    }
    m_spring->stop();
    m_spring->setDuration(ms);
    // Starting from the current pull lets a spring interrupted by new input restart smoothly from
    // wherever it stopped.
    m_spring->setStartValue(m_pull);
    m_spring->setEndValue(0.0);
    m_spring->start();
}

bool OverscrollStretch::eventFilter(QObject* watched, QEvent* event) {
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Touchpads give pixels; a wheel gives 120 units per notch, so an angle delta of 240
        // becomes 96 pixels of pull.
        const qreal up = wheel->pixelDelta().y() != 0 ? wheel->pixelDelta().y()
                                                      : wheel->angleDelta().y() / 120.0 * kPixelsPerNotch;
        // Up at the top pulls; down first gives back what was pulled.
        if ((up > 0 && atTop()) || (up < 0 && m_pull > 0)) {
            m_spring->stop();
            setPull(m_pull + up);
            // Each wheel step restarts the timer, so the spring begins only after steps pause for
            // the release delay.
            m_release->start(timing::scaled(kReleaseMs));
            wheel->accept();
            // Consumed so the area does not scroll while the wheel is stretching the target.
            return true;
        }
        if (wheel->phase() == Qt::ScrollEnd) springBack();
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && atTop()) {
            m_dragging = true;
            m_dragStart = mouse->globalPosition().toPoint();
            m_spring->stop();
            m_dragBase = m_pull;
        }
        // The press is never consumed, so clicks still reach the content.
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_dragging) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A move with the left button up means the release was never seen here, so the drag ends
        // and springs back.
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_dragging = false;
            springBack();
            return false;
        }
        // Pulling down grows the pull from what was there at the press: pressing at y 300 and
        // moving to 340 with no pull gives 40.
        setPull(m_dragBase + (mouse->globalPosition().toPoint().y() - m_dragStart.y()));
        // Moves are consumed only while stretched, so an upward drag at the top still reaches the
        // content.
        return m_pull > 0;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            springBack();
        }
        return false;
    default: return false;
    }
}

}  // namespace ui
