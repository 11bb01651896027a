#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in rows that wrap, with gaps between items and between
// rows; rows are left-aligned or centred.
//
//   auto* flow = new ui::FlowLayout(container, 8, 8);   // horizontal, vertical gap
//   flow->setCentered(true);
//   for (auto& text : recentSearches) flow->addWidget(makePill(text));
namespace ui {

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hGap = 8, int vGap = 8);
    ~FlowLayout() override;

    void setGaps(int hGap, int vGap);
    int horizontalGap() const { return m_hGap; }
    int verticalGap() const { return m_vGap; }
    void setCentered(bool centered);
    bool isCentered() const { return m_centered; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_hGap;
    int m_vGap;
    bool m_centered = false;
};

}  // namespace ui
