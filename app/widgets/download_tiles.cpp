/*
 * Builds the two card widgets of the downloads list, one for a running download and one for a
 * finished one. Free helpers turn a DownloadItem into display strings, and each tile's update()
 * pushes them into labels created once in its constructor. Each constructor ends by calling
 * update(), so the first look comes from the same code as every later refresh. Both tiles keep a
 * copy of the latest item and send that copy in their signals, so a cancel, delete or play carries
 * the item last shown. Both paint the same rounded dark card behind their children.
 */
#include "app/widgets/download_tiles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/fonts.h"
#include "ui/keys.h"
#include "ui/label.h"
#include "ui/network_image.h"
#include "ui/palette.h"
#include "ui/theme.h"

using namespace ui::palette;

namespace {

// The poster and the completed tile's play overlay both use this size, so the overlay covers the
// poster exactly.
constexpr QSize kPosterSize(56, 76);
const QColor kOrange(0xFF, 0x98, 0x00);

// While loading, the poster shows a plain grey placeholder. On a failed load it shows grey with
// the film icon in dimmed white.
ui::NetworkImage* poster(const QString& url, QWidget* parent) {
    auto* p = new ui::NetworkImage(parent);
    p->setFixedSize(kPosterSize);
    p->setRadius(8);
    p->setLoadingView(ui::LoadingView::Grey, QColor(0x30, 0x30, 0x30));
    p->setErrorView(ui::ErrorView::GreyWithIcon, QStringLiteral("movie"), white(kWhite38), QColor(0x30, 0x30, 0x30));
    p->setUrl(url);
    return p;
}

// The height is capped at two line spacings plus 2 px. The Ignored horizontal policy keeps a long
// title from widening the tile. The actual line break and ellipsis come from twoLines().
QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* l = ui::label(text, parent, 15, QFont::Bold, Qt::white);
    l->setWordWrap(true);
    l->setMaximumHeight(QFontMetrics(l->font()).lineSpacing() * 2 + 2);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// The title cut to two lines with an ellipsis.
QString twoLines(const QString& text, const QFont& font, int width) {
    // A zero or negative width gives no room to measure against, so the text is returned
    // unchanged.
    if (width <= 0) return text;
    const QFontMetrics fm(font);
    const QStringList words = text.split(QLatin1Char(' '));
    QString first;
    int i = 0;
    // The first line is filled greedily, word by word. The first word is always taken, even when
    // it is wider than the width, so the first line is never empty. For example, if "La casa de"
    // fits and "La casa de papel" does not, the first line is "La casa de" and the loop stops at
    // "papel".
    for (; i < words.size(); ++i) {
        const QString candidate = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
        if (fm.horizontalAdvance(candidate) > width && !first.isEmpty()) break;
        first = candidate;
    }
    // Every word fit on the first line, so there is no second line and no ellipsis.
    if (i >= words.size()) return first;
    // All remaining words are joined and cut to one line's width with a trailing ellipsis, so the
    // result never has more than two lines.
    const QString rest = words.mid(i).join(QLatin1Char(' '));
    return first + QLatin1Char('\n') + fm.elidedText(rest, Qt::ElideRight, width);
}

// The rectangle is inset by half a pixel so the 1 px antialiased border falls on whole pixels and
// is not clipped at the widget edge.
void paintCard(QWidget* w) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(white(kWhite10), 1));
    p.setBrush(QColor(0x16, 0x16, 0x16));
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// The tooltip text also serves as the accessible name.
QPushButton* iconButton(const QString& icon, const QString& tip, QWidget* parent) {
    auto* b = ui::makeIconButton(icon, parent, 24, white(kWhite70));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}

}  // namespace

