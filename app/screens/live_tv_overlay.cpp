/*
 * The full-screen live TV player: the constructor builds the picture holder, tap layer, tuning
 * cover, channel panel and the top and bottom bars, in that order, which is also their stacking
 * order from bottom to top. Every tap, edit and key is handed to the LiveTvScreen, and refresh()
 * copies that screen's state back into the widgets: texts, chips, panel rows, the tuning cover,
 * the bars' fade and the panel's slide. The _first flag makes the first refresh place bars and
 * panel at once, without animation. After that, setControlsShown and setPanelOpen animate only
 * real changes. layoutLayers sizes every layer on resize.
 */
#include "app/screens/live_tv_overlay.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTimer>
#include <QVariantAnimation>

#include "app/screens/live_tv_screen.h"
#include "app/widgets/live_tv_widgets.h"
#include "ui/accessibility.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/palette.h"
#include "ui/timing.h"

using namespace ui::palette;

namespace {

// Length of the bars' fade, passed through ui::timing::scaled and then kept at 1 ms or more.
constexpr int kFadeMs = 250;
// Length of the panel's slide; when the scaled value is zero or less the panel is moved without
// animation.
constexpr int kSlideMs = 280;
constexpr int kPanelWidth = 340;
constexpr int kPanelClosedOvershoot = 360;  // the closed panel's right edge lies this far beyond ours
// Both the span of a shade's gradient and the least height of each bar.
constexpr int kShadeHeight = 90;
// The channel panel's dark surface.
const QColor kPanelSurface(0x0A, 0x0A, 0x0A, 0xF2);

// A band whose background fades from black at 85 % to transparent.
class Shade : public QWidget {
public:
    // `fromTop` picks the edge the dark part starts from; the gradient reaches kShadeHeight pixels
    // inward.
    Shade(bool fromTop, QWidget* parent) : QWidget(parent), _fromTop(fromTop) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A band taller than kShadeHeight stays clear past that depth, since the gradient's end
        // colour is transparent; e.g. a 120 px bar is dark from 0 to 90 px and clear from 90 to
        // 120.
        const int h = std::min(height(), kShadeHeight);
        QLinearGradient g(0, _fromTop ? 0 : height(), 0, _fromTop ? h : height() - h);
        g.setColorAt(0, black(0xD9));
        g.setColorAt(1, black(0));
        p.fillRect(rect(), g);
    }

private:
    bool _fromTop;
};

// Takes taps on the picture.
class TapLayer : public QWidget {
public:
    // Covers the whole overlay above the picture; the panel and bars lie above it, so it gets only
    // the taps that miss them.
    TapLayer(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setAccessibleName(QStringLiteral("Mostrar u ocultar controles"));
    }

protected:
    // Acts on release of the left button only; presses and other buttons go on to the overlay,
    // where the back button exits.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// A surface that keeps every tap inside it.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Accepting here keeps presses on the panel from reaching the overlay, so a back-button press
    // over the panel does not exit full screen.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kPanelSurface);
        // A one-pixel light line on the left edge sets the panel apart from the picture.
        p.fillRect(QRect(0, 0, 1, height()), white(kWhite10));
    }
};

// A 40×40 icon button on a dark rounded square; the name serves as both accessible name and
// tooltip.
QPushButton* squareButton(const QString& icon, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setIcon(QIcon(ui::iconPixmap(icon, 22, Qt::white)));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(40, 40);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setCursor(Qt::PointingHandCursor);
    // No focus, so arrow keys and Escape keep going to the overlay's keyPressEvent.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:10px;}").arg(css(black(0xB3))));
    return b;
}

}  // namespace

