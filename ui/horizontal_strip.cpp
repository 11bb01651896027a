#include "ui/horizontal_strip.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMultiHash>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>
#include <cstdlib>

namespace ui {

HorizontalStrip::HorizontalStrip(QWidget* parent) : QScrollArea(parent), m_content(new QWidget) {
    // A holder: Tab and the arrows go to the cards it holds.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(m_content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_row->addStretch(1);
    setWidget(m_content);
    // Presses land on the cards inside; the application filter sees them
    // first, so a drag can start anywhere in the row.
    qApp->installEventFilter(this);
}

HorizontalStrip::~HorizontalStrip() = default;

void HorizontalStrip::addWidget(QWidget* widget) {
    m_row->insertWidget(m_row->count() - 1, widget);
}

QList<QWidget*> HorizontalStrip::widgets() const {
    QList<QWidget*> out;
    for (int i = 0; i < m_row->count(); ++i)
        if (QWidget* w = m_row->itemAt(i)->widget()) out << w;
    return out;
}

namespace {

// Where focus goes inside `w`: itself when it takes focus, else its first
// child that does.
QWidget* focusTarget(QWidget* w) {
    if (!w) return nullptr;
    if (w->focusPolicy() != Qt::NoFocus) return w;
    for (QWidget* child : w->findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus) return child;
    return nullptr;
}

}  // namespace

void HorizontalStrip::syncWidgets(const QStringList& keys, const std::function<QString(QWidget*)>& keyOf,
                                  const std::function<bool(QWidget*, int)>& keep,
                                  const std::function<QWidget*(int)>& make) {
    const int scrolled = horizontalScrollBar()->value();
    // The window's focus widget: it holds the focus while the window is inactive, too.
    QWidget* focused = window()->focusWidget();
    QMultiHash<QString, QWidget*> shown;
    QHash<QWidget*, int> shownAt;
    const QList<QWidget*> before = widgets();
    for (int i = 0; i < before.size(); ++i) {
        shown.insert(keyOf(before[i]), before[i]);
        shownAt.insert(before[i], i);
    }
    QList<QWidget*> gone;
    for (int i = 0; i < keys.size(); ++i) {
        QWidget* w = nullptr;
        const auto candidates = shown.values(keys[i]);
        for (QWidget* c : candidates) {
            if (keep(c, i)) {
                w = c;
                shown.remove(keys[i], c);
                break;
            }
        }
        if (!w) w = make(i);
        if (m_row->indexOf(w) != i) {
            m_row->removeWidget(w);
            m_row->insertWidget(i, w);
        }
        w->show();
    }
    for (QWidget* w : std::as_const(shown)) gone << w;
    QWidget* focusTo = nullptr;
    for (QWidget* w : gone) {
        if (focused && (w == focused || w->isAncestorOf(focused))) {
            // Its replacement: the new widget at its place, else the nearest one left.
            const int at = qMin(shownAt.value(w), int(keys.size()) - 1);
            focusTo = at >= 0 ? focusTarget(m_row->itemAt(at)->widget()) : nullptr;
        }
        m_row->removeWidget(w);
    }
    if (focusTo) focusTo->setFocus(Qt::OtherFocusReason);
    for (QWidget* w : gone) {
        w->hide();
        w->deleteLater();
    }
    horizontalScrollBar()->setValue(scrolled);
}

void HorizontalStrip::setSpacing(int spacing) { m_row->setSpacing(spacing); }

void HorizontalStrip::setContentMargins(int left, int top, int right, int bottom) {
    m_row->setContentsMargins(left, top, right, bottom);
}

namespace {

// Whether a scroll area around `widget` can scroll vertically.
bool insideVerticalPage(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(w))
            if (area->verticalScrollBar()->maximum() > 0) return true;
    return false;
}

}  // namespace

