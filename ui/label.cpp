#include "ui/label.h"

#include "ui/fonts.h"

#include <QTextDocument>

namespace ui {

Label::Label(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

Label::Label(const QString& text, QWidget* parent) : QLabel(parent) {
    // The format has to be set before the text: QLabel decides how to parse
    // the text when it is given.
    setTextFormat(Qt::PlainText);
    setText(text);
}

Label* label(const QString& text, QWidget* parent, qreal pixelSize, int weight,
             const QColor& color) {
    auto* l = new Label(text, parent);
    l->setFont(textFont(pixelSize, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) return QString();
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setPlainToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(plainToolTip(text));
    // Readers take a widget's tool tip as its description: the text, not its markup.
    widget->setAccessibleDescription(text);
}

}  // namespace ui