// `screen` must be non-null here: buildTopArea and buildPanel call categories() on it without a
// check. Later calls check the QPointer, so the overlay outlives a deleted screen quietly.
LiveTvOverlay::LiveTvOverlay(LiveTvScreen* screen) : QWidget(nullptr), _screen(screen) {
    setObjectName(QStringLiteral("LiveTvFullscreen"));
    setAccessibleName(QStringLiteral("TV en Vivo a pantalla completa"));
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rect with black, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Holds the screen's web view; layoutLayers stretches every direct child of it to its full
    // size.
    _picture = new QWidget(this);
    _picture->setObjectName(QStringLiteral("picture"));
    _picture->setFocusPolicy(Qt::NoFocus);
    _tap = new TapLayer([this] {
        if (_screen) _screen->toggleFsControls();
    }, this);
    // Hidden until refresh() finds the screen tuning a known channel.
    _cover = new TuningCover(36, 0xDE, this);
    // Clicks go through the cover to the tap layer beneath it.
    _cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cover->hide();

    // The panel is built before the bars, so the bars lie above it.
    buildPanel();
    buildTopArea();
    buildBottomArea();

    // One animation drives both bars' opacity, so they always fade together.
    _fade = new QVariantAnimation(this);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _topFade->setOpacity(v.toReal());
        _bottomFade->setOpacity(v.toReal());
    });
    // The fade's effects are off while the bars rest: an effect above the
    // picture would be drawn again for every video frame.
    connect(_fade, &QVariantAnimation::finished, this, [this] { settleControls(); });
    // Must come after buildPanel, since it animates _panel's position.
    _slide = new QPropertyAnimation(_panel, "pos", this);
    _slide->setEasingCurve(ui::curves::easeInOut());
    // The first refresh sets bars and panel to the screen's state directly (see _first).
    refresh();
}

void LiveTvOverlay::buildTopArea() {
    _top = new QWidget(this);
    // Not in the layout: layoutLayers sizes it to the whole bar, behind the bar's contents.
    auto* shade = new Shade(true, _top);
    shade->setObjectName(QStringLiteral("topShade"));
    auto* column = new QVBoxLayout(_top);
    column->setContentsMargins(16, 12, 16, 4);
    column->setSpacing(8);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(12);
    _exit = squareButton(QStringLiteral("fullscreen_exit"), QStringLiteral("Salir de pantalla completa"), _top);
    connect(_exit, &QPushButton::clicked, this, [this] {
        if (_screen) _screen->exitFullscreen();
    });
    bar->addWidget(_exit);
    _logo = new ChannelLogo(QStringLiteral("tv"), _top);
    _logo->setFixedSize(38, 30);
    bar->addWidget(_logo);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    _name = ui::label(QString(), _top, 16, QFont::Bold, Qt::white);
    // An ignored horizontal size policy keeps long channel names from widening the bar; they get
    // at least 60 px.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _name->setMinimumWidth(60);
    names->addWidget(_name);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* dot = new QLabel(_top);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(css(kRedAccent)));
    line->addWidget(dot);
    _number = ui::label(QString(), _top, 12, QFont::DemiBold, white(kWhite70));
    line->addWidget(_number);
    line->addStretch(1);
    names->addLayout(line);
    // Names and search field share the spare width in a 2 : 3 ratio.
    bar->addLayout(names, 2);
    _topSearch = new TvSearchField(QStringLiteral("Buscar canal en TV..."), _top);
    // Typing in the top search opens the channel panel and restarts the hide timer, so the results
    // are visible.
    connect(_topSearch, &TvSearchField::queryEdited, this, [this](const QString& text) {
        if (!_screen) return;
        _screen->setSearchQuery(text);
        _screen->setShowChannelPanel(true);
        _screen->resetFsHideTimer();
    });
    // The cross only clears: the panel and the hide timer stay as they are.
    connect(_topSearch, &TvSearchField::cleared, this, [this] {
        if (_screen) _screen->setSearchQuery(QString());
    });
    bar->addWidget(_topSearch, 3);
    _sound = new QPushButton(_top);
    _sound->setCursor(Qt::PointingHandCursor);
    _sound->setFocusPolicy(Qt::NoFocus);
    _sound->setFixedHeight(36);
    _sound->setFont(ui::textFont(12, QFont::Bold));
    connect(_sound, &QPushButton::clicked, this, [this] {
        if (_screen) _screen->toggleAudioMute();
    });
    bar->addWidget(_sound);
    column->addLayout(bar);
    _topChips = new CategoryChips(_screen->categories(), _top);
    // Like the top search, a chip here opens the panel and restarts the hide timer.
    connect(_topChips, &CategoryChips::chipTapped, this, [this](const QString& category) {
        if (!_screen) return;
        _screen->setSelectedCategory(category);
        _screen->setShowChannelPanel(true);
        _screen->resetFsHideTimer();
    });
    column->addWidget(_topChips);
    _topFade = new QGraphicsOpacityEffect(_top);
    _topFade->setOpacity(1.0);
    _top->setGraphicsEffect(_topFade);
}

