#pragma once

#include <QPushButton>
#include <QWidget>

class QApplication;
class QHBoxLayout;
class QScrollArea;

// The application theme: dark, black pages, red primary, white text.
//
//   ui::applyTheme(*qApp);                     // once, at start
//   auto* bar = new ui::AppBar("Mis Descargas", page);   // transparent, flat
//   bar->addAction(ui::makeIconButton("search", bar));
//   auto* b = ui::makeButton("Enviar", ui::ButtonStyle::Primary, parent);
//
// Colours live in ui/palette.h, fonts in ui/fonts.h, plain-text labels in
// ui/label.h.
namespace ui {

// Palette, style and the few style-sheet rules every screen shares.
void applyTheme(QApplication& app);

enum class ButtonStyle {
    Primary,    // red filled, white label
    Light,      // white filled, black label
    Text,       // red label, no fill
    MutedText,  // grey label, no fill
    Outlined,   // white outline and label
};
QPushButton* makeButton(const QString& text, ButtonStyle style, QWidget* parent = nullptr);
// A frameless, transparent area that scrolls `content` vertically (never
// sideways) with the theme's scroll bar; it takes no focus of its own, and
// `content` stays transparent. Resizable: `content` takes the area's width
// and at least its height (as a layout gives it).
QScrollArea* makeScrollArea(QWidget* content, QWidget* parent = nullptr, bool resizable = true);
// A flat round button showing a Material icon.
QPushButton* makeIconButton(const QString& iconName, QWidget* parent = nullptr, int pixelSize = 24,
                            const QColor& color = Qt::white);

// The app bar: transparent, flat, title at the left. The back arrow shows
// when the page can be popped (automatic unless setBackVisible() is called)
// and pops it through the page's navigator.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString& title = {}, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    // Replaces the title text with `widget` (a search field, for instance).
    void setTitleWidget(QWidget* widget);
    void addAction(QWidget* action);
    void setBackVisible(bool visible);
    QPushButton* backButton() const { return m_back; }

    static constexpr int kHeight = 56;

signals:
    void backPressed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_back = nullptr;
    class Label* m_title = nullptr;
    QHBoxLayout* m_row = nullptr;
    QHBoxLayout* m_actions = nullptr;
    bool m_backForced = false;
};

}  // namespace ui
