#include "ui/swipe.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWheelEvent>
#include <cmath>
#include <vector>

#include "ui/horizontal_strip.h"

namespace ui {
namespace {

// A drag is sideways once it went this far, mostly across.
constexpr qreal kDragStart = 16;
// It turns the page when released this far across: 15 % of the area, at most 96 px.
constexpr qreal kDragShare = 0.15;
constexpr qreal kDragMost = 96;
// A scroll turns the page once it added up to a wheel notch (120, or as many pixels).
constexpr int kScrollStep = 120;
// A pause this long ends one continuous scroll.
constexpr int kScrollPauseMs = 300;

struct Area {
    QPointer<QWidget> widget;
    std::function<void(int)> onSwipe;
};

bool ownsTheDrag(QWidget* w, QWidget* area) {
    for (; w && w != area; w = w->parentWidget()) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
            qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<HorizontalStrip*>(w))
            return true;
    }
    return false;
}

class SwipeFilter : public QObject {
public:
    static SwipeFilter& instance() {
        static SwipeFilter* filter = [] {
            auto* f = new SwipeFilter(qApp);
            qApp->installEventFilter(f);
            return f;
        }();
        return *filter;
    }

    void add(QWidget* area, std::function<void(int)> onSwipe) {
        prune();
        m_areas.push_back({area, std::move(onSwipe)});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_cancelling || !watched->isWidgetType()) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: return press(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove: return move(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease: return release(static_cast<QMouseEvent*>(event));
        case QEvent::Wheel: return wheel(static_cast<QWidget*>(watched), static_cast<QWheelEvent*>(event));
        default: return false;
        }
    }

private:
    using QObject::QObject;

    void prune() {
        std::erase_if(m_areas, [](const Area& a) { return !a.widget; });
    }
    const Area* areaOf(QWidget* w) const {
        for (; w; w = w->parentWidget())
            for (const Area& a : m_areas)
                if (a.widget == w) return &a;
        return nullptr;
    }

    bool press(QWidget* target, QMouseEvent* e) {
        if (e->button() != Qt::LeftButton) return false;
        // A press that no child took goes on to the parents: the same press,
        // and the one that takes it is what a swipe must make let go.
        if (m_pressed && e->timestamp() == m_pressTime) {
            m_target = target;
            return false;
        }
        const Area* area = areaOf(target);
        m_pressed = area && !ownsTheDrag(target, area->widget);
        if (!m_pressed) return false;
        m_area = area->widget;
        m_target = target;
        m_pressTime = e->timestamp();
        m_pressPos = e->globalPosition();
        m_dragging = m_abandoned = false;
        return false;
    }

    bool move(QMouseEvent* e) {
        if (!m_pressed || m_abandoned) return false;
        if (!(e->buttons() & Qt::LeftButton) || !m_area) {
            m_pressed = false;
            return false;
        }
        const QPointF moved = e->globalPosition() - m_pressPos;
        if (!m_dragging) {
            if (std::abs(moved.y()) >= kDragStart && std::abs(moved.y()) >= std::abs(moved.x())) {
                m_abandoned = true;  // an up or down drag is not ours
                return false;
            }
            if (std::abs(moved.x()) < kDragStart || std::abs(moved.x()) < 2 * std::abs(moved.y())) return false;
            m_dragging = true;
            // What was pressed gets a release far away, so it lets go without a click.
            if (m_target) {
                QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-100000, -100000), QPointF(-100000, -100000),
                                   Qt::LeftButton, Qt::NoButton, e->modifiers());
                m_cancelling = true;
                QCoreApplication::sendEvent(m_target, &cancel);
                m_cancelling = false;
            }
        }
        return true;
    }

    bool release(QMouseEvent* e) {
        if (e->button() != Qt::LeftButton || !m_pressed) return false;
        const bool dragging = m_dragging;
        m_pressed = m_dragging = false;
        m_target = nullptr;
        if (!dragging) return false;
        const qreal moved = e->globalPosition().x() - m_pressPos.x();
        const qreal needed = m_area ? std::min(kDragMost, kDragShare * m_area->width()) : kDragMost;
        if (std::abs(moved) >= needed) swipe(m_area, moved < 0 ? 1 : -1);
        return true;  // the end of a drag clicks nothing
    }

    bool wheel(QWidget* target, QWheelEvent* e) {
        // Only what reaches the area itself: a child that scrolls sideways
        // takes its own scroll, and one that cannot passes it on to here.
        const Area* area = nullptr;
        for (const Area& a : m_areas)
            if (a.widget == target) area = &a;
        if (!area) return false;
        QPoint delta = e->pixelDelta();
        if (delta.isNull()) delta = e->angleDelta();
        if (std::abs(delta.x()) <= std::abs(delta.y())) return false;
        if (m_wheelArea != target || !m_wheelClock.isValid() || m_wheelClock.elapsed() > kScrollPauseMs ||
            e->phase() == Qt::ScrollBegin) {
            m_wheelArea = target;
            m_wheelSum = 0;
            m_wheelTurned = false;
        }
        m_wheelClock.restart();
        if (!m_wheelTurned) {
            m_wheelSum += delta.x();
            if (std::abs(m_wheelSum) >= kScrollStep) {
                m_wheelTurned = true;  // one page per continuous scroll
                // As a scroll bar reads it: a negative delta moves on to the right.
                swipe(target, m_wheelSum < 0 ? 1 : -1);
            }
        }
        e->accept();
        return true;
    }

    void swipe(QWidget* area, int step) {
        for (const Area& a : m_areas)
            if (a.widget == area && a.onSwipe) {
                const auto onSwipe = a.onSwipe;  // the handler may add areas
                onSwipe(step);
                return;
            }
    }

    std::vector<Area> m_areas;
    QPointer<QWidget> m_area;
    QPointer<QWidget> m_target;
    QPointF m_pressPos;
    quint64 m_pressTime = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_abandoned = false;
    bool m_cancelling = false;

    QPointer<QWidget> m_wheelArea;
    QElapsedTimer m_wheelClock;
    int m_wheelSum = 0;
    bool m_wheelTurned = false;
};

}  // namespace

void addSwipe(QWidget* area, std::function<void(int step)> onSwipe) {
    if (!area) return;
    SwipeFilter::instance().add(area, std::move(onSwipe));
}

}  // namespace ui