void LiveTvOverlay::buildBottomArea() {
    _bottom = new QWidget(this);
    // Unnamed; layoutLayers finds it with findChildren<Shade*>() and stretches it over the bar.
    new Shade(false, _bottom);
    auto* row = new QHBoxLayout(_bottom);
    row->setContentsMargins(16, 24, 16, 20);
    row->setSpacing(16);
    row->addStretch(1);
    auto* prev = new FsButton(QStringLiteral("skip_previous"), QStringLiteral("Anterior"), false, _bottom);
    connect(prev, &QPushButton::clicked, this, [this] {
        if (_screen) _screen->prevChannel();
    });
    _channelsButton = new FsButton(QStringLiteral("list"), QStringLiteral("Canales"), true, _bottom);
    // Toggles the panel from the screen's own flag, not from _panelOpen, so a slide still running
    // does not reverse the toggle.
    connect(_channelsButton, &QPushButton::clicked, this, [this] {
        if (!_screen) return;
        _screen->setShowChannelPanel(!_screen->showChannelPanel());
        _screen->resetFsHideTimer();
    });
    auto* next = new FsButton(QStringLiteral("skip_next"), QStringLiteral("Siguiente"), false, _bottom);
    connect(next, &QPushButton::clicked, this, [this] {
        if (_screen) _screen->nextChannel();
    });
    row->addWidget(prev);
    row->addWidget(_channelsButton);
    row->addWidget(next);
    row->addStretch(1);
    _bottomFade = new QGraphicsOpacityEffect(_bottom);
    _bottomFade->setOpacity(1.0);
    _bottom->setGraphicsEffect(_bottomFade);
}

void LiveTvOverlay::buildPanel() {
    _panel = new Panel(this);
    _panel->setObjectName(QStringLiteral("channelPanel"));
    auto* column = new QVBoxLayout(_panel);
    column->setContentsMargins(14, 16, 14, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(ui::iconLabel(QStringLiteral("live_tv"), 22, color(kRedAccent), _panel));
    _panelCount = ui::label(QString(), _panel, 16, QFont::Bold, Qt::white);
    header->addWidget(_panelCount, 1);
    auto* close = new QPushButton(_panel);
    close->setIcon(QIcon(ui::iconPixmap(QStringLiteral("close"), 18, Qt::white)));
    close->setFixedSize(32, 32);
    close->setAccessibleName(QStringLiteral("Cerrar"));
    close->setFocusPolicy(Qt::NoFocus);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:16px;}").arg(css(white(kWhite12))));
    connect(close, &QPushButton::clicked, this, [this] {
        if (_screen) _screen->setShowChannelPanel(false);
    });
    header->addWidget(close);
    column->addLayout(header);
    _panelSearch = new TvSearchField(QStringLiteral("Buscar canal en TV..."), _panel);
    // Unlike the top search, editing here neither opens the panel, which is already open, nor
    // restarts the hide timer.
    connect(_panelSearch, &TvSearchField::queryEdited, this, [this](const QString& text) {
        if (_screen) _screen->setSearchQuery(text);
    });
    connect(_panelSearch, &TvSearchField::cleared, this, [this] {
        if (_screen) _screen->setSearchQuery(QString());
    });
    column->addWidget(_panelSearch);
    _panelChips = new CategoryChips(_screen->categories(), _panel);
    // A chip here does not restart the hide timer.
    connect(_panelChips, &CategoryChips::chipTapped, this, [this](const QString& category) {
        if (_screen) _screen->setSelectedCategory(category);
    });
    column->addWidget(_panelChips);
    _panelScroll = new QScrollArea(_panel);
    _panelScroll->setObjectName(QStringLiteral("panelChannelList"));
    _panelScroll->setWidgetResizable(true);
    _panelScroll->setFrameShape(QFrame::NoFrame);
    _panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _panelScroll->setFocusPolicy(Qt::NoFocus);
    // The list draws the panel's surface itself: over the web view's picture
    // a see-through list would show the moving video behind the names.
    QPalette surface = _panelScroll->palette();
    surface.setColor(QPalette::Window, kPanelSurface);
    surface.setColor(QPalette::Base, kPanelSurface);
    _panelScroll->viewport()->setPalette(surface);
    _panelScroll->viewport()->setBackgroundRole(QPalette::Window);
    _panelScroll->viewport()->setAutoFillBackground(true);
    // Created without a parent; setWidget below hands it to the scroll area.
    _panelList = new QWidget;
    _panelList->setObjectName(QStringLiteral("panelList"));
    _panelList->setPalette(surface);
    _panelList->setBackgroundRole(QPalette::Window);
    _panelList->setAutoFillBackground(true);
    _panelLayout = new QVBoxLayout(_panelList);
    _panelLayout->setContentsMargins(0, 0, 0, 0);
    _panelLayout->setSpacing(4);
    // Rows are inserted at indexes 0..n-1, always ahead of this label and the stretch after it,
    // which therefore stay last.
    _panelEmpty = ui::label(QStringLiteral("Sin resultados"), _panelList, 14, QFont::Normal, white(kWhite54));
    _panelEmpty->setAlignment(Qt::AlignCenter);
    _panelLayout->addWidget(_panelEmpty, 1);
    _panelLayout->addStretch(1);
    _panelScroll->setWidget(_panelList);
    column->addWidget(_panelScroll, 1);
}

