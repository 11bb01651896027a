#include "ui/shimmer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/palette.h"
#include "ui/timing.h"

namespace ui {

FrameClock& FrameClock::instance() {
    static FrameClock* clock = new FrameClock;  // lives as long as the process
    return *clock;
}

FrameClock::FrameClock() {
    m_elapsed.start();
    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::tick);
}

void FrameClock::subscribe(QWidget* widget) {
    if (!widget) return;
    for (auto& w : m_subscribers) {
        if (w == widget) return;
    }
    m_subscribers.emplace_back(widget);
    if (!m_timer.isActive()) m_timer.start();
}

void FrameClock::unsubscribe(QWidget* widget) {
    m_subscribers.erase(std::remove_if(m_subscribers.begin(), m_subscribers.end(),
                                       [widget](const QPointer<QWidget>& w) { return !w || w == widget; }),
                        m_subscribers.end());
    if (m_subscribers.empty()) m_timer.stop();
}

int FrameClock::subscriberCount() const {
    return int(std::count_if(m_subscribers.begin(), m_subscribers.end(),
                             [](const QPointer<QWidget>& w) { return !w.isNull(); }));
}

void FrameClock::tick() {
    m_subscribers.erase(std::remove_if(m_subscribers.begin(), m_subscribers.end(),
                                       [](const QPointer<QWidget>& w) { return w.isNull(); }),
                        m_subscribers.end());
    if (m_subscribers.empty()) {
        m_timer.stop();
        return;
    }
    const auto subscribers = m_subscribers;
    for (auto& w : subscribers) {
        if (w) w->update();
    }
}

double shimmerPhase() {
    const qint64 t = FrameClock::instance().elapsedMs() % timing::kShimmerPeriodMs;
    return double(t) / timing::kShimmerPeriodMs;
}

void paintShimmer(QPainter& painter, const QRectF& rect, qreal radius, double phase) {
    if (rect.isEmpty()) return;
    const QColor base = palette::color(palette::kShimmerBase);
    const QColor light = palette::color(palette::kShimmerHighlight);
    // The gradient runs from the top-left to the right middle and slides from
    // one width left of the box to one width right of it during a sweep.
    const qreal dx = (phase * 2.0 - 1.0) * rect.width();
    QLinearGradient g(rect.topLeft() + QPointF(dx, 0), QPointF(rect.right() + dx, rect.center().y()));
    g.setColorAt(0.0, base);
    g.setColorAt(0.35, base);
    g.setColorAt(0.5, light);
    g.setColorAt(0.65, base);
    g.setColorAt(1.0, base);
    g.setSpread(QGradient::PadSpread);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(g);
    if (radius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(rect, radius, radius);
    } else {
        painter.drawRect(rect);
    }
    painter.restore();
}

void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color, qreal stroke,
                  qint64 elapsedMs) {
    const qreal side = std::min(rect.width(), rect.height()) - stroke;
    if (side <= 0) return;
    const QRectF arc(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The arc turns once every 1.4 s while its length breathes between 30°
    // and 270°.
    const double turn = double(elapsedMs % 1400) / 1400.0;
    const double breath = 0.5 - 0.5 * std::cos(double(elapsedMs % 1333) / 1333.0 * 2.0 * M_PI);
    const int span = int((30 + 240 * breath) * 16);
    const int start = int(-turn * 360 * 16);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(arc, start, span);
    painter.restore();
}

Shimmer::Shimmer(int width, int height, qreal radius, QWidget* parent)
    : QWidget(parent), m_radius(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(width < 0 ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                       height < 0 ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    setSizePolicy(policy);
    if (width >= 0) setFixedWidth(width);
    if (height >= 0) setFixedHeight(height);
}

void Shimmer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintShimmer(p, rect(), m_radius, shimmerPhase());
}

void Shimmer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FrameClock::instance().subscribe(this);
}

void Shimmer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FrameClock::instance().unsubscribe(this);
}

Spinner::Spinner(QWidget* parent, int size, const QColor& color, qreal stroke)
    : QWidget(parent), m_color(color), m_stroke(stroke) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // What a screen reader says of a busy place; screens may name it better.
    setAccessibleName(QStringLiteral("Cargando"));
}

void Spinner::paintEvent(QPaintEvent*) {
    // The still frame: an arc of about 235 degrees.
    constexpr qint64 kStillFrameMs = 500;
    QPainter p(this);
    paintSpinner(p, rect(), m_color, m_stroke, m_still ? kStillFrameMs : FrameClock::instance().elapsedMs());
}

void Spinner::setStill(bool still) {
    if (m_still == still) return;
    m_still = still;
    if (still)
        FrameClock::instance().unsubscribe(this);
    else if (isVisible())
        FrameClock::instance().subscribe(this);
    update();
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_still) FrameClock::instance().subscribe(this);
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FrameClock::instance().unsubscribe(this);
}

}  // namespace ui
