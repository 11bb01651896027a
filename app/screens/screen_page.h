#pragma once

#include <QColor>
#include <QString>

class QVBoxLayout;
class QWidget;
namespace ui {
class AppBar;
}

// The frame the catalogue screens share: a black page with one column, an
// app bar at its top with the page's title in bold.
namespace screenpage {

// Makes `page` black, names it and gives it a column without margins.
QVBoxLayout* blackColumn(QWidget* page, const QString& objectName, const QString& accessibleName);
// An app bar with `title` (plain text, bold, `color`) added to `column`; the
// title label is named "title".
ui::AppBar* titledAppBar(QWidget* page, QVBoxLayout* column, const QString& title, const QColor& color);

}  // namespace screenpage
