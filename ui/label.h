#pragma once

#include <QColor>
#include <QLabel>

class QPainter;

// A label that never interprets its text: backend and user text (titles,
// names, chat messages, error texts) is shown exactly as written, never as
// HTML. Use it for every label that shows such text.
//
//   auto* title = new ui::Label(movie.titulo, this);
//   auto* name = ui::label(profileName, this, 16, QFont::Bold, Qt::white);
//   text->setLineHeight(1.4);   // lines 1.4 × the font's pixel size apart
namespace ui {

// A label whose text holds decorative emoji ("Tendencias 🔥") is named
// without them for assistive technology ("Tendencias").
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    explicit Label(const QString& text, QWidget* parent = nullptr);

    // The height of each line as a multiple of the font's pixel size: 1.4
    // makes every line box 1.4 × the size, and each line's ascent and
    // descent share its box as they share the font's height. 0 (the
    // default) keeps the font's own line spacing. The label then draws the
    // text itself: plain text, wrapped when word wrap is on, aligned as
    // set, never selectable.
    void setLineHeight(qreal factor);
    qreal lineHeight() const { return m_lineHeight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // How high `lines` lines of the label's text are, margins not counted.
    int linesHeight(int lines) const;

private:
    qreal m_lineHeight = 0.0;
};

// One line of plain text that ends in "…" where it is wider than the label
// (cut again whenever the label is resized or its font changes). The whole
// text stays its accessible name and its (plain) tool tip. Its width comes
// from the layout: the text asks for its own width but makes do with less.
// With setMaximumLines(n) the text wraps at word boundaries onto at most n
// lines, the last of them cut with "…" when the text goes on.
//
//   auto* name = ui::elidedLabel(profileName, header, 16, QFont::Bold, Qt::white);
//   title->setMaximumLines(2);
class ElidedLabel : public Label {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // Use these instead of QLabel::setText/text, which hold the shown part.
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    bool isElided() const { return m_elided; }
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maxLines; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    // The lines shown in `room` pixels of width, and whether text was cut.
    QStringList shownLines(int room, bool* cut) const;
    QString m_full;
    bool m_elided = false;
    int m_maxLines = 1;
};

// A plain-text label in the theme's text font, `pixelSize` px, `weight`, `color`.
Label* label(const QString& text, QWidget* parent, qreal pixelSize, int weight = QFont::Normal,
             const QColor& color = Qt::white);
// The same as one line cut with "…" (ElidedLabel).
ElidedLabel* elidedLabel(const QString& text, QWidget* parent, qreal pixelSize, int weight = QFont::Normal,
                         const QColor& color = Qt::white);

// Plain text painted by hand with a line height (see Label::setLineHeight):
// the lines' total height, and drawing them in `rect` with `alignment`
// (horizontal within the rect, vertical for the block of lines). `wrapWidth`
// < 0 breaks lines only where the text does.
qreal spacedTextHeight(const QString& text, const QFont& font, qreal lineHeight, qreal wrapWidth = -1);
void drawSpacedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, qreal lineHeight,
                    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop, bool wrap = false);

// Tool tips are shown as rich text whenever their text looks like markup
// (tags applied, images loaded). These give a tool tip that shows `text`
// exactly as written, wrapped like other long tool tips; empty for none.
// setPlainToolTip also makes `text` the widget's accessible description
// (which readers otherwise take from the tool tip, markup and all).
//
//   ui::setPlainToolTip(title, movie.titulo);
QString plainToolTip(const QString& text);
void setPlainToolTip(QWidget* widget, const QString& text);

}  // namespace ui
