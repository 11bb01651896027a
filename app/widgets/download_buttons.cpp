/*
 * Download controls for titles and episodes that mirror one entry of a `DownloadProvider`.
 * `DownloadControl` listens to the store's `changed` signal. On each refresh it finds the item for
 * its key, records the item's id, hands the item to the subclass's `showItem`, and emits `shown`.
 * A left press or activation key emits `startRequested` when idle and `cancelRequested` while
 * downloading. `TitleDownloadButton` rebuilds its whole layout on each refresh, in a narrow or a
 * wide form. `EpisodeDownloadIndicator` switches between a status icon and `DownloadRing`, a 36-px
 * ring that becomes a spinner when the total size is unknown.
 */
#include "app/widgets/download_buttons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/keys.h"
#include "ui/label.h"
#include "ui/palette.h"
#include "ui/shimmer.h"

using downloads_view::State;

namespace {
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kDark(0x21, 0x21, 0x21);
const QString kTapToCancel = QStringLiteral("Toca para cancelar");
}  // namespace

// ---- DownloadRing ------------------------------------------------------------

DownloadRing::DownloadRing(QWidget* parent) : QWidget(parent) { setFixedSize(36, 36); }

// The percent text is computed here once, so each repaint only draws it.
void DownloadRing::setProgress(double progress, bool known) {
    _progress = progress;
    _known = known;
    _text = downloads_view::percentText(progress);
    update();
}

void DownloadRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by 1.5, half the 3-px pen, keeps the whole stroke inside the 36 × 36 widget.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (_known) {
        p.setPen(QPen(ui::palette::white(ui::palette::kWhite12), 3));
        p.drawEllipse(r);
        p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::FlatCap));
        // Qt angles are in sixteenths of a degree. The arc starts at 12 o'clock (90 × 16), and a
        // negative span runs clockwise: progress 0.25 gives -1440, a quarter turn to 3 o'clock.
        // Progress is clamped to 0–1.
        p.drawArc(r, 90 * 16, -int(qBound(0.0, _progress, 1.0) * 360 * 16));
    } else {
        // With no known total, the spinner's phase comes from the shared frame clock's elapsed
        // time.
        ui::paintSpinner(p, r, kRed, 3, ui::FrameClock::instance().elapsedMs());
    }
    p.setPen(Qt::white);
    p.setFont(ui::textFont(9, QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, _text);
}

void DownloadRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Subscribes only if the total is unknown at the moment of showing; `hideEvent` unsubscribes
    // in every case.
    if (!_known) ui::FrameClock::instance().subscribe(this);
}

void DownloadRing::hideEvent(QHideEvent* event) {
    ui::FrameClock::instance().unsubscribe(this);
    QWidget::hideEvent(event);
}

// ---- DownloadControl ---------------------------------------------------------

DownloadControl::DownloadControl(DownloadProvider* store, DownloadKey key, QWidget* parent)
    : QWidget(parent), _store(store), _key(std::move(key)) {
    setCursor(Qt::PointingHandCursor);
    // Strong focus makes the control reachable by Tab, so `keyPressEvent` can start or cancel a
    // download.
    setFocusPolicy(Qt::StrongFocus);
    // Without a store the control never refreshes on its own, and `refresh` finds no item.
    if (_store) connect(_store, &DownloadProvider::changed, this, &DownloadControl::refresh);
}

void DownloadControl::refresh() {
    std::optional<DownloadItem> item;
    if (DownloadProvider* store = _store)
        item = downloadFor(_key, [store](const QString& id) { return store->getById(id); });
    // `_shownId` is empty whenever no item matches the key.
    _shownId = item ? item->id : QString();
    showItem(item);
    emit shown();
}

void DownloadControl::press() {
    if (_state == State::Idle) emit startRequested();
    else if (_state == State::Downloading) emit cancelRequested();
}

void DownloadControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The action fires on the press itself, not on release. Other buttons go to the base
        // class.
        event->accept();
        press();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DownloadControl::keyPressEvent(QKeyEvent* event) {
    // Every activation key is accepted, so it never reaches the parent. Only events for which
    // `activates()` holds trigger `press()`.
    if (ui::isActivationKey(event)) {
        event->accept();
        if (ui::activates(event)) press();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- TitleDownloadButton -----------------------------------------------------

TitleDownloadButton::TitleDownloadButton(DownloadProvider* store, DownloadKey key, Form form, QWidget* parent)
    : DownloadControl(store, std::move(key), parent), _form(form), _box(new QVBoxLayout(this)) {
    _box->setContentsMargins(16, 10, 16, 10);
    _box->setSpacing(6);
    setMinimumHeight(50);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // `refresh` runs here rather than in `DownloadControl`'s constructor: during a base
    // constructor, the virtual `showItem` call could not reach this class.
    refresh();
}

QLabel* TitleDownloadButton::addText(const QString& text, QLayout* into, int pixelSize, int weight) {
    auto* label = ui::label(text, this, pixelSize, weight);
    _texts << label;
    into->addWidget(label);
    return label;
}

// The rows are nested layouts, so their children are emptied first. `_texts` and `_bar` are reset
// because the widgets they point to are being deleted.
void TitleDownloadButton::clear() {
    while (QLayoutItem* item = _box->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (child->widget()) child->widget()->deleteLater();
                delete child;
            }
        }
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    _texts.clear();
    _bar = nullptr;
}

QStringList TitleDownloadButton::texts() const {
    QStringList out;
    for (QLabel* l : _texts) out << l->text();
    return out;
}

void TitleDownloadButton::showItem(const std::optional<DownloadItem>& item) {
    _state = downloads_view::stateOf(item);
    clear();
    const auto iconRow = [this](const QString& icon, const QString& text, Qt::Alignment align) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(ui::iconLabel(icon, 22, Qt::white, this));
        addText(text, row, 16, QFont::Bold);
        row->setAlignment(align);
        return row;
    };
    // Outside a download the button is a single centred row: green with a check when completed,
    // red with a download icon otherwise.
    if (_state != State::Downloading) {
        const bool done = _state == State::Completed;
        _fill = done ? kGreen : kRed;
        _border = Qt::transparent;
        _box->addLayout(iconRow(done ? QStringLiteral("check") : QStringLiteral("download"),
                                done ? QStringLiteral("Descargado") : QStringLiteral("Descargar"), Qt::AlignCenter));
        setAccessibleName(done ? QStringLiteral("Descargado") : QStringLiteral("Descargar"));
        update();
        return;
    }

    const DownloadItem& d = *item;
    const bool known = downloads_view::totalKnown(d);
    const QString percent = downloads_view::percentText(d.progress);
    _fill = kDark;
    _border = kRed;
    _bar = new QProgressBar(this);
    _bar->setTextVisible(false);
    // A known total maps progress onto 0–1000 (0.375 → 375, steps of 0.1 %). An unknown total sets
    // the range to 0–0, which `QProgressBar` draws as a busy indicator.
    _bar->setRange(0, known ? 1000 : 0);
    if (known) _bar->setValue(int(qBound(0.0, d.progress, 1.0) * 1000));
    // The narrow form takes a progress-dependent colour and a 5-px bar; the wide form is always
    // red at 3 px.
    const QColor barColor = _form == Form::Narrow ? downloads_view::progressColor(d.progress) : kRed;
    _bar->setFixedHeight(_form == Form::Narrow ? 5 : 3);
    _bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:2px;}"
                                       "QProgressBar::chunk{background:%2;border-radius:2px;}")
                            .arg(ui::palette::css(ui::palette::white(ui::palette::kWhite12)),
                                 ui::palette::css(barColor)));
    // The chosen colour is also stored as a property, so it can be read back from the widget.
    _bar->setProperty("barColor", barColor);

    if (_form == Form::Narrow) {
        auto* first = new QHBoxLayout;
        first->addWidget(ui::iconLabel(QStringLiteral("downloading"), 20, Qt::white, this));
        addText(QStringLiteral("Descargando ") + percent, first, 14, QFont::Bold);
        first->addStretch();
        // Speed appears only when it is positive.
        if (d.speed > 0) addText(formatSpeed(d.speed), first, 12);
        _box->addLayout(first);
        _box->addWidget(_bar);
        auto* third = new QHBoxLayout;
        addText(formatBytes(d.downloadedBytes) + QStringLiteral(" / ") +
                    (known ? formatBytes(d.totalBytes) : QStringLiteral("?")),
                third, 12);
        third->addStretch();
        // An estimated time is computed only with a known total. When it is empty, the cancel hint
        // takes its place.
        const QString eta = known ? formatEta(d.downloadedBytes, d.totalBytes, d.speed) : QString();
        addText(eta.isEmpty() ? kTapToCancel : eta, third, 12);
        _box->addLayout(third);
    } else {
        // The wide form stacks four things: a "percent • speed" row, the bar, the byte counts
        // (only with a known total) and the cancel hint.
        QString line = percent;
        if (d.speed > 0) line += QStringLiteral(" • ") + formatSpeed(d.speed);
        _box->addLayout(iconRow(QStringLiteral("downloading"), line, Qt::AlignCenter));
        _box->addWidget(_bar);
        if (known) {
            auto* bytes = new QHBoxLayout;
            addText(formatBytes(d.downloadedBytes) + QStringLiteral(" / ") + formatBytes(d.totalBytes), bytes, 11)
                ->setAlignment(Qt::AlignCenter);
            _box->addLayout(bytes);
        }
        auto* cancel = new QHBoxLayout;
        addText(kTapToCancel, cancel, 11)->setAlignment(Qt::AlignCenter);
        _box->addLayout(cancel);
    }
    // Screen readers hear the percent and the cancel hint together.
    setAccessibleName(QStringLiteral("Descargando ") + percent + QStringLiteral(", ") + kTapToCancel);
    update();
}

void TitleDownloadButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half-pixel insets put the 1-px border on whole pixels; the corners have an 8-px radius.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, _fill);
    // The border is drawn only while downloading; other states set it transparent.
    if (_border.alpha() > 0) {
        p.setPen(QPen(_border, 1));
        p.drawPath(path);
    }
}

// ---- EpisodeDownloadIndicator ------------------------------------------------

EpisodeDownloadIndicator::EpisodeDownloadIndicator(DownloadProvider* store, DownloadKey key, QString label,
                                                   QWidget* parent)
    : DownloadControl(store, std::move(key), parent), _label(std::move(label)) {
    // Both the icon and the ring sit in the layout, and `showItem` keeps exactly one of them
    // visible.
    setFixedWidth(52);
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    _icon = new QLabel(this);
    _icon->setAlignment(Qt::AlignCenter);
    _ring = new DownloadRing(this);
    box->addWidget(_icon, 0, Qt::AlignCenter);
    box->addWidget(_ring, 0, Qt::AlignCenter);
    refresh();
}

void EpisodeDownloadIndicator::showItem(const std::optional<DownloadItem>& item) {
    _state = downloads_view::stateOf(item);
    QString tip;
    switch (_state) {
    case State::Completed:
        _icon->setPixmap(ui::iconPixmap(QStringLiteral("check_circle"), 24, kGreen, devicePixelRatioF()));
        // The size is added only when the total is known; otherwise the tip ends after "Descargado
        // • ".
        tip = QStringLiteral("Descargado • ") +
              (downloads_view::totalKnown(*item) ? formatBytes(item->totalBytes) : QString());
        break;
    case State::Idle:
        _icon->setPixmap(ui::iconPixmap(QStringLiteral("download"), 24, Qt::white, devicePixelRatioF()));
        tip = QStringLiteral("Descargar ") + _label;
        break;
    case State::Downloading:
        // The ring is updated only while downloading; in other states it is hidden and keeps its
        // last values.
        _ring->setProgress(item->progress, downloads_view::totalKnown(*item));
        tip = QStringLiteral("Descargando ") + downloads_view::percentText(item->progress) + QStringLiteral(" • ") +
              formatBytes(item->downloadedBytes) + QStringLiteral(" • ") + kTapToCancel;
        break;
    }
    _icon->setVisible(_state != State::Downloading);
    // Hiding the ring also unsubscribes it from the frame clock, through its `hideEvent`.
    _ring->setVisible(_state == State::Downloading);
    // The tooltip and the accessible name share the same text.
    ui::setPlainToolTip(this, tip);
    setAccessibleName(tip);
}
