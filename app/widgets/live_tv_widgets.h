#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <optional>

#include "app/models/tv_channel.h"
#include "ui/horizontal_strip.h"
#include "ui/network_image.h"

class QLabel;
namespace ui {
class Spinner;
}

// Pieces the live TV page and its full-screen player share.

// A search field with a search icon and, while it holds text, a clearing
// cross. The keys it edits with (arrows, space, enter) stay with it.
class TvSearchField : public QLineEdit {
    Q_OBJECT
public:
    TvSearchField(const QString& hint, QWidget* parent = nullptr);
    // Shows `text` without reporting it as typed.
    void showText(const QString& text);

signals:
    // Text typed or removed by editing.
    void queryEdited(const QString& text);
    // The clearing cross emptied the field.
    void cleared();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* _clear = nullptr;
};

// The row of category chips; the selected one is red with a bold white label.
class CategoryChips : public ui::HorizontalStrip {
    Q_OBJECT
public:
    CategoryChips(const QStringList& categories, QWidget* parent = nullptr);
    void setSelected(const QString& category);
    QPushButton* chip(const QString& category) const;

signals:
    void chipTapped(const QString& category);

private:
    QList<QPushButton*> _chips;
};

// A channel logo; `fallbackIcon` stands in when there is none or it cannot be
// loaded.
class ChannelLogo : public ui::NetworkImage {
    Q_OBJECT
public:
    ChannelLogo(const QString& fallbackIcon, QWidget* parent = nullptr);
    void setLogo(const QString& address);
};

// The cover shown while a channel is being tuned: its logo, a spinner and
// "Sintonizando <name>...". It lies over the web view, where every repaint
// composes the whole window again, so nothing on it moves: its spinner is
// still.
class TuningCover : public QWidget {
    Q_OBJECT
public:
    TuningCover(int spinnerSize, int backgroundAlpha, QWidget* parent = nullptr);
    void setChannel(const TvChannel& channel);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _alpha;
    ChannelLogo* _logo = nullptr;
    ui::Spinner* _spinner = nullptr;
    QLabel* _text = nullptr;
    QString _shownLogo;
};

// The page's zap button: an icon above a small label.
class ZapButton : public QToolButton {
    Q_OBJECT
public:
    ZapButton(const QString& icon, const QString& label, QWidget* parent = nullptr);
};

// The full-screen player's pill button; a highlighted one is red.
class FsButton : public QPushButton {
    Q_OBJECT
public:
    FsButton(const QString& icon, const QString& label, bool highlighted, QWidget* parent = nullptr);
};

// One channel of a list: the page's card or the full-screen panel's row.
class ChannelRow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Page, Panel };
    ChannelRow(const TvChannel& channel, int index, bool current, Kind kind, QWidget* parent = nullptr);
    const TvChannel& channel() const { return _channel; }
    bool isCurrent() const { return _current; }
    // Marks the row as the playing channel or not, in place.
    void setCurrent(bool current);

signals:
    void tapped(const TvChannel& channel);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TvChannel _channel;
    bool _current;
    Kind _kind;
    QLabel* _number = nullptr;  // the panel's rows only
    QLabel* _name = nullptr;
    QLabel* _playingTag = nullptr;  // the page's rows only
    QLabel* _playIcon = nullptr;
};