void HorizontalStrip::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = horizontalScrollBar();
    if (bar->maximum() <= 0) {
        event->ignore();  // nothing to scroll: the page around it scrolls
        return;
    }
    // Touchpads report pixels; a wheel notch (120) moves the row 60 px.
    QPoint delta = event->pixelDelta();
    if (delta.isNull()) delta = event->angleDelta() / 2;
    // A vertical wheel belongs to the page around the row when that page
    // scrolls; the row takes the horizontal wheel (and drags).
    if (std::abs(delta.y()) > std::abs(delta.x()) && insideVerticalPage(this)) {
        event->ignore();
        return;
    }
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    const int before = bar->value();
    bar->setValue(before - step);
    if (bar->value() == before) {
        event->ignore();  // at an end: let the page scroll on
        return;
    }
    event->accept();
}

void HorizontalStrip::keyPressEvent(QKeyEvent* event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool left = event->key() == Qt::Key_Left, right = event->key() == Qt::Key_Right;
    QWidget* focus = QApplication::focusWidget();
    if ((left || right) && mods == Qt::NoModifier && focus && m_content->isAncestorOf(focus)) {
        // The cards that take the focus, in the row's order.
        QWidgetList cards;
        for (int i = 0; i < m_row->count(); ++i) {
            QWidget* w = m_row->itemAt(i)->widget();
            if (!w || !w->isVisibleTo(m_content) || !w->isEnabled()) continue;
            if (w->focusPolicy() & Qt::TabFocus) {
                cards << w;
                continue;
            }
            for (QWidget* inner : w->findChildren<QWidget*>())
                if ((inner->focusPolicy() & Qt::TabFocus) && inner->isVisibleTo(m_content) && inner->isEnabled()) {
                    cards << inner;
                    break;
                }
        }
        qsizetype at = -1;
        for (qsizetype i = 0; i < cards.size() && at < 0; ++i)
            if (cards.at(i) == focus || cards.at(i)->isAncestorOf(focus)) at = i;
        if (at >= 0) {
            event->accept();
            const qsizetype to = at + (right ? 1 : -1);
            if (event->isAutoRepeat() && (to < 0 || to >= cards.size())) return;
            if (to >= 0 && to < cards.size()) {
                cards.at(to)->setFocus(right ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                ensureWidgetVisible(cards.at(to));
            }
            return;
        }
    }
    QScrollArea::keyPressEvent(event);
}

bool HorizontalStrip::owns(QObject* object) const {
    auto* w = qobject_cast<QWidget*>(object);
    return w && (w == viewport() || viewport()->isAncestorOf(w));
}

bool HorizontalStrip::eventFilter(QObject* watched, QEvent* event) {
    if (m_cancelling) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton || !owns(watched)) return false;
        m_pressed = true;
        m_dragging = false;
        m_pressTarget = qobject_cast<QWidget*>(watched);
        m_pressPos = me->globalPosition();
        m_pressValue = horizontalScrollBar()->value();
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_pressed) return false;
        auto* me = static_cast<QMouseEvent*>(event);
        if (!(me->buttons() & Qt::LeftButton)) {
            m_pressed = m_dragging = false;
            return false;
        }
        const QPointF moved = me->globalPosition() - m_pressPos;
        if (!m_dragging && std::abs(moved.x()) > QApplication::styleHints()->startDragDistance()) {
            m_dragging = true;
            // What was pressed gets a release far away, so it lets go
            // without a click.
            if (m_pressTarget) {
                QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-100000, -100000),
                                   QPointF(-100000, -100000), Qt::LeftButton, Qt::NoButton,
                                   me->modifiers());
                m_cancelling = true;
                QCoreApplication::sendEvent(m_pressTarget, &cancel);
                m_cancelling = false;
            }
        }
        if (m_dragging) {
            horizontalScrollBar()->setValue(m_pressValue - int(moved.x()));
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton || !m_pressed) return false;
        const bool wasDragging = m_dragging;
        m_pressed = m_dragging = false;
        m_pressTarget = nullptr;
        return wasDragging;  // the end of a drag clicks nothing
    }
    default: return false;
    }
}

}  // namespace ui
