/*
 * Builds the frame shared by the catalogue pages. blackColumn paints the page black and gives it a
 * column with no margins, and titledAppBar then adds an app bar with a bold title to that column,
 * so it takes the column blackColumn returned.
 */
#include "app/screens/screen_page.h"

#include <QVBoxLayout>
#include <QWidget>

#include "ui/accessibility.h"
#include "ui/label.h"
#include "ui/theme.h"

namespace screenpage {

QVBoxLayout* blackColumn(QWidget* page, const QString& objectName, const QString& accessibleName) {
    page->setObjectName(objectName);
    page->setAccessibleName(ui::spokenText(accessibleName));
    // Without auto-fill, the black Window colour set below is never painted behind the children.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Qt::black);
    page->setPalette(pal);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

ui::AppBar* titledAppBar(QWidget* page, QVBoxLayout* column, const QString& title, const QColor& color) {
    auto* bar = new ui::AppBar({}, page);
    auto* titleLabel = ui::label(title, bar, 22, QFont::Bold, color);
    titleLabel->setObjectName(QStringLiteral("title"));
    bar->setTitleWidget(titleLabel);
    column->addWidget(bar);
    return bar;
}

}  // namespace screenpage
