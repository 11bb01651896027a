#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

class QPainter;

// Loading placeholders and the one clock that moves them.
//
//   auto* box = new ui::Shimmer(140, 180, 12, parent);   // a poster placeholder
//   auto* wide = new ui::Shimmer(-1, 550, 0, parent);     // -1: fills the width
//   auto* s = new ui::Spinner(parent);                     // red, 36 px
//
//   // In a custom widget's paintEvent (subscribe while it is shown):
//   ui::paintShimmer(p, rect(), 12, ui::shimmerPhase());
//
// Every placeholder on screen is driven by FrameClock: it runs while at least
// one subscriber is shown and stops when none is.
namespace ui {

class FrameClock : public QObject {
    Q_OBJECT
public:
    static FrameClock& instance();
    // `widget` is repainted on every tick until unsubscribed or destroyed.
    void subscribe(QWidget* widget);
    void unsubscribe(QWidget* widget);
    bool isRunning() const { return m_timer.isActive(); }
    int subscriberCount() const;
    qint64 elapsedMs() const { return m_elapsed.elapsed(); }

    static constexpr int kTickMs = 16;

private:
    FrameClock();
    void tick();

    QTimer m_timer;
    QElapsedTimer m_elapsed;
    std::vector<QPointer<QWidget>> m_subscribers;
};

// Where the highlight is in its sweep: 0 (left) to 1 (right), one sweep every
// 1500 ms on the shared clock.
double shimmerPhase();
// A placeholder box of `radius` with the moving highlight: base #212121,
// highlight #424242, stops 0, 0.35, 0.5, 0.65, 1 from the top-left.
void paintShimmer(QPainter& painter, const QRectF& rect, qreal radius, double phase);
// A material-style spinning arc of `color` inside `rect`.
void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color, qreal stroke,
                  qint64 elapsedMs);

// A shimmering box. Width or height -1: it takes what the layout gives.
class Shimmer : public QWidget {
    Q_OBJECT
public:
    Shimmer(int width, int height, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal m_radius;
};

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int size = 36, const QColor& color = QColor(0xF4, 0x43, 0x36),
                     qreal stroke = 4.0);
    void setColor(const QColor& color) { m_color = color; update(); }
    // A still spinner shows one frame of the arc and never repaints on its
    // own. For a spinner laid over a video or web view: every repaint there
    // makes the window compose the whole picture again, which in software GL
    // blocks the GUI thread (and with it the web engine's loading) for tens
    // of milliseconds a frame.
    void setStill(bool still);
    bool isStill() const { return m_still; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    qreal m_stroke;
    bool m_still = false;
};

}  // namespace ui
