/*
 * Sets up the dark theme and builds the shared widgets. applyTheme picks the Fusion style, fills a
 * palette from palette.h, sets one application-wide style sheet and installs the activation keys.
 * The make* functions give each widget its own style sheet on top of that. AppBar lays out a back
 * arrow, a title and an actions row. Each time the bar is shown, it decides from its Navigator's
 * routes whether the back arrow should appear, unless setBackVisible() has taken that choice over.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPalette>
#include <QScrollArea>
#include <QStyleFactory>

#include "ui/fonts.h"
#include "ui/keys.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/palette.h"

namespace ui {

void applyTheme(QApplication& app) {
    // Fusion draws the same everywhere and follows the palette fully.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);

    // Starts from a default palette and overwrites only the roles below; every other role keeps
    // its default.
    QPalette pal;
    const QColor black = palette::color(palette::kBackground);
    const QColor white = palette::color(palette::kOnSurface);
    const QColor primary = palette::color(palette::kPrimary);
    pal.setColor(QPalette::Window, black);
    pal.setColor(QPalette::WindowText, white);
    pal.setColor(QPalette::Base, palette::color(palette::kGrey900));
    pal.setColor(QPalette::AlternateBase, palette::color(palette::kSheet));
    pal.setColor(QPalette::Text, white);
    pal.setColor(QPalette::PlaceholderText, palette::white(palette::kWhite54));
    pal.setColor(QPalette::Button, palette::color(palette::kGrey900));
    pal.setColor(QPalette::ButtonText, white);
    pal.setColor(QPalette::BrightText, palette::color(palette::kError));
    pal.setColor(QPalette::Highlight, primary);
    pal.setColor(QPalette::HighlightedText, palette::color(palette::kOnPrimary));
    pal.setColor(QPalette::Link, palette::color(palette::kSecondary));
    pal.setColor(QPalette::ToolTipBase, palette::color(palette::kGrey800));
    pal.setColor(QPalette::ToolTipText, white);
    // Only these three text roles get a disabled colour; the other roles keep the same colour when
    // disabled.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, palette::white(palette::kWhite38));
    app.setPalette(pal);

    // These rules apply to every widget in the application, and a widget's own style sheet (as in
    // makeButton) is combined with them.
    app.setStyleSheet(QStringLiteral(
        "QToolTip { color: white; background: #424242; border: none; padding: 4px; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }"
        "QScrollBar::handle { background: rgba(255,255,255,61); border-radius: 4px; min-height: 24px;"
        " min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
        "QLineEdit, QTextEdit, QPlainTextEdit { color: white; background: #212121;"
        " border: 1px solid rgba(255,255,255,26); border-radius: 8px; padding: 8px;"
        " selection-background-color: #F44336; }"
        "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border-color: #F44336; }"));
    // Every focused control acts on the same keys.
    installActivationKeys();
}

// setWidget() reparents content into the area. With resizable set to false, content keeps its own
// size and only scrolls.
QScrollArea* makeScrollArea(QWidget* content, QWidget* parent, bool resizable) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(resizable);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    content->setAutoFillBackground(false);  // after setWidget(), which turns it on
    return area;
}

// In each focus rule the padding shrinks by the border width so that the button keeps its size.
// For Primary, a 2px border plus 8px/22px padding matches the 10px/24px padding with no border.
// For Outlined, the 1px border plus 10/24 padding matches 2 + 9/23.
QPushButton* makeButton(const QString& text, ButtonStyle style, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(textFont(14, QFont::DemiBold));
    QString css;
    switch (style) {
    case ButtonStyle::Primary:
        css = QStringLiteral(
            "QPushButton { color: white; background: #F44336; border: none; border-radius: 20px;"
            " padding: 10px 24px; min-height: 20px; } QPushButton:hover { background: #E53935; }"
            " QPushButton:focus { border: 2px solid white; padding: 8px 22px; }"
            " QPushButton:disabled { background: rgba(244,67,54,97); color: rgba(255,255,255,97); }");
        break;
    case ButtonStyle::Light:
        css = QStringLiteral(
            "QPushButton { color: black; background: white; border: none; border-radius: 20px;"
            " padding: 10px 24px; min-height: 20px; }"
            " QPushButton:focus { border: 2px solid #F44336; padding: 8px 22px; }"
            " QPushButton:disabled { background: rgba(255,255,255,97); }");
        break;
    case ButtonStyle::Text:
        css = QStringLiteral(
            "QPushButton { color: #F44336; background: transparent; border: none; padding: 10px 12px; }"
            " QPushButton:hover { background: rgba(244,67,54,31); border-radius: 20px; }"
            " QPushButton:focus { border: 2px solid #F44336; border-radius: 20px; padding: 8px 10px; }"
            " QPushButton:disabled { color: rgba(255,255,255,97); }");
        break;
    case ButtonStyle::MutedText:
        css = QStringLiteral(
            "QPushButton { color: #9E9E9E; background: transparent; border: none; padding: 10px 12px; }"
            " QPushButton:hover { background: rgba(255,255,255,26); border-radius: 20px; }"
            " QPushButton:focus { border: 2px solid #F44336; border-radius: 20px; padding: 8px 10px; }");
        break;
    case ButtonStyle::Outlined:
        css = QStringLiteral(
            "QPushButton { color: white; background: transparent; border: 1px solid rgba(255,255,255,97);"
            " border-radius: 20px; padding: 10px 24px; min-height: 18px; }"
            " QPushButton:hover { background: rgba(255,255,255,26); }"
            " QPushButton:focus { border: 2px solid #F44336; padding: 9px 23px; }");
        break;
    }
    b->setStyleSheet(css);
    return b;
}

QPushButton* makeIconButton(const QString& iconName, QWidget* parent, int pixelSize,
                            const QColor& color) {
    auto* b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(materialFont(pixelSize));
    b->setText(materialGlyph(iconName));
    // The button is square with the icon plus 12px on each side, and its radius is half the side,
    // which makes it round: the default 24 gives 48×48 with a radius of 24.
    b->setFixedSize(pixelSize + 24, pixelSize + 24);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                    " border-radius: %2px; } QPushButton:hover {"
                                    " background: rgba(255,255,255,26); }"
                                    " QPushButton:focus { border: 2px solid #F44336; }")
                         .arg(palette::css(color))
                         .arg((pixelSize + 24) / 2));
    return b;
}

// The row holds the back arrow at index 0, the title at 1 and the actions layout at 2;
// setTitleWidget() relies on that order.
AppBar::AppBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppBar"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TranslucentBackground);  // the app bar has no fill of its own
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 0, 8, 0);
    m_row->setSpacing(4);
    m_back = makeIconButton(QStringLiteral("arrow_back"), this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setToolTip(QStringLiteral("Atrás"));
    m_back->setAccessibleName(QStringLiteral("Atrás"));
    m_back->hide();
    // backPressed is emitted before the pop, and a bar that belongs to no navigator only emits the
    // signal.
    connect(m_back, &QPushButton::clicked, this, [this] {
        emit backPressed();
        if (Navigator* nav = Navigator::of(this)) nav->maybePop();
    });
    m_row->addWidget(m_back);
    m_title = label(title, this, 22, QFont::Medium, Qt::white);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);  // titles are not centred
    m_title->setContentsMargins(12, 0, 0, 0);
    m_row->addWidget(m_title, 1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(0);
    m_row->addLayout(m_actions);
}

void AppBar::setTitle(const QString& title) { m_title->setText(title); }
QString AppBar::title() const { return m_title->text(); }

// Inserted at index 2, after the hidden title and before the actions, with the same stretch as the
// title had. A second call adds another widget and does not replace the first.
void AppBar::setTitleWidget(QWidget* widget) {
    m_title->hide();
    widget->setParent(this);
    m_row->insertWidget(2, widget, 1);
}

void AppBar::addAction(QWidget* action) {
    action->setParent(this);
    m_actions->addWidget(action);
}

// Once this is called, showEvent() never changes the arrow again.
void AppBar::setBackVisible(bool visible) {
    m_backForced = true;
    m_back->setVisible(visible);
}

// Recomputed on every show, because the route stack may have changed since the last one.
void AppBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_backForced) return;
    // Shown on pages pushed above another page, as a back arrow.
    Navigator* nav = Navigator::of(this);
    bool show = false;
    if (nav) {
        const auto routes = nav->routes();
        // The loop starts at 1, so the bottom route never gets an arrow. With routes [home,
        // details], a bar inside details shows the arrow and a bar inside home hides it.
        for (size_t i = 1; i < routes.size(); ++i) {
            QWidget* page = routes[i]->page();
            if (page && (page == this || page->isAncestorOf(this))) show = true;
        }
    }
    m_back->setVisible(show);
}

}  // namespace ui
