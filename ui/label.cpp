/*
 * Lays out and paints plain text with a fixed line height, and keeps labels' text plain, cut to
 * fit and readable for assistive technology. layoutSpaced is the single layout routine:
 * spacedTextHeight, drawSpacedText and Label's size hints, heightForWidth and paintEvent each
 * build a fresh QTextLayout and run it through it, so what is measured matches what is painted.
 * While its line height is 0, Label hands all of these back to QLabel. ElidedLabel keeps the whole
 * text in m_full and gives QLabel only the part it shows, which elide() rebuilds through
 * shownLines whenever the text, line limit, size or font changes.
 */
#include "ui/label.h"

#include "ui/accessibility.h"
#include "ui/fonts.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace ui {

namespace {

// Wide enough for any line that is not wrapped.
constexpr qreal kNoWrapWidth = 1e6;

// A font sized in points reports pixelSize() as -1, so the size is then taken from the resolved
// QFontInfo.
qreal pixelSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// Line breaks as QTextLayout keeps them (it ignores a plain '\n').
QString withLineSeparators(QString text) {
    for (QChar& ch : text)
        if (ch == QLatin1Char('\n') || ch == QChar::ParagraphSeparator) ch = QChar::LineSeparator;
    // Carriage returns are dropped, so "\r\n" becomes one line break, not two.
    text.remove(QLatin1Char('\r'));
    return text;
}

struct SpacedLines {
    int lines = 0;
    qreal naturalWidth = 0;
    qreal height = 0;
};

// Lays `layout` out with lines `lineHeight` × the font's pixel size apart:
// wrapped at `wrapWidth` (>= 0), or broken only where the text breaks, each
// line then `alignWidth` wide for the alignment. A line's ascent and descent
// share its box as they share the font's height.
SpacedLines layoutSpaced(QTextLayout& layout, qreal lineHeight, qreal wrapWidth, qreal alignWidth,
                         Qt::Alignment alignment) {
    const QFont font = layout.font();
    QTextOption option;
    option.setWrapMode(wrapWidth >= 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(alignment & Qt::AlignHorizontal_Mask);
    layout.setTextOption(option);
    const QFontMetricsF fm(font);
    const qreal box = lineHeight * pixelSizeOf(font);
    const qreal fontHeight = fm.ascent() + fm.descent();
    // Example: lineHeight 1.4 on a 20 px font gives box 28; with ascent 16 and descent 4, baseline
    // = 16 × 28 / 20 = 22.4, leaving 5.6 below it. A font with zero height puts the baseline at
    // the bottom of the box.
    const qreal baseline = fontHeight > 0 ? fm.ascent() * box / fontHeight : box;
    SpacedLines out;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // Without wrapping, each line is given alignWidth so its horizontal alignment places it
        // within that width.
        line.setLineWidth(wrapWidth >= 0 ? qMax<qreal>(0, wrapWidth) : alignWidth);
        // A line's position is its top, so subtracting its ascent puts its baseline exactly
        // `baseline` below the top of its own box.
        line.setPosition(QPointF(0, out.lines * box + baseline - line.ascent()));
        out.naturalWidth = qMax(out.naturalWidth, line.naturalTextWidth());
        ++out.lines;
    }
    layout.endLayout();
    // An empty text still counts as one line, one box high.
    out.lines = qMax(out.lines, 1);
    out.height = out.lines * box;
    return out;
}

}  // namespace

qreal spacedTextHeight(const QString& text, const QFont& font, qreal lineHeight, qreal wrapWidth) {
    QTextLayout layout(withLineSeparators(text), font);
    // Only the height is used here, so the huge align width and left alignment have no effect on
    // the result.
    return layoutSpaced(layout, lineHeight, wrapWidth, kNoWrapWidth, Qt::AlignLeft).height;
}

void drawSpacedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, qreal lineHeight,
                    Qt::Alignment alignment, bool wrap) {
    QTextLayout layout(withLineSeparators(text), font);
    const SpacedLines lines = layoutSpaced(layout, lineHeight, wrap ? rect.width() : -1, rect.width(), alignment);
    qreal top = rect.top();
    // A block taller than the rect starts above rect.top() when bottom or centre aligned.
    if (alignment & Qt::AlignBottom)
        top = rect.bottom() - lines.height;
    else if (alignment & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - lines.height) / 2;
    layout.draw(&painter, QPointF(rect.left(), top));
}

