/*
 * Builds the widgets that the live TV page and its full-screen player are assembled from: a search
 * field, category chips, channel logos, the tuning cover, the zap and pill buttons, and channel
 * rows. None of them acts on a choice; each reports it through a signal (queryEdited, cleared,
 * chipTapped, tapped) and the page decides what happens. A ChannelRow's look depends only on
 * _current and _kind, which setCurrent and paintEvent read. A highlighted FsButton gets an FsGlow
 * sibling that follows the button through an event filter and paints a cached pixmap beneath it.
 */
#include "app/widgets/live_tv_widgets.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/accessibility.h"
#include "ui/fonts.h"
#include "ui/keys.h"
#include "ui/label.h"
#include "ui/palette.h"
#include "ui/shimmer.h"

using namespace ui::palette;

TvSearchField::TvSearchField(const QString& hint, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setFont(ui::textFont(14));
    setMinimumHeight(40);
    setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:white;border:1px solid %2;border-radius:12px;"
                                 "padding:0 8px;}")
                      .arg(css(white(kWhite10)), css(white(kWhite12))));
    // The magnifier is only a picture; the clear icon is a button named by its text.
    ui::addFieldIcon(this, QIcon(ui::iconPixmap(QStringLiteral("search"), 20, white(kWhite54))),
                     QLineEdit::LeadingPosition);
    // The cross sits at the trailing edge and stays hidden until the field holds text; the
    // textChanged connection below shows and hides it.
    _clear = addAction(QIcon(ui::iconPixmap(QStringLiteral("close"), 18, white(kWhite70))), QLineEdit::TrailingPosition);
    _clear->setText(QStringLiteral("Borrar"));
    _clear->setToolTip(QStringLiteral("Borrar"));
    _clear->setVisible(false);
    // clear() emits textChanged, which hides the cross, but not textEdited, so queryEdited is not
    // sent and cleared is the only report of this.
    connect(_clear, &QAction::triggered, this, [this] {
        clear();
        emit cleared();
    });
    // textChanged also fires for text set in code, so showText keeps the cross in step as well.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { _clear->setVisible(!t.isEmpty()); });
    // textEdited fires only for user edits, which is why showText can set the text without
    // emitting queryEdited.
    connect(this, &QLineEdit::textEdited, this, &TvSearchField::queryEdited);
}

// Returning early on equal text leaves the cursor where it is. Otherwise the old cursor position
// is clamped to the new length: a cursor at 8 with new text "abc" ends at 3.
void TvSearchField::showText(const QString& text) {
    if (this->text() == text) return;
    const int cursor = cursorPosition();
    setText(text);
    setCursorPosition(std::min(cursor, int(text.size())));
}

// The base class edits first. These keys are then accepted whether or not QLineEdit used them (it
// ignores Up and Down, for one), so they never propagate to the parent's own key handling.
void TvSearchField::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select: event->accept(); break;
    default: break;
    }
}

CategoryChips::CategoryChips(const QStringList& categories, QWidget* parent) : ui::HorizontalStrip(parent) {
    setSpacing(8);
    setContentMargins(0, 0, 0, 0);
    setFixedHeight(40);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    viewport()->setAutoFillBackground(false);
    content()->setAutoFillBackground(false);
    content()->setAttribute(Qt::WA_TranslucentBackground);
    for (const QString& category : categories) {
        auto* chip = new QPushButton(category);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setAccessibleName(category);
        // Chips never take focus, so keyboard focus stays on the page's other controls.
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setFixedHeight(34);
        chip->setStyleSheet(QStringLiteral(
                                "QPushButton{background:%1;color:%2;border:none;border-radius:17px;padding:0 14px;"
                                "font-size:13px;}"
                                "QPushButton:checked{background:%3;color:white;font-weight:bold;}")
                                .arg(css(kGrey900), css(kGrey), css(kRedAccent)));
        // A click on a checkable button toggles it, so a click on the chip already checked would
        // uncheck it; setChecked(true) keeps it checked. The other chips are not unchecked here,
        // because there is no button group; setSelected does that.
        connect(chip, &QPushButton::clicked, this, [this, category, chip] {
            chip->setChecked(true);
            emit chipTapped(category);
        });
        _chips << chip;
        addWidget(chip);
    }
    // The trailing stretch keeps the chips packed at the left when they are narrower than the
    // strip.
    row()->addStretch(1);
}

