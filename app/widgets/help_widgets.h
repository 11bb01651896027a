#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QMargins;
class QTabWidget;
class QVBoxLayout;
class Tappable;

// Pieces the help screens (support, tutorials, install guide) share.
namespace helpwidgets {

// A rounded box: a fill (or a diagonal gradient from the top-left to the
// bottom-right corner) and a one-pixel outline.
class Box : public QWidget {
public:
    Box(QWidget* parent, qreal radius, const QColor& fill, const QColor& border = Qt::transparent,
        qreal borderWidth = 1.0);
    void setGradient(const QColor& topLeft, const QColor& bottomRight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_border;
    qreal m_borderWidth;
    std::optional<std::pair<QColor, QColor>> m_gradient;
};

// A tappable rounded box: `tap` takes the taps (and the keyboard), `box`
// (which lets the mouse through) holds the content.
struct TappableBox {
    Tappable* tap = nullptr;
    Box* box = nullptr;
};
TappableBox tappableBox(const QString& objectName, const QString& accessibleName, qreal radius, const QColor& fill,
                        const QColor& border = Qt::transparent, QWidget* parent = nullptr);

// Gives `page` a frameless vertical scroll area and returns the column of its
// content, with `margins` around it.
QVBoxLayout* scrollColumn(QWidget* page, const QMargins& margins);

// A tab widget whose bar fills the width: each tab an icon and a label, the
// selected label in `selected` over a 3 px `indicator` bar, the others in
// `other`. A sideways drag or scroll over the pages turns them (ui::addSwipe).
QTabWidget* makeTabs(QWidget* parent, const QColor& selected, const QColor& other, const QColor& indicator,
                     qreal labelPixelSize, const QColor& barBackground = Qt::black);
void addTab(QTabWidget* tabs, QWidget* page, const QString& iconName, const QString& label, const QColor& iconColor);

}  // namespace helpwidgets