// Example with width 1280: open gives x = 940; closed gives 1280 + 360 − 340 = 1300, 20 px past
// the right edge, so nothing of it shows.
QRect LiveTvOverlay::panelGeometry(bool open) const {
    const int x = open ? width() - kPanelWidth : width() + kPanelClosedOvershoot - kPanelWidth;
    return QRect(x, 0, kPanelWidth, height());
}

void LiveTvOverlay::layoutLayers() {
    const QRect all = rect();
    _picture->setGeometry(all);
    // The web view placed in the holder fills it at every size.
    for (QWidget* w : _picture->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->setGeometry(_picture->rect());
    _tap->setGeometry(all);
    _cover->setGeometry(all);
    // A slide still running would keep moving the panel to a position worked out for the old
    // width; stopping it lets the panel jump to its end place.
    if (_slide->state() == QAbstractAnimation::Running) _slide->stop();
    _panel->setGeometry(panelGeometry(_panelOpen));
    // Each bar is as tall as its contents need, but never shorter than the shade's gradient.
    const int topH = std::max(_top->sizeHint().height(), kShadeHeight);
    _top->setGeometry(0, 0, width(), topH);
    for (QWidget* s : _top->findChildren<Shade*>()) s->setGeometry(_top->rect());
    const int bottomH = std::max(_bottom->sizeHint().height(), kShadeHeight);
    _bottom->setGeometry(0, height() - bottomH, width(), bottomH);
    for (QWidget* s : _bottom->findChildren<Shade*>()) s->setGeometry(_bottom->rect());
}

void LiveTvOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void LiveTvOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

// Only a change acts, so repeated refreshes with the same state do not restart the fade.
void LiveTvOverlay::setControlsShown(bool shown) {
    if (shown == _controlsShown) return;
    _controlsShown = shown;
    // Hidden bars let clicks through to the tap layer, so a tap can bring them back.
    _top->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    _bottom->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    _fade->stop();
    // Both bars are shown first, so a fade-out is visible; settleControls hides them when it ends.
    _top->show();
    _bottom->show();
    _topFade->setEnabled(true);
    _bottomFade->setEnabled(true);
    // Starting from the present opacity makes a fade that turns back halfway continue smoothly
    // instead of jumping.
    _fade->setStartValue(_topFade->opacity());
    _fade->setEndValue(shown ? 1.0 : 0.0);
    // At least 1 ms, so the fade always runs and its finished signal always reaches
    // settleControls.
    _fade->setDuration(std::max(1, ui::timing::scaled(kFadeMs)));
    _fade->start();
    // Focus leaves the search field as it fades out, so keys typed later reach the player and not
    // an invisible field.
    if (!shown && _topSearch->hasFocus()) setFocus();
}

// Runs after each fade: shown bars rest fully opaque with their effect off, and hidden bars are
// taken out of view.
void LiveTvOverlay::settleControls() {
    _topFade->setEnabled(!_controlsShown);
    _bottomFade->setEnabled(!_controlsShown);
    _top->setVisible(_controlsShown);
    _bottom->setVisible(_controlsShown);
}

void LiveTvOverlay::setPanelOpen(bool open) {
    // Only a change acts; refresh() calls this on every update.
    if (open == _panelOpen) return;
    _panelOpen = open;
    _slide->stop();
    const QPoint target = panelGeometry(open).topLeft();
    const int ms = ui::timing::scaled(kSlideMs);
    if (ms <= 0) {
        _panel->move(target);
    } else {
        _slide->setDuration(ms);
        _slide->setStartValue(_panel->pos());
        _slide->setEndValue(target);
        _slide->start();
    }
    // Closing moves focus out of the panel, so it does not stay on a widget that slides out of
    // view.
    if (!open && _panel->isAncestorOf(QApplication::focusWidget())) setFocus();
    // The keys stay with the player; a reader hears that the list came.
    if (open) ui::announce(this, _panelCount->text());
}

QString LiveTvOverlay::numberText() const { return _number->text(); }
QString LiveTvOverlay::nameText() const { return _name->text(); }
QString LiveTvOverlay::panelCountText() const { return _panelCount->text(); }
// isHidden() reflects only this widget's own flag, so the answer does not depend on whether the
// overlay itself is visible.
bool LiveTvOverlay::tuningCoverShown() const { return !_cover->isHidden(); }
QList<QWidget*> LiveTvOverlay::panelRows() const { return _rows; }
// An empty string means the "Sin resultados" label is not shown.
QString LiveTvOverlay::panelEmptyText() const { return _panelEmpty->isHidden() ? QString() : _panelEmpty->text(); }

void LiveTvOverlay::rebuildPanelRows() {
    const QList<TvChannel> filtered = _screen->filteredChannels();
    const auto& current = _screen->currentChannel();
    QString key;
    // Each id is preceded by a separator, so for instance ["ab"] and ["a", "b"] give different
    // keys.
    for (const TvChannel& c : filtered) key += QLatin1Char('\x1f') + c.id;
    // On the first call the empty initial key could match an empty list; _first forces one build,
    // which also sets the empty label.
    if (key == _rowsKey && !_first) {
        // The same rows: only the playing mark moves.
        for (QWidget* row : _rows) {
            // _rows holds only the ChannelRow widgets created below.
            auto* r = static_cast<ChannelRow*>(row);
            r->setCurrent(current && current->id == r->channel().id);
        }
        return;
    }
    _rowsKey = key;
    // Deletion waits for the event loop, so a row whose tapped signal is still being delivered is
    // not destroyed under it.
    for (QWidget* row : _rows) row->deleteLater();
    _rows.clear();
    for (int i = 0; i < filtered.size(); ++i) {
        const bool isCurrent = current && current->id == filtered[i].id;
        auto* row = new ChannelRow(filtered[i], i, isCurrent, ChannelRow::Kind::Panel, _panelList);
        connect(row, &ChannelRow::tapped, this, [this](const TvChannel& c) {
            if (_screen) _screen->tuneChannel(c);
        });
        _panelLayout->insertWidget(i, row);
        _rows << row;
    }
    _panelEmpty->setVisible(filtered.isEmpty());
}

void LiveTvOverlay::refresh() {
    if (!_screen) return;
    LiveTvScreen& s = *_screen;
    const auto& current = s.currentChannel();
    const QList<TvChannel> filtered = s.filteredChannels();

    _name->setText(current ? current->name : QString());
    // The channel's place in the filtered list, formatted by overlayChannelNumber, followed by the
    // live marker.
    _number->setText(QStringLiteral("CH ") + overlayChannelNumber(channelPosition(current, filtered)) +
                     QStringLiteral(" • EN VIVO"));
    // The logo is hidden when there is no current channel or it has no logo.
    const bool logo = current && !current->logo.isEmpty();
    _logo->setVisible(logo);
    if (logo) _logo->setLogo(current->logo);
    _topSearch->showText(s.searchQuery());
    _panelSearch->showText(s.searchQuery());
    _topChips->setSelected(s.selectedCategory());
    _panelChips->setSelected(s.selectedCategory());
    // Text, icon and style sheet are set only when the mute state changes, and once on the first
    // call.
    if (_first || _soundMuted != s.isMuted()) {
        _soundMuted = s.isMuted();
        _sound->setText(_soundMuted ? QStringLiteral("SILENCIADO") : QStringLiteral("SONIDO"));
        _sound->setAccessibleName(_sound->text());
        _sound->setIcon(QIcon(ui::iconPixmap(_soundMuted ? QStringLiteral("volume_off") : QStringLiteral("volume_up"),
                                             18, Qt::white)));
        _sound->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:1px solid %2;"
                                             "border-radius:18px;padding:0 14px;}")
                                  .arg(_soundMuted ? css(kRed) : css(black(0x8A)), css(white(kWhite24))));
    }
    _panelCount->setText(QString::number(filtered.size()) + QStringLiteral(" Canales"));
    rebuildPanelRows();

    // The cover shows only while the screen tunes and a current channel exists to show on it.
    const bool covering = s.isTuning() && current;
    if (covering) _cover->setChannel(*current);
    _cover->setVisible(covering);

    if (_first) {
        // Set to the opposite first, so setControlsShown passes its change check and sets the
        // bars' mouse transparency; the fade it starts is stopped at once.
        _controlsShown = !s.showFsControls();
        setControlsShown(s.showFsControls());
        _fade->stop();
        // Snaps both opacities to their final value, so settleControls leaves the bars in their
        // resting state.
        _topFade->setOpacity(_controlsShown ? 1.0 : 0.0);
        _bottomFade->setOpacity(_controlsShown ? 1.0 : 0.0);
        settleControls();
        _panelOpen = s.showChannelPanel();
        // Placed directly, without a slide.
        _panel->setGeometry(panelGeometry(_panelOpen));
    } else {
        setControlsShown(s.showFsControls());
        setPanelOpen(s.showChannelPanel());
    }
    _first = false;
    // Only while shown: otherwise focus would move to an invisible widget.
    if (isVisible()) takeFocus();
}