// Selection is matched by label text. An unknown category unchecks every chip, and duplicate
// labels would all be checked.
void CategoryChips::setSelected(const QString& category) {
    for (QPushButton* chip : _chips) chip->setChecked(chip->text() == category);
}

// Returns the first chip whose label matches, or nullptr.
QPushButton* CategoryChips::chip(const QString& category) const {
    for (QPushButton* chip : _chips)
        if (chip->text() == category) return chip;
    return nullptr;
}

ChannelLogo::ChannelLogo(const QString& fallbackIcon, QWidget* parent) : ui::NetworkImage(parent) {
    setFit(ui::ImageFit::Contain);
    setRadius(6);
    setLoadingView(ui::LoadingView::Color, QColor(0x1A, 0x1A, 0x1A));
    setErrorView(ui::ErrorView::GreyWithIcon, fallbackIcon, white(kWhite54), QColor(0x1A, 0x1A, 0x1A));
}

// An unchanged address is skipped, so setting the same logo again does not start a new load.
void ChannelLogo::setLogo(const QString& address) {
    if (address != url()) setUrl(address);
}

TuningCover::TuningCover(int spinnerSize, int backgroundAlpha, QWidget* parent)
    : QWidget(parent), _alpha(backgroundAlpha) {
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(14);
    _logo = new ChannelLogo(QStringLiteral("live_tv"), this);
    _logo->setFixedSize(72, 56);
    _logo->setRadius(10);
    column->addWidget(_logo, 0, Qt::AlignHCenter);
    _spinner = new ui::Spinner(this, spinnerSize, color(kRedAccent), 3.0);
    // The cover lies over the web view, whose new page loads meanwhile: the
    // cover is painted when it shows and when it goes, never in between.
    _spinner->setStill(true);
    column->addWidget(_spinner, 0, Qt::AlignHCenter);
    _text = ui::label(QString(), this, 15, QFont::DemiBold, Qt::white);
    _text->setAlignment(Qt::AlignCenter);
    column->addWidget(_text, 0, Qt::AlignHCenter);
}

void TuningCover::setChannel(const TvChannel& channel) {
    _text->setText(QStringLiteral("Sintonizando ") + channel.name + QStringLiteral("..."));
    // The logo is hidden when the channel has none, but the address is still passed on, so the
    // logo widget always reflects the current channel.
    _logo->setVisible(!channel.logo.isEmpty());
    _logo->setLogo(channel.logo);
}

QString TuningCover::text() const { return _text->text(); }

// Only the translucent black backdrop is painted here, with _alpha used as the QColor alpha
// (0–255). The logo, spinner and label paint over it as children.
void TuningCover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, _alpha));
}

