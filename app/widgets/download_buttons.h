#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/providers/download_provider.h"
#include "app/utils/download_display.h"
#include "app/utils/download_key.h"
#include "ui/pressable.h"

class QLabel;
class QProgressBar;
class QVBoxLayout;

// The download controls of the details page. Each follows the download that
// stands for its title or episode in the download store (see DownloadKey)
// and shows its state anew whenever the store changes; a press asks the page
// to start (idle) or to cancel (downloading). A completed download ignores
// presses.

// The 36 px ring of an episode's running download: the progress when the
// size is known, a spinning arc otherwise, with the percentage inside.
class DownloadRing : public QWidget {
    Q_OBJECT
public:
    explicit DownloadRing(QWidget* parent = nullptr);
    // `known`: the size is known, so the ring shows `progress`; else it spins.
    void setProgress(double progress, bool known);
    QString text() const { return _text; }
    bool spins() const { return !_known; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double _progress = 0;
    bool _known = false;
    QString _text;
};

// A button to assistive technology too: its press action is a tap.
class DownloadControl : public QWidget, public ui::Pressable {
    Q_OBJECT
public:
    DownloadControl(DownloadProvider* store, DownloadKey key, QWidget* parent = nullptr);
    void accessiblePress() override { press(); }
    const DownloadKey& key() const { return _key; }
    QString downloadId() const { return _key.id; }
    // The id of the stored download shown (what a cancel removes); the key's
    // id while none is.
    QString shownDownloadId() const { return _shownId.isEmpty() ? _key.id : _shownId; }
    downloads_view::State state() const { return _state; }
    // Shows `item` (what the store holds for the id; tests hand one in).
    virtual void showItem(const std::optional<DownloadItem>& item) = 0;

signals:
    void startRequested();
    void cancelRequested();
    // The store's item for the key was shown anew (its name may have changed).
    void shown();

protected:
    void refresh();
    void press();
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    QPointer<DownloadProvider> _store;
    DownloadKey _key;
    QString _shownId;
    downloads_view::State _state = downloads_view::State::Idle;
};

// The title's button: full width in the narrow layout (three lines while
// downloading), one share of the action row in the wide layout.
class TitleDownloadButton : public DownloadControl {
    Q_OBJECT
public:
    enum class Form { Narrow, Wide };
    TitleDownloadButton(DownloadProvider* store, DownloadKey key, Form form, QWidget* parent = nullptr);
    void showItem(const std::optional<DownloadItem>& item) override;
    Form form() const { return _form; }
    // The texts shown, top to bottom and left to right (tests read them).
    QStringList texts() const;
    QProgressBar* bar() const { return _bar; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void clear();
    QLabel* addText(const QString& text, QLayout* into, int pixelSize, int weight = 400);

    Form _form;
    QVBoxLayout* _box;
    QProgressBar* _bar = nullptr;
    QList<QLabel*> _texts;
    QColor _fill;
    QColor _border;
};

// The 52 px indicator at the end of an episode row.
class EpisodeDownloadIndicator : public DownloadControl {
    Q_OBJECT
public:
    EpisodeDownloadIndicator(DownloadProvider* store, DownloadKey key, QString label, QWidget* parent = nullptr);
    void showItem(const std::optional<DownloadItem>& item) override;
    DownloadRing* ring() const { return _ring; }

private:
    QString _label;
    QLabel* _icon;
    DownloadRing* _ring;
};