// A totalBytes below 1 means the expected size is unknown. In that case the sizes end in "---",
// there is no ETA and the bar is indeterminate. Example: progress 0.456 gives pct 45.6, shown as
// "46%", and since 0.456 lies between 0.3 and 0.7 the bar is orange.
ActiveTileTexts activeTileTexts(const DownloadItem& item) {
    ActiveTileTexts t;
    // Only a positive speed gets a text. Zero leaves it empty, and update() then hides the whole
    // speed row.
    if (item.speed > 0) t.speed = formatSpeed(item.speed);
    t.sizes = formatBytes(item.downloadedBytes) + QStringLiteral(" / ") +
              (item.totalBytes < 1 ? QStringLiteral("---") : formatBytes(item.totalBytes));
    if (item.totalBytes >= 1) {
        // An empty result from formatEta means no estimate, so it is left as no value and the ETA
        // label hides.
        const QString eta = formatEta(item.downloadedBytes, item.totalBytes, item.speed);
        if (!eta.isEmpty()) t.eta = eta;
    }
    // The percentage is clamped so progress outside 0..1 still reads 0% to 100%. Rounding goes to
    // the nearest whole number: progress 0.995 gives 99.5, shown as "100%".
    const double pct = std::clamp(item.progress * 100.0, 0.0, 100.0);
    t.percent = QString::number(int(std::lround(pct))) + QLatin1Char('%');
    t.indeterminate = item.totalBytes < 1;
    // The colour bands use the unclamped progress: below 0.3 red, below 0.7 orange, otherwise
    // green.
    t.barColor = item.progress < 0.3 ? color(kRedAccent) : item.progress < 0.7 ? kOrange : color(kGreenAccent);
    return t;
}

// The expected size is preferred. When it is unknown, the downloaded byte count is used instead.
// When both are below 1, the result is an empty string, and the tile hides the label.
QString completedSizeText(const DownloadItem& item) {
    const qint64 size = item.totalBytes >= 1 ? item.totalBytes : item.downloadedBytes;
    return size >= 1 ? QStringLiteral("• ") + formatBytes(size) : QString();
}

// The layout is the poster, then a column of title, speed with sizes, and ETA, then a column of
// percentage and cancel button. The bar spans the full width below them.
ActiveDownloadTile::ActiveDownloadTile(const DownloadItem& item, QWidget* parent) : QWidget(parent), _item(item) {
    setAccessibleName(item.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    _poster = poster(item.imageUrl, this);
    row->addWidget(_poster, 0, Qt::AlignTop);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(4);
    _title = titleLabel(item.title, this);
    middle->addWidget(_title);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    _speedRow = new QWidget(this);
    auto* speedLayout = new QHBoxLayout(_speedRow);
    speedLayout->setContentsMargins(0, 0, 6, 0);
    speedLayout->setSpacing(4);
    speedLayout->addWidget(ui::iconLabel(QStringLiteral("speed"), 14, color(kRedAccent), _speedRow));
    _speed = ui::label(QString(), _speedRow, 12, QFont::DemiBold, color(kRedAccent));
    speedLayout->addWidget(_speed);
    line->addWidget(_speedRow);
    _sizes = ui::label(QString(), this, 12, QFont::Normal, white(kWhite70));
    line->addWidget(_sizes);
    line->addStretch(1);
    middle->addLayout(line);
    _eta = ui::label(QString(), this, 11, QFont::Normal, white(kWhite38));
    middle->addWidget(_eta);
    middle->addStretch(1);
    row->addLayout(middle, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    _percent = ui::label(QString(), this, 16, QFont::Bold, Qt::white);
    _percent->setAlignment(Qt::AlignCenter);
    right->addWidget(_percent, 0, Qt::AlignHCenter);
    _cancel = iconButton(QStringLiteral("cancel"), QStringLiteral("Cancelar descarga"), this);
    // The lambda reads _item at click time, so it sends the item from the latest update(), not the
    // one given to the constructor.
    connect(_cancel, &QPushButton::clicked, this, [this] { emit cancelPressed(_item); });
    right->addWidget(_cancel, 0, Qt::AlignHCenter);
    right->addStretch(1);
    row->addLayout(right);
    column->addLayout(row);
    _bar = new QProgressBar(this);
    _bar->setTextVisible(false);
    _bar->setFixedHeight(5);
    column->addWidget(_bar);
    // _first is still true here, so this call fills every label, the bar, the style and the title.
    update(item);
}

void ActiveDownloadTile::update(const DownloadItem& item) {
    // When none of the displayed fields changed, all widget work is skipped. _first forces the
    // first call through. Other fields, such as imageUrl, are not compared, and the poster is set
    // only in the constructor.
    const bool same = !_first && item.downloadedBytes == _item.downloadedBytes && item.totalBytes == _item.totalBytes &&
                      item.speed == _item.speed && item.progress == _item.progress && item.title == _item.title;
    // _item is stored even when nothing changed, so the signals always carry the newest item.
    _item = item;
    if (same) return;
    const ActiveTileTexts t = activeTileTexts(item);
    _speedRow->setVisible(t.speed.has_value());
    _speed->setText(t.speed.value_or(QString()));
    _sizes->setText(t.sizes);
    _eta->setVisible(t.eta.has_value());
    _eta->setText(t.eta.value_or(QString()));
    _percent->setText(t.percent);
    if (t.indeterminate) {
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
        // value.
        _bar->setRange(0, 0);
    } else {
        // A 0..1000 scale keeps tenths of a percent: progress 0.4567 becomes 457.
        _bar->setRange(0, 1000);
        _bar->setValue(int(std::lround(std::clamp(item.progress, 0.0, 1.0) * 1000)));
    }
    // The style sheet is rebuilt only when the colour band changes, not on every progress tick.
    if (_first || t.barColor != _barColor) {
        _barColor = t.barColor;
        _bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:2px;}"
                                           "QProgressBar::chunk{background:%2;border-radius:2px;}")
                                .arg(css(white(kWhite12)), css(_barColor)));
    }
    // The title's tooltip doubles as a record of the title last shown. The text is re-cut only
    // when the tooltip no longer matches, using the label's width at this moment, but never less
    // than 120.
    if (_first || _title->toolTip() != ui::plainToolTip(item.title)) {
        ui::setPlainToolTip(_title, item.title);
        _title->setText(twoLines(item.title, _title->font(), std::max(120, _title->width())));
    }
    // _first is cleared last so every branch above still sees it on the first call.
    _first = false;
}

