#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;
namespace ui {
class BottomSheet;
}

// What the genre and year sheets share: a near-black surface with rounded
// top corners, a grab handle, a title and a three-column grid of values, the
// chosen one marked. A tap on a value reports it, then closes the sheet; a
// tap outside or the back key closes it without reporting anything.
class PickerSheet : public QWidget {
    Q_OBJECT
public:
    using OnSelected = std::function<void(const QString&)>;

    struct Look {
        QString title;
        qreal cellRatio;   // width / height
        qreal cellRadius;
        qreal labelSize;
        bool icons;        // a genre icon above the label
    };

    PickerSheet(const Look& look, QStringList options, QString selected, OnSelected onSelected,
                QWidget* parent = nullptr);

    // Opens the sheet as a modal bottom sheet over the window of `context`.
    ui::BottomSheet* open(QWidget* context);

    const QStringList& options() const { return _options; }
    QString selected() const { return _selected; }
    // The value cells, in option order.
    const std::vector<QAbstractButton*>& cells() const { return _cells; }
    int rowCount() const;
    // The scrolling area of the grid (below the fixed handle and title).
    QScrollArea* gridArea() const { return _scroll; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr int kColumns = 3;
    static constexpr int kSpacing = 12;
    static constexpr int kSidePadding = 20;
    static constexpr int kVerticalPadding = 24;
    static constexpr int kTopRadius = 24;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The icon shown above a value, when the look has icons.
    virtual QString iconFor(const QString& value) const;

private:
    void choose(const QString& value);
    QSize cellSize(int width) const;
    int gridTop() const;
    int gridHeight(int width) const;
    void buildCells();

    Look _look;
    QStringList _options;
    QString _selected;
    OnSelected _onSelected;
    std::vector<QAbstractButton*> _cells;
    QScrollArea* _scroll = nullptr;
    QWidget* _grid = nullptr;
    QPointer<ui::BottomSheet> _sheet;
    bool _built = false;
};
