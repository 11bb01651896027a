/*
 * Makes a plain widget act on taps. A left press is recorded in m_pressed and becomes tapped() if
 * it is released inside the widget. Activation keys emit tapped() directly. With long press on, a
 * ui::PressAndHold built on this widget turns held presses into longPressed(), and a right click
 * reaches contextMenuEvent. The focus ring is painted only while the widget has focus and the
 * radius is not negative, and each focus change repaints it.
 */
#include "app/widgets/tappable.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/animation.h"
#include "ui/keys.h"
#include "ui/palette.h"

Tappable::Tappable(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void Tappable::setLongPressEnabled(bool enabled) {
    // Returning on no change keeps a second enable from creating a second hold filter with
    // duplicate connections.
    if (enabled == isLongPressEnabled()) return;
    if (!enabled) {
        // Long press is switched off by deleting the filter, because isLongPressEnabled() only
        // tests m_hold for null.
        delete m_hold;
        m_hold = nullptr;
        return;
    }
    // The hold filter takes the left button's presses and releases: a tap
    // is then a press let go before the interval, without moving away.
    m_hold = new ui::PressAndHold(this);
    connect(m_hold, &ui::PressAndHold::tapped, this, &Tappable::tapped);
    connect(m_hold, &ui::PressAndHold::longPressed, this, &Tappable::longPressed);
}

void Tappable::setLongPressIntervalMs(int ms) {
    // While long press is off this does nothing, and the interval is not kept for a later enable.
    if (m_hold) m_hold->setIntervalMs(ms);
}

void Tappable::setFocusRing(qreal radius) {
    m_ringRadius = radius;
    update();
}

void Tappable::setAccessibleChoice(std::optional<bool> chosen) {
    // When the state is unchanged, including empty to empty, no accessibility notification is
    // sent.
    if (chosen == m_choice) return;
    m_choice = chosen;
    ui::notifyAccessibleChoice(this);
}

void Tappable::accessibleMenu() {
    // Without long press, the assistive menu action does nothing.
    if (isLongPressEnabled()) emit longPressed();
}

// The press is taken, so what lies beneath (a pager, a list) does not act on
// it as the start of a gesture of its own.
void Tappable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    event->accept();
}

void Tappable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The flag is read and then cleared, so a release with no left press in this widget before it
    // never counts as a tap.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    event->accept();
    // A release outside the rect cancels the tap, so dragging off before letting go emits nothing.
    if (wasPressed && rect().contains(event->position().toPoint())) emit tapped();
}

void Tappable::contextMenuEvent(QContextMenuEvent* event) {
    if (!isLongPressEnabled()) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    emit longPressed();
}

void Tappable::keyPressEvent(QKeyEvent* event) {
    if (ui::isActivationKey(event)) {
        event->accept();
        // Activation keys are always consumed, but tapped() fires only when ui::activates accepts
        // the event.
        if (ui::activates(event)) emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Tappable::keyReleaseEvent(QKeyEvent* event) {
    if (ui::isActivationKey(event)) {
        // Releases of activation keys are swallowed to match their presses.
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void Tappable::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_ringRadius < 0 || !hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::palette::color(ui::palette::kRed), 3));
    p.setBrush(Qt::NoBrush);
    // The 1.5 px inset, half the pen width, keeps the 3 px stroke wholly inside the rect instead
    // of clipped at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), m_ringRadius, m_ringRadius);
}

void Tappable::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repainting makes the ring appear or vanish with the focus. This is skipped when no ring is
    // set.
    if (m_ringRadius >= 0) update();
}

void Tappable::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (m_ringRadius >= 0) update();
}
