#include "ui/label.h"

#include "ui/accessibility.h"
#include "ui/fonts.h"

#include <QEvent>
#include <QTextDocument>

namespace ui {

Label::Label(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

Label::Label(const QString& text, QWidget* parent) : QLabel(parent) {
    // The format has to be set before the text: QLabel decides how to parse
    // the text when it is given.
    setTextFormat(Qt::PlainText);
    setText(text);
    // Readers say the words, not the decorative emoji beside them.
    const QString spoken = spokenText(text);
    if (spoken != text && !spoken.isEmpty()) setAccessibleName(spoken);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : Label(parent) {
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    m_full = text;
    const QString spoken = spokenText(text);
    setAccessibleName(spoken.isEmpty() ? text : spoken);
    setPlainToolTip(this, text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    return QSize(fm.horizontalAdvance(m_full) + 2 * margin() + m.left() + m.right(),
                 fm.height() + 2 * margin() + m.top() + m.bottom());
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for the ellipsis alone.
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    return QSize(qMin(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("…")) + 2 * margin() + m.left() + m.right()),
                 sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    Label::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    Label::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide() {
    // Line breaks would make a second line the label has no room for.
    QString line = m_full;
    for (QChar& ch : line)
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::LineSeparator ||
            ch == QChar::ParagraphSeparator)
            ch = QLatin1Char(' ');
    // Until a layout or the caller gives it a size, the label has none of its own.
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = testAttribute(Qt::WA_Resized) ? fontMetrics().elidedText(line, Qt::ElideRight, qMax(0, room)) : line;
    if (shown != text()) setText(shown);
    m_elided = shown != line;
}

namespace {

template <class L>
L* styled(L* l, qreal pixelSize, int weight, const QColor& color) {
    l->setFont(textFont(pixelSize, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

}  // namespace

Label* label(const QString& text, QWidget* parent, qreal pixelSize, int weight, const QColor& color) {
    return styled(new Label(text, parent), pixelSize, weight, color);
}

ElidedLabel* elidedLabel(const QString& text, QWidget* parent, qreal pixelSize, int weight, const QColor& color) {
    return styled(new ElidedLabel(text, parent), pixelSize, weight, color);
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
