#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/providers/download_provider.h"

class QLabel;
class QProgressBar;
class QPushButton;
namespace ui {
class NetworkImage;
}

// What a running download's tile shows.
struct ActiveTileTexts {
    std::optional<QString> speed;  // none while the speed is 0
    QString sizes;                 // "1.5 MB / 10.0 MB"; "---" for an unknown expected size
    std::optional<QString> eta;    // none for an unknown size or no estimate
    QString percent;               // "0%" .. "100%"
    bool indeterminate = false;    // the bar runs without a value
    QColor barColor;               // red below 0.3, orange below 0.7, green from 0.7
};
ActiveTileTexts activeTileTexts(const DownloadItem& item);
// A finished download's size after the bullet ("• 5.0 MB"), or "" when unknown.
QString completedSizeText(const DownloadItem& item);

// A running download: poster, title, speed, sizes, time left, percentage,
// a cancel button and the progress bar. update() changes it in place.
class ActiveDownloadTile : public QWidget {
    Q_OBJECT
public:
    explicit ActiveDownloadTile(const DownloadItem& item, QWidget* parent = nullptr);
    void update(const DownloadItem& item);
    const DownloadItem& item() const { return _item; }

    QLabel* speedLabel() const { return _speed; }
    QLabel* sizesLabel() const { return _sizes; }
    QLabel* etaLabel() const { return _eta; }
    QLabel* percentLabel() const { return _percent; }
    QProgressBar* bar() const { return _bar; }
    QPushButton* cancelButton() const { return _cancel; }
    QColor barColor() const { return _barColor; }

signals:
    void cancelPressed(const DownloadItem& item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DownloadItem _item;
    ui::NetworkImage* _poster = nullptr;
    QLabel* _title = nullptr;
    QWidget* _speedRow = nullptr;
    QLabel* _speed = nullptr;
    QLabel* _sizes = nullptr;
    QLabel* _eta = nullptr;
    QLabel* _percent = nullptr;
    QPushButton* _cancel = nullptr;
    QProgressBar* _bar = nullptr;
    QColor _barColor;
    bool _first = true;
};

// A finished download: poster with a play icon, title, "Disponible offline"
// and its size, a delete button; a tap elsewhere plays it.
class CompletedDownloadTile : public QWidget {
    Q_OBJECT
public:
    explicit CompletedDownloadTile(const DownloadItem& item, QWidget* parent = nullptr);
    void update(const DownloadItem& item);
    const DownloadItem& item() const { return _item; }
    QLabel* sizeLabel() const { return _size; }
    QPushButton* deleteButton() const { return _delete; }

signals:
    void deletePressed(const DownloadItem& item);
    void playPressed(const DownloadItem& item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    DownloadItem _item;
    ui::NetworkImage* _poster = nullptr;
    QLabel* _title = nullptr;
    QLabel* _size = nullptr;
    QPushButton* _delete = nullptr;
};
