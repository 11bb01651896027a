#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "engine/services/screen_brightness.h"
#include "engine/services/system_volume.h"

class QTimer;

// A gesture surface around the player's content: a vertical drag on the
// right half changes the system volume, on the left half the screen's
// brightness, and a small level display shows the new value for a moment.
// Clicks and horizontal drags reach the content (the control layer) as if
// the overlay were not there; a double click does nothing of its own.
class PlayerGestureOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideDelayMs = 2000;
    // Movement before a press becomes a drag (logical pixels).
    static constexpr int kDragSlop = 18;
    // Dragging this far up raises a level from 0 to 1.
    static constexpr double kPixelsPerLevel = 200.0;

    PlayerGestureOverlay(QWidget* child, engine::SystemVolume* volume, engine::ScreenBrightness* brightness,
                         QWidget* parent = nullptr);
    ~PlayerGestureOverlay() override;

    QWidget* child() const { return _child; }
    void setHideDelayMs(int ms);

    // The level display, for what shows it and for tests.
    bool overlayVisible() const { return _overlayVisible; }
    QString overlayLabel() const { return _overlayLabel; }
    double overlayValue() const { return _overlayValue; }
    std::optional<double> volumeLevel() const { return _volume; }
    std::optional<double> brightnessLevel() const { return _brightness; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Pending, Vertical, Passed };

    void _initValues();
    void _onVerticalDrag(double localX, double dy);
    void _showOverlay(const QString& label, const QString& icon, double value);
    bool isOwnDescendant(QObject* object) const;
    void cancelPressOf(QWidget* target);

    QPointer<QWidget> _child;
    QPointer<engine::SystemVolume> _volumeService;
    QPointer<engine::ScreenBrightness> _brightnessService;
    std::optional<double> _brightness;
    std::optional<double> _volume;
    bool _initialized = false;

    bool _overlayVisible = false;
    QString _overlayLabel;
    QString _overlayIcon = QStringLiteral("volume_up");
    double _overlayValue = 0;
    QTimer* _hideTimer = nullptr;
    class LevelDisplay* _display = nullptr;

    Drag _drag = Drag::None;
    QPoint _pressGlobal;
    QPoint _lastGlobal;
    QPointer<QWidget> _pressTarget;
    // The slider under the press and its value before the press reached it.
    QPointer<class QAbstractSlider> _pressSlider;
    int _pressSliderValue = 0;
    bool _synthesizing = false;
};