void ActiveDownloadTile::paintEvent(QPaintEvent*) { paintCard(this); }

// StrongFocus lets the tile take keyboard focus, which keyPressEvent needs to play it from the
// keyboard.
CompletedDownloadTile::CompletedDownloadTile(const DownloadItem& item, QWidget* parent) : QWidget(parent), _item(item) {
    setAccessibleName(item.title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    _poster = poster(item.imageUrl, this);
    // The play icon is a child of the poster and is transparent to the mouse, so presses pass
    // through to the widget beneath it.
    auto* play = ui::iconLabel(QStringLiteral("play_circle_filled"), 30, Qt::white, _poster);
    play->setAttribute(Qt::WA_TransparentForMouseEvents);
    play->setAlignment(Qt::AlignCenter);
    // The icon is not in a layout, so its geometry is set by hand to cover the whole poster.
    play->setGeometry(QRect(QPoint(0, 0), kPosterSize));
    row->addWidget(_poster, 0, Qt::AlignTop);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(6);
    _title = titleLabel(item.title, this);
    middle->addWidget(_title);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    line->addWidget(ui::iconLabel(QStringLiteral("check_circle"), 14, color(kGreenAccent), this));
    line->addWidget(ui::label(QStringLiteral("Disponible offline"), this, 12, QFont::DemiBold, color(kGreenAccent)));
    _size = ui::label(QString(), this, 12, QFont::Normal, white(kWhite54));
    line->addWidget(_size);
    line->addStretch(1);
    middle->addLayout(line);
    middle->addStretch(1);
    row->addLayout(middle, 1);
    _delete = iconButton(QStringLiteral("delete_outline"), QStringLiteral("Eliminar descarga"), this);
    // As with cancel, the click sends the item stored by the latest update().
    connect(_delete, &QPushButton::clicked, this, [this] { emit deletePressed(_item); });
    row->addWidget(_delete, 0, Qt::AlignTop);
    update(item);
}

// Unlike ActiveDownloadTile::update, this method has no change check and rewrites the size,
// tooltip and title on every call.
void CompletedDownloadTile::update(const DownloadItem& item) {
    _item = item;
    const QString size = completedSizeText(item);
    _size->setText(size);
    _size->setVisible(!size.isEmpty());
    ui::setPlainToolTip(_title, item.title);
    _title->setText(twoLines(item.title, _title->font(), std::max(120, _title->width())));
}

void CompletedDownloadTile::paintEvent(QPaintEvent*) {
    paintCard(this);
    // The focus ring is a 1.5 px white stroke drawn over the card, inset by 1 px so the stroke
    // stays inside the widget.
    if (hasFocus()) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    }
}

void CompletedDownloadTile::mouseReleaseEvent(QMouseEvent* event) {
    // Play fires on release, and only if the pointer is still inside the tile, so a press dragged
    // off the tile does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit playPressed(_item);
}

void CompletedDownloadTile::keyPressEvent(QKeyEvent* event) {
    // An activation key is always accepted, so it never reaches the parent. Play fires only when
    // activates() also agrees.
    if (ui::isActivationKey(event)) {
        event->accept();
        if (ui::activates(event)) emit playPressed(_item);
        return;
    }
    QWidget::keyPressEvent(event);
}
