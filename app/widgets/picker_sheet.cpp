/*
 * Builds a bottom sheet that shows a list of options as a three-column grid of cells below a
 * painted handle and title. The cells are created once by buildCells, on open or on the first
 * resize, since iconFor is virtual and only a finished object dispatches it to a subclass. They
 * are then placed in resizeEvent with the same cellSize, gridTop and gridHeight arithmetic that
 * heightForWidth reports, so the height the sheet asks for matches its layout. A click goes
 * through choose, which calls the callback and then closes the sheet that open stored.
 */
#include "app/widgets/picker_sheet.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <cmath>

#include "ui/fonts.h"
#include "ui/navigator.h"
#include "ui/modal.h"
#include "ui/palette.h"
#include "ui/theme.h"

namespace {

constexpr int kHandleHeight = 4;
constexpr int kHandleWidth = 40;
constexpr int kTitleGap = 20;
constexpr int kTitleSize = 20;
constexpr int kGridGap = 24;
constexpr int kIconSize = 28;

int titleLineHeight() { return int(std::ceil(kTitleSize * 1.35)); }

// Paints its whole face itself: a rounded fill, a red outline when chosen, a focus ring, and
// either an icon above an elided label or a centred label alone.
class PickerCell : public QAbstractButton {
public:
    PickerCell(const QString& value, bool chosen, const QString& icon, const PickerSheet::Look& look, QWidget* parent)
        : QAbstractButton(parent), _chosen(chosen), _icon(icon), _look(look) {
        setText(value);
        setAccessibleName(value);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    bool isChosen() const { return _chosen; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 0.75 inset is half of the 1.5 px pen, so the outline stays inside the cell.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QColor fill = _chosen ? ui::palette::withOpacity(ui::palette::kRed, 0.15) : ui::palette::white(0x0D);
        if (isDown()) fill = fill.lighter(160);
        p.setBrush(fill);
        // An unchosen cell strokes a transparent pen of the same width, so both states use the
        // same geometry.
        p.setPen(_chosen ? QPen(ui::palette::primary(), 1.5) : QPen(Qt::transparent, 1.5));
        p.drawRoundedRect(r, _look.cellRadius, _look.cellRadius);
        if (hasFocus()) {
            p.setPen(QPen(ui::palette::white(ui::palette::kWhite54), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(2, 2, -2, -2), _look.cellRadius - 2, _look.cellRadius - 2);
        }

        const QFont font = ui::textFont(_look.labelSize, _chosen ? QFont::Bold : QFont::Normal);
        const QColor labelColor = _chosen ? QColor(Qt::white) : ui::palette::white(ui::palette::kWhite60);
        const QFontMetricsF fm(font);
        if (_look.icons) {
            // The icon, an 8 px gap and one text line form a block that is centred vertically in
            // the cell.
            const qreal block = kIconSize + 8 + fm.height();
            const qreal top = (height() - block) / 2;
            ui::paintIcon(p, QRectF(0, top, width(), kIconSize), _icon, kIconSize,
                          _chosen ? ui::palette::primary() : ui::palette::white(ui::palette::kWhite70));
            p.setFont(font);
            p.setPen(labelColor);
            // The label gets 4 px of margin on each side and is elided to fit; the layout without
            // icons does not elide.
            p.drawText(QRectF(4, top + kIconSize + 8, width() - 8, fm.height()), Qt::AlignCenter,
                       fm.elidedText(text(), Qt::ElideRight, width() - 8));
        } else {
            p.setFont(font);
            p.setPen(labelColor);
            p.drawText(rect(), Qt::AlignCenter, text());
        }
    }

private:
    bool _chosen;
    QString _icon;
    PickerSheet::Look _look;
};

}  // namespace

PickerSheet::PickerSheet(const Look& look, QStringList options, QString selected, OnSelected onSelected,
                         QWidget* parent)
    : QWidget(parent),
      _look(look),
      _options(std::move(options)),
      _selected(std::move(selected)),
      _onSelected(std::move(onSelected)) {
    setAccessibleName(_look.title);
    setAttribute(Qt::WA_StyledBackground, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height-for-width policy lets a layout ask heightForWidth for the sheet's height at a
    // given width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PickerSheet::buildCells() {
    // Both open and resizeEvent call this, so the flag makes sure the cells are built only once.
    if (_built) return;
    _built = true;
    // The handle and the title stay; only the grid scrolls when the sheet
    // cannot show all of it.
    _grid = new QWidget;
    _scroll = ui::makeScrollArea(_grid, this, false);
    _scroll->setObjectName(QStringLiteral("pickerGrid"));
    for (const QString& value : _options) {
        // A cell counts as chosen only when its value equals _selected exactly. The icon is asked
        // for here, after construction, so a subclass's iconFor is the one called.
        auto* cell = new PickerCell(value, value == _selected, _look.icons ? iconFor(value) : QString(), _look, _grid);
        // The value is captured by copy, so the lambda does not depend on _options afterwards.
        connect(cell, &QAbstractButton::clicked, this, [this, value] { choose(value); });
        _cells.push_back(cell);
    }
}

// The base sheet has no icons; a subclass overrides this when its Look sets icons.
QString PickerSheet::iconFor(const QString&) const { return {}; }

// This is a ceiling division: 7 options need (7 + 2) / 3 = 3 rows, and 0 options need 0.
int PickerSheet::rowCount() const { return (int(_options.size()) + kColumns - 1) / kColumns; }

// At width 480: inner = 440, w = (440 − 24) / 3 = 138, and with cellRatio 1 the height is 138.
// Each qMax keeps a very narrow sheet from producing zero or negative sizes.
QSize PickerSheet::cellSize(int width) const {
    const int inner = qMax(1, width - 2 * kSidePadding);
    const int w = qMax(1, (inner - (kColumns - 1) * kSpacing) / kColumns);
    return QSize(w, qMax(1, int(std::lround(w / _look.cellRatio))));
}

int PickerSheet::gridTop() const { return kVerticalPadding + kHandleHeight + kTitleGap + titleLineHeight() + kGridGap; }

// 3 rows of 138 px give 3·138 + 2·12 = 438. No rows give 0, instead of a negative gap.
int PickerSheet::gridHeight(int width) const {
    const int rows = rowCount();
    return rows > 0 ? rows * cellSize(width).height() + (rows - 1) * kSpacing : 0;
}

int PickerSheet::heightForWidth(int width) const { return gridTop() + gridHeight(width) + kVerticalPadding; }

QSize PickerSheet::sizeHint() const { return QSize(480, heightForWidth(480)); }

// When the sheet is shorter than heightForWidth, the scroll area's height is clamped at 0 or
// above, and the grid, which stays as tall as its rows, scrolls inside it.
void PickerSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    buildCells();
    // The grid's area runs from below the title to the bottom padding; the
    // grid itself is as wide as the sheet (a scroll bar lies over the right
    // padding) and as tall as its rows.
    _scroll->setGeometry(0, gridTop(), width(), qMax(0, height() - gridTop() - kVerticalPadding));
    _grid->resize(width(), gridHeight(width()));
    const QSize cell = cellSize(width());
    for (size_t i = 0; i < _cells.size(); ++i) {
        const int row = int(i) / kColumns, col = int(i) % kColumns;
        // Cells are placed from the grid's own top: the x position is 20 + col·(w + 12), and the y
        // position is row·(h + 12).
        _cells[i]->setGeometry(kSidePadding + col * (cell.width() + kSpacing), row * (cell.height() + kSpacing),
                               cell.width(), cell.height());
        // The cells may be created after the grid is visible, and such children stay hidden until
        // they are shown.
        _cells[i]->show();
    }
}

void PickerSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // The path rounds only the two top corners; its bottom edge is square, so the sheet meets the
    // screen's bottom edge flush.
    QPainterPath surface;
    const qreal rad = kTopRadius;
    surface.moveTo(r.left(), r.bottom());
    surface.lineTo(r.left(), r.top() + rad);
    surface.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 180, -90);
    surface.lineTo(r.right() - rad, r.top());
    surface.arcTo(QRectF(r.right() - 2 * rad, r.top(), 2 * rad, 2 * rad), 90, -90);
    surface.lineTo(r.right(), r.bottom());
    surface.closeSubpath();
    p.fillPath(surface, ui::palette::color(ui::palette::kSheet));

