#pragma once

#include <QColor>
#include <QLabel>

// A label that never interprets its text: backend and user text (titles,
// names, chat messages, error texts) is shown exactly as written, never as
// HTML. Use it for every label that shows such text.
//
//   auto* title = new ui::Label(movie.titulo, this);
//   auto* name = ui::label(profileName, this, 16, QFont::Bold, Qt::white);
namespace ui {

// A label whose text holds decorative emoji ("Tendencias 🔥") is named
// without them for assistive technology ("Tendencias").
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    explicit Label(const QString& text, QWidget* parent = nullptr);
};

// One line of plain text that ends in "…" where it is wider than the label
// (cut again whenever the label is resized or its font changes). The whole
// text stays its accessible name and its (plain) tool tip. Its width comes
// from the layout: the text asks for its own width but makes do with less.
//
//   auto* name = ui::elidedLabel(profileName, header, 16, QFont::Bold, Qt::white);
class ElidedLabel : public Label {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // Use these instead of QLabel::setText/text, which hold the shown part.
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    bool isElided() const { return m_elided; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    QString m_full;
    bool m_elided = false;
};

// A plain-text label in the theme's text font, `pixelSize` px, `weight`, `color`.
Label* label(const QString& text, QWidget* parent, qreal pixelSize, int weight = QFont::Normal,
             const QColor& color = Qt::white);
// The same as one line cut with "…" (ElidedLabel).
ElidedLabel* elidedLabel(const QString& text, QWidget* parent, qreal pixelSize, int weight = QFont::Normal,
                         const QColor& color = Qt::white);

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