Label::Label(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

Label::Label(const QString& text, QWidget* parent) : QLabel(parent) {
    // The format has to be set before the text: QLabel decides how to parse
    // the text when it is given.
    setTextFormat(Qt::PlainText);
    setText(text);
    // Readers say the words, not the decorative emoji beside them.
    const QString spoken = spokenText(text);
    // The name is only set when the spoken form differs and is not empty, so a text of emoji alone
    // keeps Qt's default name.
    if (spoken != text && !spoken.isEmpty()) setAccessibleName(spoken);
}

void Label::setLineHeight(qreal factor) {
    factor = qMax<qreal>(0, factor);
    // qFuzzyCompare is unreliable near zero, so both values are shifted by 1; an unchanged factor
    // does nothing.
    if (qFuzzyCompare(factor + 1, m_lineHeight + 1)) return;
    m_lineHeight = factor;
    // paintEvent draws the text itself from here on, so QLabel's selection would not match what is
    // shown.
    setTextInteractionFlags(Qt::NoTextInteraction);
    updateGeometry();
    update();
}

int Label::linesHeight(int lines) const {
    // Example: 2 lines × 1.4 × 20 px = 56; subtracting 1e-6 keeps a float result such as
    // 56.0000001 from rounding up to 57.
    if (m_lineHeight > 0) return int(std::ceil(lines * m_lineHeight * pixelSizeOf(font()) - 1e-6));
    const QFontMetrics fm = fontMetrics();
    // Without a line height, the first line is the font height and each further line adds the line
    // spacing; fewer than one line counts as one.
    return fm.height() + (qMax(lines, 1) - 1) * fm.lineSpacing();
}

QSize Label::sizeHint() const {
    if (m_lineHeight <= 0) return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    const int extraW = m.left() + m.right() + 2 * margin();
    const int extraH = m.top() + m.bottom() + 2 * margin();
    QTextLayout layout(withLineSeparators(text()), font());
    const SpacedLines natural = layoutSpaced(layout, m_lineHeight, -1, kNoWrapWidth, Qt::AlignLeft);
    // Without word wrap the hint is the text's natural size, plus contents margins and QLabel's
    // margin on both sides.
    if (!wordWrap()) return QSize(int(std::ceil(natural.naturalWidth)) + extraW, int(std::ceil(natural.height - 1e-6)) + extraH);
    // As QLabel does: a wrapped text asks for a readable width, not its whole length.
    const int width = qMin(int(std::ceil(natural.naturalWidth)), fontMetrics().averageCharWidth() * 80);
    return QSize(width + extraW, heightForWidth(width + extraW));
}

QSize Label::minimumSizeHint() const {
    if (m_lineHeight <= 0) return QLabel::minimumSizeHint();
    if (!wordWrap()) return sizeHint();
    const QMargins m = contentsMargins();
    // The widest word, on one line.
    QTextLayout layout(withLineSeparators(text()), font());
    // The height asked for is one spaced line, however many lines the text wraps to at that width.
    const SpacedLines words = layoutSpaced(layout, m_lineHeight, 0, 0, Qt::AlignLeft);
    return QSize(int(std::ceil(words.naturalWidth)) + m.left() + m.right() + 2 * margin(),
                 linesHeight(1) + m.top() + m.bottom() + 2 * margin());
}

int Label::heightForWidth(int width) const {
    if (m_lineHeight <= 0) return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    const int extraH = m.top() + m.bottom() + 2 * margin();
    // Unwrapped text does not depend on the width.
    if (!wordWrap()) return sizeHint().height();
    // Clamped at 0 because a negative wrap width would make layoutSpaced stop wrapping altogether.
    const qreal room = qMax(0, width - m.left() - m.right() - 2 * margin());
    QTextLayout layout(withLineSeparators(text()), font());
    return int(std::ceil(layoutSpaced(layout, m_lineHeight, room, room, Qt::AlignLeft).height - 1e-6)) + extraH;
}

void Label::paintEvent(QPaintEvent* event) {
    if (m_lineHeight <= 0) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // The pen is set by hand because QLabel's own painting is skipped; a disabled label takes the
    // disabled colour group.
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    p.setPen(palette().color(group, foregroundRole()));
    drawSpacedText(p, r, text(), font(), m_lineHeight, alignment(), wordWrap());
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : Label(parent) {
    setWordWrap(false);
    // Ignored lets the layout give the label any width, the size hint being only its preference.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    m_full = text;
    const QString spoken = spokenText(text);
    // Falls back to the full text when the spoken form is empty.
    setAccessibleName(spoken.isEmpty() ? text : spoken);
    setPlainToolTip(this, text);
    updateGeometry();
    elide();
}

void ElidedLabel::setMaximumLines(int lines) {
    // Its height then follows its width (QLabel resets the size policy's
    // flag for that with every text, so hasHeightForWidth says it).
    m_maxLines = qMax(1, lines);
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    // The hint is the whole text on one line; heightForWidth gives the height for several lines.
    return QSize(fm.horizontalAdvance(m_full) + 2 * margin() + m.left() + m.right(),
                 linesHeight(1) + 2 * margin() + m.top() + m.bottom());
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for the ellipsis alone.
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    // qMin keeps a text narrower than "…" from asking for more than its own width.
    return QSize(qMin(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("…")) + 2 * margin() + m.left() + m.right()),
                 sizeHint().height());
}

int ElidedLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int extraH = 2 * margin() + m.top() + m.bottom();
    // A single-line label has the same height at any width.
    if (m_maxLines <= 1) return linesHeight(1) + extraH;
    bool cut = false;
    const int room = width - 2 * margin() - m.left() - m.right();
    // Counts the lines shownLines would make at this width; whether text is cut does not matter
    // here.
    return linesHeight(int(shownLines(room, &cut).size())) + extraH;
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

QStringList ElidedLabel::shownLines(int room, bool* cut) const {
    // Line breaks of the text would make lines the label has no room for.
    QString flat = m_full;
    // Every break becomes a space, so the text wraps only where the width forces it.
    for (QChar& ch : flat)
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::LineSeparator ||
            ch == QChar::ParagraphSeparator)
            ch = QLatin1Char(' ');
    // A negative room is treated as 0.
    room = qMax(0, room);
    const QFontMetrics fm = fontMetrics();
    QStringList out;
    if (m_maxLines > 1) {
        QTextLayout layout(flat, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(room);
            // With the last allowed line reached, the rest of the text from here on is left for
            // the "…" step below. Example: with 2 lines, the first line is kept and the second
            // holds everything after it.
            if (out.size() == m_maxLines - 1) {
                flat = flat.mid(line.textStart());
                break;
            }
            out << flat.mid(line.textStart(), line.textLength()).trimmed();
            // The whole text fit within fewer lines, so nothing is cut.
            if (line.textStart() + line.textLength() >= flat.size()) {
                flat.clear();
                break;
            }
        }
        layout.endLayout();
        if (flat.isEmpty()) {
            *cut = false;
            return out;
        }
    }
    // The last (or only) line is cut at `room` pixels with "…"; a result different from its input
    // means text was lost.
    const QString last = fm.elidedText(flat, Qt::ElideRight, room);
    *cut = last != flat;
    out << last;
    return out;
}

void ElidedLabel::elide() {
    // Until a layout or the caller gives it a size, the label has none of its own.
    bool cut = false;
    QString shown;
    // Before any resize the text is shown with unbounded room, so nothing is cut and m_elided
    // stays false.
    if (testAttribute(Qt::WA_Resized)) {
        shown = shownLines(contentsRect().width() - 2 * margin(), &cut).join(QLatin1Char('\n'));
    } else {
        bool unused = false;
        shown = shownLines(QWIDGETSIZE_MAX, &unused).join(QLatin1Char('\n'));
    }
    // Only a changed result is passed to setText.
    if (shown != text()) setText(shown);
    m_elided = cut;
}

namespace {

// Sets the theme font and the WindowText colour, returning the same pointer so the factories below
// can return it.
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
    // convertFromPlainText escapes the text so it shows as written; WhiteSpaceNormal lets long
    // text wrap.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setPlainToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(plainToolTip(text));
    // Readers take a widget's tool tip as its description: the text, not its markup.
    widget->setAccessibleDescription(text);
}

}  // namespace ui
