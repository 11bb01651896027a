#pragma once

#include <QColor>
#include <QWidget>

#include "app/widgets/tappable.h"

class QBoxLayout;

// Small pieces the account screens share.

// A dark card with rounded corners (20) and a faint outline.
class DarkCard : public QWidget {
public:
    explicit DarkCard(QWidget* parent, const QColor& fill = QColor(0x14, 0x14, 0x14),
                      const QColor& border = QColor(255, 255, 255, 0x1A));

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
};

// Adds a frameless scroll area to `layout` and returns its content widget,
// through which the page's own background shows.
QWidget* addScrollPage(QBoxLayout* layout, QWidget* page);
