#pragma once

#include <QColor>
#include <QWidget>

#include "ui/pressable.h"

class QBoxLayout;

// Small pieces the account screens share.

// A widget that reports a tap: a left click released inside it, or Enter,
// Return, Space or Select pressed while it has the focus (once per press).
// The pointer over it is the hand.
class Tappable : public QWidget, public ui::Pressable {
    Q_OBJECT
public:
    explicit Tappable(QWidget* parent = nullptr);
    void accessiblePress() override { emit tapped(); }

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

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
