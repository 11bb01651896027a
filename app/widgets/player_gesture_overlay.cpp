/*
 * Wraps a child widget in a surface that watches mouse events application-wide and turns vertical
 * left-button drags inside itself into changes of brightness (left half) or volume (right half).
 * eventFilter() sees each press before its target and lets it through, remembering the target and
 * any slider under it. Once a drag proves vertical, it cancels that press with a synthetic release
 * and claims the later moves and the release. Levels are read from the services on first show and
 * written back on every step. LevelDisplay shows each new level until a single-shot timer hides
 * it.
 */
#include "app/widgets/player_gesture_overlay.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

#include "engine/services/screen_brightness.h"
#include "engine/services/system_volume.h"
#include "ui/fonts.h"
#include "ui/palette.h"

Q_LOGGING_CATEGORY(lcGestures, "reelvane.player.gestures")

// The level display: a rounded translucent box with the icon, the label and
// a level bar, drawn in the middle of the overlay. It never takes input.
class LevelDisplay : public QWidget {
public:
    // Fixed at 160x150 and hidden until _showOverlay() shows it. It is centred by the overlay's
    // resizeEvent().
    explicit LevelDisplay(PlayerGestureOverlay* overlay) : QWidget(overlay), _overlay(overlay) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(160, 150);
        hide();
    }
    void set(const QString& label, const QString& icon, double value) {
        _label = label;
        _icon = icon;
        _value = value;
        // For example, a volume of 0.4 is named "Volumen 40 %".
        setAccessibleName(QStringLiteral("%1 %2 %").arg(label).arg(qRound(value * 100)));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::palette::black(0xB3));
        p.drawRoundedRect(rect(), 16, 16);
        ui::paintIcon(p, QRectF(0, 18, width(), 44), _icon, 40, Qt::white);
        QFont font = p.font();
        font.setPixelSize(16);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 70, width(), 24), Qt::AlignCenter, _label);
        // A label of "-10s" or "+10s" gets only its icon and text, with no level bar.
        if (_label != QLatin1String("-10s") && _label != QLatin1String("+10s")) {
            // A 100x4 track is centred at y 110, and its fill is value times the track width (0.5
            // fills 50 px).
            const QRectF track((width() - 100) / 2.0, 110, 100, 4);
            p.setPen(Qt::NoPen);
            p.setBrush(ui::palette::white(ui::palette::kWhite24));
            p.drawRoundedRect(track, 2, 2);
            p.setBrush(ui::palette::color(ui::palette::kRed));
            p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * _value, track.height()), 2, 2);
        }
    }

private:
    PlayerGestureOverlay* _overlay;
    QString _label;
    QString _icon;
    double _value = 0;
};

PlayerGestureOverlay::PlayerGestureOverlay(QWidget* child, engine::SystemVolume* volume,
                                           engine::ScreenBrightness* brightness, QWidget* parent)
    : QWidget(parent), _child(child), _volumeService(volume), _brightnessService(brightness) {
    setObjectName(QStringLiteral("PlayerGestureOverlay"));
    // The child is reparented into the overlay, and resizeEvent() keeps it covering the whole
    // surface.
    if (_child) _child->setParent(this);
    // The display is created after the child so it stacks above it; resizeEvent() and
    // _showOverlay() also raise it.
    _display = new LevelDisplay(this);
    _hideTimer = new QTimer(this);
    _hideTimer->setSingleShot(true);
    _hideTimer->setInterval(kHideDelayMs);
    connect(_hideTimer, &QTimer::timeout, this, [this] {
        // The guard skips a timeout that comes after the display was already hidden.
        if (!_overlayVisible) return;
        _overlayVisible = false;
        _display->hide();
    });
    // Presses and drags anywhere inside are looked at before the widget
    // under the pointer gets them.
    qApp->installEventFilter(this);
}

// The application-wide filter is removed here so qApp no longer calls into a destroyed overlay.
PlayerGestureOverlay::~PlayerGestureOverlay() { qApp->removeEventFilter(this); }

void PlayerGestureOverlay::setHideDelayMs(int ms) { _hideTimer->setInterval(ms); }

void PlayerGestureOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Levels are read once, on the first show only; later shows keep the values this overlay
    // holds.
    if (_initialized) return;
    _initialized = true;
    _initValues();
}

void PlayerGestureOverlay::_initValues() {
    // Each level is read on its own: a machine without a backlight still
    // has its volume gesture, and the other way round.
    QString error;
    // A missing service or a failed read leaves _brightness empty. An empty level turns that
    // half's gesture off in _onVerticalDrag().
    if (!_brightnessService) error = QStringLiteral("no screen brightness service");
    else if (auto level = _brightnessService->brightness(&error)) _brightness = std::clamp(*level, 0.0, 1.0);
    if (!_brightness) qCDebug(lcGestures).noquote() << QStringLiteral("Error initializing gesture values: ") + error;

    // The error is cleared so a brightness error is not logged again as the volume's.
    error.clear();
    if (!_volumeService) error = QStringLiteral("no system volume service");
    else if (auto level = _volumeService->volume(&error)) _volume = std::clamp(*level, 0.0, 1.0);
    if (!_volume) qCDebug(lcGestures).noquote() << QStringLiteral("Error initializing gesture values: ") + error;
}

void PlayerGestureOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The child always fills the overlay, and the display stays centred and on top.
    if (_child) _child->setGeometry(rect());
    _display->move((width() - _display->width()) / 2, (height() - _display->height()) / 2);
    _display->raise();
}

