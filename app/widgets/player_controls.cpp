/*
 * Builds the control layer that lies over a video: a centred error view and a bottom bar with
 * play/pause, position and duration clocks, a millisecond seek slider, a speed menu and a
 * full-screen button. The player's position, duration, pause and end signals all lead to
 * refresh(), which rewrites the bar from the player's state, and errorOccurred leads to
 * showError(), which swaps the bar for the error view. Mouse activity on the layer and on the
 * bar's widgets goes through noteActivity(), which restarts a single-shot timer. Its timeout calls
 * hideControls(). A left click on the layer shows or hides the bar.
 */
#include "app/widgets/player_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/widgets/player_chrome.h"
#include "engine/services/video_player.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/palette.h"
#include "ui/theme.h"

namespace {

// Formats whole seconds as m:ss with two-digit minutes, and adds hours only when there are any.
// For example, 65.9 gives "01:05" and 3725 gives "1:02:05". NaN, infinities, zero and negatives
// all give "00:00".
QString clockText(double seconds) {
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    const qint64 h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

// A clock of the bar: the time, and for assistive technology which time it
// is ("Posición: 00:06", "Duración: 00:10").
void setClock(QLabel* label, const QString& what, double seconds) {
    const QString text = clockText(seconds);
    // Text and accessible name are written only when they differ, since refresh() calls this on
    // every position change.
    if (label->text() != text) label->setText(text);
    const QString name = what + QStringLiteral(": ") + text;
    if (label->accessibleName() != name) label->setAccessibleName(name);
}

// QString::number drops trailing zeros, so 1.0 shows as "1x" and 0.25 as "0.25x".
QString speedText(double speed) { return QString::number(speed) + QLatin1Char('x'); }

}  // namespace

PlayerControls::PlayerControls(engine::VideoPlayerWidget* video, Options options, QWidget* parent)
    : QWidget(parent), _video(video), _options(std::move(options)) {
    setObjectName(QStringLiteral("PlayerControls"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Controles del reproductor"));

    // Two equal stretches keep the error view in the middle, and the bar, added last, sits at the
    // bottom.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);

    _errorView = new QWidget(this);
    auto* errorColumn = new QVBoxLayout(_errorView);
    errorColumn->setAlignment(Qt::AlignCenter);
    QLabel* icon = ui::iconLabel(QStringLiteral("error"), 48, ui::palette::color(ui::palette::kRed), _errorView);
    icon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(icon, 0, Qt::AlignHCenter);
    _errorLabel = ui::label(QString(), _errorView, 14, QFont::Normal, ui::palette::white(ui::palette::kWhite70));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    errorColumn->addWidget(_errorLabel, 0, Qt::AlignHCenter);
    // The error view stays hidden until showError() is called.
    _errorView->hide();
    column->addWidget(_errorView, 0, Qt::AlignCenter);
    column->addStretch(1);

    buildBar();
    column->addWidget(_bar);

    _hideTimer = new QTimer(this);
    _hideTimer->setSingleShot(true);
    // The delay comes from the options. The timer is restarted by noteActivity(), and on timeout
    // hideControls() decides whether the bar really goes.
    _hideTimer->setInterval(_options.hideAfterMs);
    connect(_hideTimer, &QTimer::timeout, this, &PlayerControls::hideControls);

    if (_video) {
        connect(_video, &engine::VideoPlayerWidget::positionChanged, this, &PlayerControls::refresh);
        connect(_video, &engine::VideoPlayerWidget::durationChanged, this, &PlayerControls::refresh);
        connect(_video, &engine::VideoPlayerWidget::pausedChanged, this, &PlayerControls::refresh);
        connect(_video, &engine::VideoPlayerWidget::ended, this, &PlayerControls::refresh);
        connect(_video, &engine::VideoPlayerWidget::errorOccurred, this, &PlayerControls::showError);
        // Each layer resets the player to normal speed, so the speed button starts true to it.
        _video->setSpeed(1.0);
        if (_options.autoPlay) _video->play();
    }
    // refresh() fills the bar from the player at once instead of waiting for its first signal.
    // showControls() then shows the bar and starts the hide countdown.
    refresh();
    showFullScreenState();
    showControls();
}

void PlayerControls::buildBar() {
    _bar = new QWidget(this);
    _bar->setObjectName(QStringLiteral("controlBar"));
    _bar->setAttribute(Qt::WA_StyledBackground);
    _bar->setStyleSheet(QStringLiteral("#controlBar { background: %1; }").arg(ui::palette::css(ui::palette::black(0x99))));
    auto* row = new QHBoxLayout(_bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);

    _playButton = player_chrome::iconButton(QStringLiteral("play_arrow"), QStringLiteral("Reproducir"), _bar);
    // A click toggles playback and also postpones hiding.
    connect(_playButton, &QPushButton::clicked, this, [this] {
        togglePlayPause();
        noteActivity();
    });
    row->addWidget(_playButton);

    _positionLabel = ui::label(clockText(0), _bar, 13, QFont::Normal, Qt::white);
    setClock(_positionLabel, QStringLiteral("Posición"), 0);
    row->addWidget(_positionLabel);

    _slider = new QSlider(Qt::Horizontal, _bar);
    _slider->setObjectName(QStringLiteral("seekSlider"));
    _slider->setAccessibleName(QStringLiteral("Posición"));
    _slider->setFocusPolicy(Qt::NoFocus);
    // The range stays 0..0 until refresh() learns the duration. Slider values are milliseconds.
    _slider->setRange(0, 0);
    _slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: %2; width: 14px; margin: -5px 0; border-radius: 7px; }")
                               .arg(ui::palette::css(ui::palette::white(ui::palette::kWhite24)),
                                    ui::palette::css(ui::palette::kRed)));
    // During a drag only the position clock follows the handle; the player is not asked to seek.
    connect(_slider, &QSlider::sliderMoved, this, [this](int ms) {
        setClock(_positionLabel, QStringLiteral("Posición"), ms / 1000.0);
        noteActivity();
    });
    // The seek happens once, on release, with the handle's value in seconds (6500 ms seeks to 6.5
    // s).
    connect(_slider, &QSlider::sliderReleased, this, [this] {
        if (_video) _video->seek(_slider->value() / 1000.0);
        noteActivity();
    });
    row->addWidget(_slider, 1);

    _durationLabel = ui::label(clockText(0), _bar, 13, QFont::Normal, Qt::white);
    setClock(_durationLabel, QStringLiteral("Duración"), 0);
    row->addWidget(_durationLabel);

    _speedButton = new QPushButton(speedText(1.0), _bar);
    _speedButton->setObjectName(QStringLiteral("speedButton"));
    _speedButton->setAccessibleName(QStringLiteral("Velocidad"));
    _speedButton->setToolTip(QStringLiteral("Velocidad"));
    _speedButton->setFocusPolicy(Qt::NoFocus);
    _speedButton->setCursor(Qt::PointingHandCursor);
    _speedButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none;"
                                               " padding: 4px 8px; font-weight: bold; }"));
    connect(_speedButton, &QPushButton::clicked, this, &PlayerControls::chooseSpeed);
    row->addWidget(_speedButton);

    _fullScreenButton = player_chrome::iconButton(QStringLiteral("fullscreen"), QStringLiteral("Pantalla completa"), _bar);
    // The button is hidden when full screen is not allowed, and toggleFullScreen() checks the same
    // option.
    _fullScreenButton->setVisible(_options.allowFullScreen);
    connect(_fullScreenButton, &QPushButton::clicked, this, &PlayerControls::toggleFullScreen);
    row->addWidget(_fullScreenButton);

    // Activity on any control keeps the bar up.
    for (QWidget* child : _bar->findChildren<QWidget*>()) {
        // Mouse tracking lets button-less moves reach eventFilter() too. Only widgets that already
        // exist get the filter, which is why every control is built above this loop.
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
    _bar->setMouseTracking(true);
    _bar->installEventFilter(this);
}