void LiveTvOverlay::takeFocus() {
    QWidget* focused = QApplication::focusWidget();
    // Does nothing while the overlay or anything inside it (the search fields, for instance)
    // already has focus.
    if (focused == this || (focused && isAncestorOf(focused))) return;
    setFocus(Qt::OtherFocusReason);
}

void LiveTvOverlay::keyPressEvent(QKeyEvent* event) {
    if (!_screen) return QWidget::keyPressEvent(event);
    const bool back = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back;
    // The screen sees every key, Escape and Back included, before the overlay decides whether to
    // exit.
    const bool handled = _screen->handleFullscreenKey(event);
    // An auto-repeat of a held back key does not exit again.
    if (back && !event->isAutoRepeat()) {
        _screen->exitFullscreen();
        event->accept();
        return;
    }
    // Ignored keys go on to the parent widget.
    if (handled)
        event->accept();
    else
        event->ignore();
}

// Every release goes on to the parent.
void LiveTvOverlay::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }

bool LiveTvOverlay::event(QEvent* event) {
    // The window got the keyboard back (without a window manager the web
    // engine's windows take it from the program now and then): the player
    // takes it again once Qt has given it to the window's last focus.
    if (event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, [this] {
            // The zero-delay timer runs after Qt has restored the window's last focus, so this
            // call is the last one to set focus.
            if (isVisible() && isActiveWindow()) takeFocus();
        });
    return QWidget::event(event);
}

void LiveTvOverlay::mousePressEvent(QMouseEvent* event) {
    // The mouse's back button exits full screen like the Escape key.
    if (event->button() == Qt::BackButton && _screen) {
        _screen->exitFullscreen();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool LiveTvOverlay::focusNextPrevChild(bool next) {
    // Tab moves only among the player's own controls, never to the pages beneath.
    QWidget* start = QApplication::focusWidget();
    // When focus lies outside the overlay, the walk starts from the overlay itself.
    if (!start || !isAncestorOf(start)) start = this;
    QWidget* w = start;
    // The cap ends the walk even if the focus chain loops without passing `start` again.
    for (int guard = 0; guard < 1000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        // One full turn of the chain without a candidate ends the walk.
        if (!w || w == start) break;
        if ((w == this || isAncestorOf(w)) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // With no other focusable control, focus rests on the overlay; returning true in every case
    // means Qt never moves Tab focus out of the player.
    setFocus(Qt::TabFocusReason);
    return true;
}