bool PlayerGestureOverlay::isOwnDescendant(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    // The widget must be the overlay itself or one of its descendants, and it must live in the
    // overlay's window.
    return widget && (widget == this || isAncestorOf(widget)) && widget->window() == window();
}

void PlayerGestureOverlay::cancelPressOf(QWidget* target) {
    if (!target) return;
    // The press becomes nothing: the widget under it lets go of it far
    // outside itself with its signals held back, so a button does not click
    // and a slider neither seeks nor reports a drag; a slider that already
    // moved (a press on its groove jumps) gets its value back.
    _synthesizing = true;
    {
        // Both blockers hold back signals, so the synthetic release cannot fire clicked() or
        // sliderReleased(). Any later signals from setSliderDown() and setValue() stay quiet too.
        const QSignalBlocker targetQuiet(target);
        const QSignalBlocker sliderQuiet(_pressSlider.data());
        // The release lands far outside the target, so it treats it as a press that ended
        // elsewhere.
        const QPointF away(-100000, -100000);
        QMouseEvent release(QEvent::MouseButtonRelease, away, target->mapToGlobal(away), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        if (_pressSlider) {
            if (_pressSlider->isSliderDown()) _pressSlider->setSliderDown(false);
            // This restores the value recorded at the press. A press on the groove may already
            // have moved the slider.
            _pressSlider->setValue(_pressSliderValue);
        }
    }
    // While the flag was set, eventFilter() let the synthetic release pass untouched instead of
    // ending the drag.
    _synthesizing = false;
    _pressSlider = nullptr;
}

bool PlayerGestureOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Events sent from cancelPressOf() are ignored.
    if (_synthesizing) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    // Mouse events of widgets outside this overlay pass straight through.
    if (!isOwnDescendant(watched)) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();

    switch (type) {
    case QEvent::MouseButtonPress:
        // A left press starts a pending drag. The walk up to the overlay finds the nearest slider
        // containing the target, and its value is saved before the slider itself sees the press.
        if (mouse->button() == Qt::LeftButton) {
            _drag = Drag::Pending;
            _pressGlobal = _lastGlobal = global;
            _pressTarget = qobject_cast<QWidget*>(watched);
            _pressSlider = nullptr;
            for (QWidget* w = _pressTarget; w && w != this; w = w->parentWidget()) {
                if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
                    _pressSlider = slider;
                    _pressSliderValue = slider->value();
                    break;
                }
            }
        }
        // A press is never consumed, so the content gets every press as usual.
        return false;
    case QEvent::MouseButtonDblClick:
        // A double tap is taken as such; no seek actions are given, so it
        // changes nothing (the control layer treats it as a click).
        return false;
    case QEvent::MouseMove: {
        // Moves without the left button held are not gestures.
        if (!(mouse->buttons() & Qt::LeftButton)) return false;
        if (_drag == Drag::Pending) {
            const QPoint moved = global - _pressGlobal;
            // A vertical drag needs at least kDragSlop pixels vertically, more than horizontally.
            // A move of (5, -20) qualifies; (20, 10) instead marks the press Passed, and later
            // moves are not claimed until the release.
            if (std::abs(moved.y()) >= kDragSlop && std::abs(moved.y()) > std::abs(moved.x())) {
                _drag = Drag::Vertical;
                // The content's press is cancelled first, so a button never clicks and a slider
                // returns to where it was.
                cancelPressOf(_pressTarget);
                // The first step applies the whole vertical movement since the press.
                _onVerticalDrag(mapFromGlobal(global).x(), moved.y());
                _lastGlobal = global;
                return true;
            }
            if (std::abs(moved.x()) >= kDragSlop) _drag = Drag::Passed;
            return false;
        }
        if (_drag == Drag::Vertical) {
            // Later steps apply only the movement since the last event.
            _onVerticalDrag(mapFromGlobal(global).x(), global.y() - _lastGlobal.y());
            _lastGlobal = global;
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // Only the release of a vertical drag is claimed; the content never saw its press finish
        // except as the synthetic release.
        const bool claimed = _drag == Drag::Vertical && mouse->button() == Qt::LeftButton;
        if (mouse->button() == Qt::LeftButton) _drag = Drag::None;
        return claimed;
    }
    default:
        return false;
    }
}

void PlayerGestureOverlay::_onVerticalDrag(double localX, double dy) {
    // Upward is negative dy, so dragging up 50 px gives +0.25, and 200 px covers the whole range.
    const double change = dy / -kPixelsPerLevel;
    // The right half, including the exact middle, controls volume.
    if (localX >= width() / 2.0) {
        // A level that could not be read stays fixed, and nothing is shown.
        if (!_volume) return;
        _volume = std::clamp(*_volume + change, 0.0, 1.0);
        if (_volumeService) _volumeService->setVolume(*_volume);
        _showOverlay(QStringLiteral("Volumen"), QStringLiteral("volume_up"), *_volume);
    } else {
        if (!_brightness) return;
        _brightness = std::clamp(*_brightness + change, 0.0, 1.0);
        if (_brightnessService) _brightnessService->setBrightness(*_brightness);
        _showOverlay(QStringLiteral("Brillo"), QStringLiteral("brightness_6"), *_brightness);
    }
}

void PlayerGestureOverlay::_showOverlay(const QString& label, const QString& icon, double value) {
    _overlayVisible = true;
    _overlayLabel = label;
    _overlayIcon = icon;
    _overlayValue = std::clamp(value, 0.0, 1.0);
    _display->set(_overlayLabel, _overlayIcon, _overlayValue);
    _display->show();
    _display->raise();
    // Each step restarts the timer, so the display stays up during a drag and hides kHideDelayMs
    // after the last step.
    _hideTimer->start();
}