ZapButton::ZapButton(const QString& icon, const QString& label, QWidget* parent) : QToolButton(parent) {
    setText(label);
    setAccessibleName(label);
    setIcon(QIcon(ui::iconPixmap(icon, 20, QColor(0xE0, 0xE0, 0xE0))));
    setIconSize(QSize(20, 20));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(64, 52);
    QFont f = ui::textFont(9, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    setFont(f);
    setStyleSheet(QStringLiteral("QToolButton{background:%1;color:#E0E0E0;border:none;border-radius:10px;}"
                                 "QToolButton:pressed{background:%2;}")
                      .arg(css(white(0x14)), css(white(kWhite24))));
}

namespace {

// The soft red glow of a highlighted pill: a layer of its own just beneath
// the button and as much larger as the glow spreads, so the button keeps its
// size and place in its row. Its picture is made once per size.
class FsGlow : public QWidget {
public:
    // The glow reaches kBlur pixels past each side of the button: a 120×44 button at (x, y) gets a
    // 144×68 glow at (x−12, y−12).
    static constexpr int kBlur = 12;
    static constexpr qreal kRadius = 12;

    // The glow is a sibling of the button, not its child, so it can extend beyond the button's
    // rect and sit beneath it in the stacking order. Its parent owns it.
    explicit FsGlow(QPushButton* button) : QWidget(button->parentWidget()), _button(button) {
        setObjectName(QStringLiteral("fsGlow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        button->installEventFilter(this);
        follow();
    }

protected:
    // The filter returns false, so the button still receives every event it watches.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange: follow(); break;
        default: break;
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        // The pixmap is rebuilt only when the physical size changes, for example when the widget
        // is resized or moved to a screen with another ratio. A 144×68 glow at ratio 2 needs
        // 288×136.
        if (_picture.size() != size() * dpr) _picture = makePicture(dpr);
        QPainter p(this);
        p.drawPixmap(0, 0, _picture);
    }

private:
    // The QPointer turns a deleted button into null. The glow only follows while it shares the
    // button's parent, so after a ParentChange to another parent it stays where it is.
    void follow() {
        if (!_button || _button->parentWidget() != parentWidget()) return;
        setGeometry(_button->geometry().adjusted(-kBlur, -kBlur, kBlur, kBlur));
        // isHidden follows the button's own hide state rather than its ancestors', so the glow
        // shows and hides exactly as the button is told to.
        setVisible(!_button->isHidden());
        // Raising and lowering siblings changes their order, so the glow is put back beneath the
        // button on every follow.
        stackUnder(_button);
    }
    QPixmap makePicture(qreal dpr) const {
        QPixmap picture(size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Layers that grow outwards from the pill and add up towards it: a
        // glow that fades out over the blur radius.
        const QRectF pill = QRectF(rect()).adjusted(kBlur, kBlur, -kBlur, -kBlur);
        QColor c = ui::palette::color(ui::palette::kRed);
        c.setAlphaF(0.07f);
        p.setBrush(c);
        // The loop draws seven nested rounded rects (i = 12, 10, …, 0), each at 7% alpha. The
        // outermost ring gets one layer, about 0.07. The pill's edge lies under all seven layers,
        // about 1 − 0.93⁷ ≈ 0.40. The corner radius grows with i so the rings stay concentric.
        for (int i = kBlur; i >= 0; i -= 2) p.drawRoundedRect(pill.adjusted(-i, -i, i, i), kRadius + i, kRadius + i);
        return picture;
    }

    QPointer<QPushButton> _button;
    QPixmap _picture;
};

}  // namespace

FsButton::FsButton(const QString& icon, const QString& label, bool highlighted, QWidget* parent)
    : QPushButton(label, parent) {
    // The glow needs the button's parent to live in, so it is made only when there is one. The
    // glow is created after the base class has set that parent.
    if (highlighted && parent) new FsGlow(this);
    setAccessibleName(label);
    setIcon(QIcon(ui::iconPixmap(icon, 20, Qt::white)));
    setIconSize(QSize(20, 20));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFont(ui::textFont(12, QFont::DemiBold));
    setFixedHeight(44);
    const QString fill = highlighted ? css(withOpacity(kRed, 0.85)) : css(black(0x8A));
    const QString border = highlighted ? css(QColor(0xB7, 0x1C, 0x1C)) : css(white(kWhite24));
    setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:1px solid %2;border-radius:12px;"
                                 "padding:0 16px;}")
                      .arg(fill, border));
    // Exposes the highlighted state as a dynamic property, readable through
    // property("highlighted").
    setProperty("highlighted", highlighted);
}

// _current starts as the opposite of current so that the setCurrent(current) call at the end
// passes its early return and applies the full look.
ChannelRow::ChannelRow(const TvChannel& channel, int index, bool current, Kind kind, QWidget* parent)
    : QWidget(parent), _channel(channel), _current(!current), _kind(kind) {
    setCursor(Qt::PointingHandCursor);
    // Only the page's cards take keyboard focus; the panel's rows are tapped with the mouse only.
    setFocusPolicy(kind == Kind::Page ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(channel.name);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 12, 8);
    row->setSpacing(12);
    if (kind == Kind::Panel) {
        // The number is 1-based and zero-padded to two digits: index 0 shows "01", and index 99
        // shows "100", which is wider than the fixed 22 px.
        _number = ui::label(QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0')), this, 12, QFont::Bold);
        _number->setFixedWidth(22);
        row->addWidget(_number);
    }
    auto* logo = new ChannelLogo(QStringLiteral("tv"), this);
    logo->setFixedSize(kind == Kind::Page ? QSize(56, 42) : QSize(44, 34));
    logo->setLogo(channel.logo);
    row->addWidget(logo);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _name = ui::label(channel.name, this, 14);
    _name->setTextFormat(Qt::PlainText);
    _name->setMinimumWidth(10);
    // The Ignored horizontal policy stops a long name from widening the row; the label takes only
    // the width the layout gives it.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(_name);
    // Page cards show "category • country"; panel rows show the category alone.
    const QString info = kind == Kind::Page ? channel.category + QStringLiteral(" • ") + channel.country : channel.category;
    auto* sub = ui::label(info, this, 12, QFont::Normal, white(kWhite54));
    sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    if (kind == Kind::Page) {
        _playingTag = ui::label(QStringLiteral("PLAYING"), this, 10, QFont::Bold, Qt::white);
        _playingTag->setObjectName(QStringLiteral("playingTag"));
        _playingTag->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;padding:3px 8px;").arg(css(kRedAccent)));
        row->addWidget(_playingTag);
    }
    _playIcon = ui::iconLabel(QStringLiteral("play_arrow"), 22, QColor(kGrey), this);
    row->addWidget(_playIcon);
    setCurrent(current);
}

namespace {

void setTextColor(QLabel* label, const QColor& c) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
}

}  // namespace

// Every part of the look that depends on the state is set here, so a row can switch between
// playing and not playing without being rebuilt.
void ChannelRow::setCurrent(bool current) {
    if (current == _current) return;
    _current = current;
    if (_number) setTextColor(_number, current ? color(kRedAccent) : white(kWhite54));
    QFont f = _name->font();
    f.setWeight(current ? QFont::Bold : QFont::Medium);
    _name->setFont(f);
    setTextColor(_name, current ? QColor(Qt::white) : QColor(0xBD, 0xBD, 0xBD));
    if (_playingTag) _playingTag->setVisible(current);
    // The play arrow is hidden only while the PLAYING tag stands in for it, which happens on a
    // current page card. Panel rows always show the arrow.
    _playIcon->setVisible(!(_playingTag && current));
    setTextColor(_playIcon, current ? color(kRedAccent) : QColor(kGrey));
    // The fill and border depend on _current, so the row is repainted.
    update();
}

// A tap counts only when the release happens inside the row, so a press dragged off the row does
// nothing.
void ChannelRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped(_channel);
}

// Keys that ui::isActivationKey reports are accepted so they do not reach the parent, even when
// ui::activates decides they do not tap.
void ChannelRow::keyPressEvent(QKeyEvent* event) {
    if (ui::isActivationKey(event)) {
        event->accept();
        if (ui::activates(event)) emit tapped(_channel);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChannelRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1 px border on pixel centres, so it draws crisp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill, border;
    if (_current) {
        fill = withOpacity(kRedAccent, _kind == Kind::Page ? 0.15 : 0.18);
        border = _kind == Kind::Page ? color(kRedAccent) : Qt::transparent;
    } else {
        fill = _kind == Kind::Page ? QColor(0x0D, 0x0D, 0x0D) : Qt::transparent;
        border = _kind == Kind::Page ? white(kWhite10) : Qt::transparent;
    }
    // The hover fill replaces the normal fill, but never the current row's fill.
    if (underMouse() && !_current) fill = white(kWhite10);
    // The focus border is drawn last and overrides every other border colour.
    if (hasFocus()) border = Qt::white;
    // No pen is set when the border is fully transparent, so nothing is stroked.
    p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, 12, 12);
}
