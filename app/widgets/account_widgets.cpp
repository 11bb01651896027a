#include "app/widgets/account_widgets.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>

DarkCard::DarkCard(QWidget* parent, const QColor& fill, const QColor& border)
    : QWidget(parent), m_fill(fill), m_border(border) {}

void DarkCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border, 1));
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

QWidget* addScrollPage(QBoxLayout* layout, QWidget* page) {
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    auto* content = new QWidget;
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turned it on
    return content;
}
