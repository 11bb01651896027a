#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <functional>

class QHBoxLayout;

// A horizontal row that scrolls sideways with the mouse wheel and by dragging.
// Inside a page that scrolls vertically, a vertical wheel scrolls the page
// and only a horizontal one (or a drag) the row.
//
//   auto* row = new ui::HorizontalStrip(parent);
//   row->setSpacing(12);
//   for (auto& m : movies) row->addWidget(new PosterCard(m));
//
// A drag that moves further than the platform's drag distance scrolls and
// does not click what it started on. The row itself takes no focus; while a
// card in it has the focus, Left and Right move the focus to the card
// before or after it (scrolled into view), and stop at the ends.
namespace ui {

class HorizontalStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit HorizontalStrip(QWidget* parent = nullptr);
    ~HorizontalStrip() override;

    void addWidget(QWidget* widget);
    void setSpacing(int spacing);
    void setContentMargins(int left, int top, int right, int bottom);
    QHBoxLayout* row() const { return m_row; }
    QWidget* content() const { return m_content; }
    // The row's widgets (not its trailing stretch), in order.
    QList<QWidget*> widgets() const;

    // Makes the row hold one widget per entry of `keys`, in that order, and
    // changes nothing else: a widget already there whose `keyOf` is the
    // entry's key and that `keep` accepts for the entry stays (moved if need
    // be), every other entry gets `make(index)`, and widgets left over are
    // deleted. The scroll position stays, and keyboard focus on a widget
    // that is replaced goes to its replacement.
    void syncWidgets(const QStringList& keys, const std::function<QString(QWidget*)>& keyOf,
                     const std::function<bool(QWidget*, int)>& keep, const std::function<QWidget*(int)>& make);
    bool isDragging() const { return m_dragging; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool owns(QObject* object) const;

    QWidget* m_content;
    QHBoxLayout* m_row;
    QPointer<QWidget> m_pressTarget;
    QPointF m_pressPos;
    int m_pressValue = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_cancelling = false;
};

}  // namespace ui
