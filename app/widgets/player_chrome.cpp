/*
 * Builds the shared chrome of the player pages: icon buttons kept out of the keyboard focus chain,
 * a top bar with a back button and a shrinkable title, a page holding only a centred spinner, and
 * a black background.
 */
#include "app/widgets/player_chrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/palette.h"
#include "ui/shimmer.h"
#include "ui/theme.h"

namespace player_chrome {

QPushButton* iconButton(const QString& icon, const QString& name, QWidget* parent, int pixelSize) {
    QPushButton* button = ui::makeIconButton(icon, parent, pixelSize);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

TopBar makeTopBar(QWidget* page, const QString& title, int titleSize, int titleWeight) {
    TopBar top;
    top.bar = new QWidget(page);
    top.bar->setAttribute(Qt::WA_TranslucentBackground);
    top.row = new QHBoxLayout(top.bar);
    top.row->setContentsMargins(8, 0, 8, 0);
    top.row->setSpacing(6);
    QPushButton* back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Atrás"), top.bar);
    back->setObjectName(QStringLiteral("backButton"));
    // The page is the connection's context, so the connection ends with the page. When no
    // Navigator is found, the click does nothing.
    QObject::connect(back, &QPushButton::clicked, page, [page] {
        if (ui::Navigator* nav = ui::Navigator::of(page)) nav->maybePop();
    });
    top.row->addWidget(back);
    top.title = ui::label(title, top.bar, titleSize, titleWeight, Qt::white);
    top.title->setObjectName(QStringLiteral("playerTitle"));
    // The Ignored policy lets the title shrink below its text width instead of pushing the buttons
    // after it off the bar.
    top.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top.row->addWidget(top.title, 1);
    return top;
}

QWidget* spinnerPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* box = new QVBoxLayout(page);
    box->setAlignment(Qt::AlignCenter);
    auto* spinner = new ui::Spinner(page, 48, ui::palette::color(ui::palette::kRed));
    spinner->setAccessibleName(QStringLiteral("Cargando"));
    box->addWidget(spinner, 0, Qt::AlignCenter);
    return page;
}

void makeBlack(QWidget* page) {
    // Without autoFillBackground the Window colour set below would never be painted.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Qt::black);
    page->setPalette(pal);
}

}  // namespace player_chrome
