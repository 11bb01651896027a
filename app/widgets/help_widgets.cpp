/*
 * Supplies building blocks for the help screens: a painted rounded box, a tappable wrapper around
 * one, a scrolling column, and a styled tab widget with swipe navigation. tappableBox puts a Box
 * inside a Tappable and lets mouse events pass through the box, so the wrapper receives the taps.
 * Tabs come from makeTabs, and addTab then gives each page its icon, tooltip and accessible name.
 */
#include "app/widgets/help_widgets.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/widgets/account_widgets.h"

#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/swipe.h"
#include "ui/tab_accessibility.h"

namespace helpwidgets {

Box::Box(QWidget* parent, qreal radius, const QColor& fill, const QColor& border, qreal borderWidth)
    : QWidget(parent), m_radius(radius), m_fill(fill), m_border(border), m_borderWidth(borderWidth) {}

void Box::setGradient(const QColor& topLeft, const QColor& bottomRight) {
    m_gradient = std::make_pair(topLeft, bottomRight);
    update();
}

void Box::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // When the border is visible, the shape is inset by half the pen width so the stroke, which is
    // centred on the path, stays inside the widget. For example, a 2 px border gives a 1 px inset.
    // A fully transparent border is never drawn, and the fill then reaches the edges.
    const qreal inset = m_border.alpha() ? m_borderWidth / 2.0 : 0.0;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(r, m_radius, m_radius);
    // Once a gradient is set, it replaces m_fill and runs diagonally from the top-left corner to
    // the bottom-right.
    if (m_gradient) {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, m_gradient->first);
        g.setColorAt(1, m_gradient->second);
        p.fillPath(path, g);
    } else {
        p.fillPath(path, m_fill);
    }
    if (m_border.alpha()) {
        p.setPen(QPen(m_border, m_borderWidth));
        p.drawPath(path);
    }
}

TappableBox tappableBox(const QString& objectName, const QString& accessibleName, qreal radius, const QColor& fill,
                        const QColor& border, QWidget* parent) {
    TappableBox out;
    out.tap = new Tappable(parent);
    out.tap->setObjectName(objectName);
    out.tap->setAccessibleName(accessibleName);
    auto* outer = new QVBoxLayout(out.tap);
    outer->setContentsMargins(0, 0, 0, 0);
    out.box = new Box(out.tap, radius, fill, border);
    // The box ignores mouse events, so presses on it reach the surrounding Tappable.
    out.box->setAttribute(Qt::WA_TransparentForMouseEvents);
    outer->addWidget(out.box);
    return out;
}

QVBoxLayout* scrollColumn(QWidget* page, const QMargins& margins) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    // The column is placed in the content widget that addScrollPage returns, not in page itself.
    QWidget* content = addScrollPage(outer, page);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(0);
    return column;
}

QTabWidget* makeTabs(QWidget* parent, const QColor& selected, const QColor& other, const QColor& indicator,
                     qreal labelPixelSize, const QColor& barBackground) {
    // Tab bar accessibility is installed before the tab widget is created.
    ui::installTabBarAccessibility();
    auto* tabs = new QTabWidget(parent);
    tabs->setDocumentMode(true);
    tabs->tabBar()->setExpanding(true);
    tabs->tabBar()->setDrawBase(false);
    tabs->tabBar()->setFont(ui::textFont(labelPixelSize, QFont::Bold));
    tabs->tabBar()->setIconSize(QSize(20, 20));
    tabs->setStyleSheet(
        QStringLiteral("QTabWidget::pane { border: none; background: black; }"
                       "QTabWidget::tab-bar { left: 0px; }"
                       "QTabBar { background: %1; }"
                       "QTabBar::tab { background: %1; color: %2; padding: 12px 8px; border: none;"
                       " border-bottom: 3px solid transparent; }"
                       "QTabBar::tab:selected { color: %3; border-bottom: 3px solid %4; }")
            .arg(ui::palette::css(barBackground), ui::palette::css(other), ui::palette::css(selected),
                 ui::palette::css(indicator)));
    // A sideways drag or scroll over the pages moves to the next or previous tab.
    QPointer<QTabWidget> guard(tabs);
    // The swipe is attached to the tab widget's own direct child QStackedWidget. The guard turns
    // the callback into a no-op once the tab widget is gone. qBound keeps the index within the
    // tabs, so a swipe past the last tab stays on the last one.
    ui::addSwipe(tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly), [guard](int step) {
        if (guard) guard->setCurrentIndex(qBound(0, guard->currentIndex() + step, guard->count() - 1));
    });
    return tabs;
}

void addTab(QTabWidget* tabs, QWidget* page, const QString& iconName, const QString& label, const QColor& iconColor) {
    // The icon is rendered at the tab widget's device pixel ratio. The label is reused as both the
    // tab's tooltip and the page's accessible name.
    const int index = tabs->addTab(page, QIcon(ui::iconPixmap(iconName, 20, iconColor, tabs->devicePixelRatioF())), label);
    tabs->tabBar()->setTabToolTip(index, label);
    page->setAccessibleName(label);
}

}  // namespace helpwidgets