// isVisibleTo(this) asks whether the bar would show if this layer did, so the answer does not
// depend on the layer itself being on screen yet.
bool PlayerControls::controlsVisible() const { return _bar->isVisibleTo(const_cast<PlayerControls*>(this)); }

void PlayerControls::togglePlayPause() {
    // There is no toggling after an error or without a player.
    if (!_video || hasError()) return;
    // An ended video counts as stopped, so the button calls play() on it rather than pause().
    if (_video->isPaused() || _video->hasEnded()) _video->play();
    else _video->pause();
}

void PlayerControls::showControls() {
    // After an error the bar stays hidden, but the hide timer still restarts.
    if (!hasError()) _bar->show();
    noteActivity();
}

void PlayerControls::hideControls() {
    // The bar stays while a drag on the slider is under way or the video waits.
    if (_slider->isSliderDown() || (_video && _video->isPaused())) return;
    // This is reached only from the timer's timeout; a click hides the bar in mouseReleaseEvent()
    // directly.
    _bar->hide();
}

void PlayerControls::noteActivity() { _hideTimer->start(); }

void PlayerControls::refresh() {
    if (!_video) return;
    // Ended counts as not playing, so the button shows the play glyph and the "Reproducir" name.
    const bool playing = !_video->isPaused() && !_video->hasEnded();
    _playButton->setText(ui::materialGlyph(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow")));
    const QString name = playing ? QStringLiteral("Pausar") : QStringLiteral("Reproducir");
    _playButton->setAccessibleName(name);
    _playButton->setToolTip(name);
    const double duration = _video->duration();
    setClock(_durationLabel, QStringLiteral("Duración"), duration);
    // While the handle is held, the range, value and position clock are left alone so the handle
    // does not jump back under the pointer. The duration clock still updates.
    if (!_slider->isSliderDown()) {
        // Negative durations count as zero; a duration of 10.5 s gives the range 0..10500.
        _slider->setRange(0, int(std::max(0.0, duration) * 1000));
        _slider->setValue(int(std::max(0.0, _video->position()) * 1000));
        setClock(_positionLabel, QStringLiteral("Posición"), _video->position());
    }
    _speedButton->setText(speedText(_video->speed()));
}

void PlayerControls::showError(const QString& message) {
    // An empty message becomes "Error". This keeps _errorText non-empty, and nothing here clears
    // it, so hasError() stays true from now on.
    _errorText = message.isEmpty() ? QStringLiteral("Error") : message;
    _errorLabel->setText(_errorText);
    _errorView->show();
    _bar->hide();
}

void PlayerControls::chooseSpeed() {
    QMenu menu(this);
    menu.setAccessibleName(QStringLiteral("Velocidad"));
    for (double speed : _options.speeds) {
        QAction* action = menu.addAction(speedText(speed));
        action->setCheckable(true);
        // The entry that is fuzzy-equal to the player's current speed is shown checked.
        action->setChecked(_video && qFuzzyCompare(_video->speed(), speed));
        connect(action, &QAction::triggered, this, [this, speed] {
            if (_video) _video->setSpeed(speed);
            refresh();
        });
    }
    // The timer stops while the modal menu is open so the bar cannot hide under it. noteActivity()
    // restarts it after exec() returns, whether or not a speed was picked.
    _hideTimer->stop();
    // The menu's top-left is placed one menu height above the button's top-left, so the menu opens
    // upward over the bar.
    menu.exec(_speedButton->mapToGlobal(QPoint(0, -menu.sizeHint().height())));
    noteActivity();
}

void PlayerControls::toggleFullScreen() {
    QWidget* top = window();
    if (!top || !_options.allowFullScreen) return;
    if (top->isFullScreen()) top->showNormal();
    else top->showFullScreen();
    showFullScreenState();
    noteActivity();
    // The signal reports the window's state as read after the change.
    emit fullScreenToggled(top->isFullScreen());
}

void PlayerControls::showFullScreenState() {
    // A layer made for the next item of a full-screen player starts with
    // the button that leaves full screen.
    const bool full = window() && window()->isFullScreen();
    // Only the glyph changes; the button's name and tooltip stay "Pantalla completa".
    _fullScreenButton->setText(ui::materialGlyph(full ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen")));
}

void PlayerControls::mousePressEvent(QMouseEvent* event) {
    // Accepting the left press makes this widget the receiver of the matching release, where the
    // toggle happens.
    if (event->button() == Qt::LeftButton) event->accept();
    else QWidget::mousePressEvent(event);
}

void PlayerControls::mouseReleaseEvent(QMouseEvent* event) {
    // A click on the picture shows or hides the controls; a press that
    // ends elsewhere (taken over by a drag) does neither.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    // Hiding by click is immediate, and the timer is stopped so a later timeout has nothing to do.
    if (controlsVisible()) {
        _hideTimer->stop();
        _bar->hide();
    } else {
        showControls();
    }
    event->accept();
}

void PlayerControls::mouseDoubleClickEvent(QMouseEvent* event) {
    // Two clicks are two clicks: shown and hidden again, nothing more.
    event->accept();
}

void PlayerControls::mouseMoveEvent(QMouseEvent* event) {
    // A move with no button held brings a hidden bar back, and any move while the bar shows only
    // postpones hiding. A move with a button held while the bar is hidden does nothing.
    if (!controlsVisible() && event->buttons() == Qt::NoButton) showControls();
    else if (controlsVisible()) noteActivity();
    QWidget::mouseMoveEvent(event);
}

bool PlayerControls::eventFilter(QObject* watched, QEvent* event) {
    // A press on the slider that ends without a release of its own (a drag
    // another layer took over) leaves the slider where it was: show the
    // video's position again once the slider has let go.
    if (watched == _slider && event->type() == QEvent::MouseButtonRelease)
        QMetaObject::invokeMethod(this, &PlayerControls::refresh, Qt::QueuedConnection);
    // The events are never consumed here; the base call lets them reach the watched control.
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        noteActivity();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
