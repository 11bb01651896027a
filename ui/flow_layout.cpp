/*
 * Arranges items left to right in rows that wrap when the next item would pass the available
 * width. doLayout is the one pass behind both heightForWidth, which only measures, and
 * setGeometry, which also places each item at its size hint. sizeHint reports every item on a
 * single row, and minimumSize reports the largest single minimum. The gap and centring setters
 * invalidate the layout so it is laid out again, and the destructor deletes every item still held.
 */
#include "ui/flow_layout.h"

#include <QWidget>

namespace ui {

FlowLayout::FlowLayout(QWidget* parent, int hGap, int vGap)
    : QLayout(parent), m_hGap(hGap), m_vGap(vGap) {
    // Margins start at zero instead of the style's layout margins; every measure below still adds
    // whatever contentsMargins() returns.
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::setGaps(int hGap, int vGap) {
    m_hGap = hGap;
    m_vGap = vGap;
    invalidate();
}

void FlowLayout::setCentered(bool centered) {
    m_centered = centered;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row of everything is the natural size; a narrower width wraps.
    int w = 0, h = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        // Gaps go only between items, so widths 30 and 40 with a gap of 8 give 78.
        w += (w > 0 ? m_hGap : 0) + s.width();
        h = qMax(h, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int y = area.y();
    int totalHeight = 0;
    QList<QLayoutItem*> row;
    int rowWidth = 0, rowHeight = 0;

    auto flush = [&] {
        if (row.isEmpty()) return;
        int x = area.x();
        // The row moves right by half its spare width; a row wider than the area, such as one
        // oversized item, stays at the left edge.
        if (m_centered) x += qMax(0, (area.width() - rowWidth) / 2);
        if (apply) {
            for (QLayoutItem* item : row) {
                const QSize s = item->sizeHint();
                // Each item keeps its size hint and is centred vertically within the row's tallest
                // item.
                item->setGeometry(QRect(QPoint(x, y + (rowHeight - s.height()) / 2), s));
                x += s.width() + m_hGap;
            }
        }
        // Measured from the area's top to this row's bottom, so the vertical gap added next never
        // counts after the last row.
        totalHeight = y + rowHeight - area.y();
        y += rowHeight + m_vGap;
        row.clear();
        rowWidth = rowHeight = 0;
    };

    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        const int needed = row.isEmpty() ? s.width() : rowWidth + m_hGap + s.width();
        // The first item of a row never wraps, so an item wider than the area gets a row of its
        // own.
        if (!row.isEmpty() && needed > area.width()) flush();
        rowWidth = row.isEmpty() ? s.width() : rowWidth + m_hGap + s.width();
        rowHeight = qMax(rowHeight, s.height());
        row.append(item);
    }
    flush();
    return totalHeight + m.top() + m.bottom();
}

}  // namespace ui