    p.setPen(Qt::NoPen);
    p.setBrush(ui::palette::white(ui::palette::kWhite24));
    p.drawRoundedRect(QRectF((width() - kHandleWidth) / 2.0, kVerticalPadding, kHandleWidth, kHandleHeight), 2, 2);

    p.setPen(Qt::white);
    p.setFont(ui::textFont(kTitleSize, QFont::Bold));
    p.drawText(QRectF(kSidePadding, kVerticalPadding + kHandleHeight + kTitleGap, width() - 2 * kSidePadding,
                      titleLineHeight()),
               Qt::AlignLeft | Qt::AlignVCenter, _look.title);
}

// The callback may delete this sheet, so the QPointer is checked before touching members. _sheet
// is a QPointer too, and becomes null if the sheet has already gone.
void PickerSheet::choose(const QString& value) {
    // Report first, then close: the caller's redraw happens under the closing sheet.
    QPointer<PickerSheet> self(this);
    if (_onSelected) _onSelected(value);
    if (self && _sheet) _sheet->close();
}

ui::BottomSheet* PickerSheet::open(QWidget* context) {
    buildCells();
    ui::SheetOptions options;
    // The bottom sheet's own background and handle are switched off because paintEvent draws the
    // surface and the handle. scrollsContent is off because the grid has its own scroll area.
    options.background = Qt::transparent;
    options.topRadius = kTopRadius;
    options.showHandle = false;
    options.scrollsContent = false;
    options.accessibleName = _look.title;
    _sheet = ui::showBottomSheet(context, this, options);
    return _sheet;
}
