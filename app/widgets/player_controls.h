#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include "engine/services/video_player.h"

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

// The on-screen control layer of one video: play and pause, a seek slider
// with the position and the duration, the playback speed, full screen, and an
// error view of its own for errors during playback. It lies over the whole
// video; a click on the picture shows or hides the controls, and they hide
// by themselves after a while without activity. A double click does nothing.
class PlayerControls : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool autoPlay = true;
        bool allowFullScreen = true;
        QList<double> speeds{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
        int hideAfterMs = 3000;
    };

    PlayerControls(engine::VideoPlayerWidget* video, Options options, QWidget* parent = nullptr);
    ~PlayerControls() override = default;

    engine::VideoPlayerWidget* video() const { return _video; }
    void togglePlayPause();
    bool controlsVisible() const;
    bool hasError() const { return !_errorText.isEmpty(); }
    QString errorText() const { return _errorText; }

signals:
    // The full-screen button made the window full screen (true) or normal.
    // The layer never leaves full screen by itself: the screen that holds
    // it decides when (a change of item keeps it).
    void fullScreenToggled(bool fullScreen);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBar();
    void showControls();
    void hideControls();
    void noteActivity();
    void refresh();
    void showError(const QString& message);
    void chooseSpeed();
    void toggleFullScreen();
    void showFullScreenState();

    QPointer<engine::VideoPlayerWidget> _video;
    Options _options;
    QWidget* _bar = nullptr;
    QPushButton* _playButton = nullptr;
    QPushButton* _speedButton = nullptr;
    QPushButton* _fullScreenButton = nullptr;
    QSlider* _slider = nullptr;
    QLabel* _positionLabel = nullptr;
    QLabel* _durationLabel = nullptr;
    QWidget* _errorView = nullptr;
    QLabel* _errorLabel = nullptr;
    QTimer* _hideTimer = nullptr;
    QString _errorText;
};
