#include "app/widgets/top_10_card.h"

#include <QPainter>
#include <QPainterPath>

#include "app/navigation/details_opener.h"
#include "app/widgets/tv_focusable.h"
#include "ui/fonts.h"
#include "ui/hero.h"
#include "ui/label.h"
#include "ui/network_image.h"
#include "ui/palette.h"

namespace {

// The card's face: transparent but for the poster at its right edge, with
// its shadow and the badge.
class Top10Face : public QWidget {
public:
    explicit Top10Face(QWidget* parent) : QWidget(parent) {}
    QRect posterRect() const {
        return QRect(width() - Top10Card::kPosterWidth, 0, Top10Card::kPosterWidth, height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The poster's shadow: black at 40 %, offset 2, 4, blur 8.
        const QRectF poster = posterRect();
        for (int i = 8; i >= 1; i -= 2) {
            QColor c = ui::palette::black(int(0x66 * (1.0 - i / 9.0) * 0.35));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(poster.translated(2, 4).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 8 + i / 2.0,
                              8 + i / 2.0);
        }
    }
};

// The red "TOP 10" badge, its bottom-right corner rounded.
class Top10Badge : public QWidget {
public:
    explicit Top10Badge(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return QSize(4 + 14 + 4, 2 + 7 + 10 + 2); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = rect();
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.right(), r.bottom() - 4);
        path.arcTo(QRectF(r.right() - 8, r.bottom() - 8, 8, 8), 0, -90);
        path.lineTo(r.bottomLeft());
        path.closeSubpath();
        p.fillPath(path, ui::palette::primary());
        p.setPen(Qt::white);
        // Two lines of line height 1.0: each as high as its font's size.
        ui::drawSpacedText(p, QRectF(0, 2, r.width(), 7), QStringLiteral("TOP"), ui::textFont(7, QFont::Bold), 1.0,
                           Qt::AlignHCenter | Qt::AlignTop);
        ui::drawSpacedText(p, QRectF(0, 9, r.width(), 10), QStringLiteral("10"), ui::textFont(10, QFont::Black), 1.0,
                           Qt::AlignHCenter | Qt::AlignTop);
    }
};

}  // namespace

Top10Card::Top10Card(MoviePtr movie, int rank, QWidget* parent)
    : QWidget(parent), _movie(std::move(movie)), _rank(rank) {
    setFixedSize(kWidth, kHeight);

    auto* face = new Top10Face(nullptr);
    face->setFixedSize(kCardWidth, kCardHeight);
    _poster = new ui::NetworkImage(face);
    _poster->setGeometry(face->posterRect());
    _poster->setRadius(8);
    _poster->setFit(ui::ImageFit::Cover);
    _poster->setLoadingView(ui::LoadingView::Spinner, ui::palette::grey900(), ui::palette::primary());
    _poster->setErrorView(ui::ErrorView::GreyWithIcon, QStringLiteral("error"),
                          ui::palette::white(ui::palette::kWhite24), ui::palette::grey900());
    // The address unchanged: the Top 10 row shows posters as the catalogue gives them.
    _poster->setUrl(_movie->imagenUrl().value_or(QString()));
    _poster->setProperty(ui::kHeroTagProperty, heroTag());
    _poster->setProperty(ui::kHeroRadiusProperty, 8.0);
    auto* badge = new Top10Badge(face);
    badge->move(face->posterRect().topLeft());

    _focusable = new TVFocusable(face, [this] { open(); }, {}, TVFocusable::kDefaultScale, std::nullopt, this);
    // The card's one name is its button's: the holder around it says nothing.
    _focusable->setAccessibleName(QStringLiteral("Top %1: %2").arg(rank).arg(_movie->titulo().value_or(QString())));
    _focusable->setGeometry(kNumeralOverhangLeft, 0, kCardWidth, kCardHeight);
}

QString Top10Card::heroTag() const {
    return QStringLiteral("top10_") + _movie->id().value_or(QString()) + QLatin1Char('_') + QString::number(_rank);
}

void Top10Card::open() {
    details_opener::open(this, _movie, heroTag());
}

void Top10Card::paintEvent(QPaintEvent*) {
    // The numeral: Outfit 900 at 110 px, its left edge 25 px left of the card
    // and its bottom 15 px below it; an outline first, then black on top.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = ui::textFont(110, QFont::Black);
    const QFontMetricsF fm(font);
    const QString text = QString::number(_rank);
    QPainterPath path;
    const qreal baseline = height() - fm.descent();
    path.addText(QPointF(-fm.leftBearing(text.front()), baseline), font, text);
    // The font's contours overlap (a digit's flag over its stem): filled by
    // the odd-even rule their overlap would be a hole showing the outline.
    path.setFillRule(Qt::WindingFill);

    // Shadows: black at 50 % offset 4, 4 under the outline, black at 20 %
    // offset 2, 2 under the fill (drawn as soft copies).
    for (int i = 3; i >= 1; --i) {
        p.setPen(QPen(ui::palette::black(0x80 / (i + 1)), 3 + 2 * i));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path.translated(4, 4));
    }
    p.setPen(QPen(ui::palette::white(0xCC), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::palette::black(0x33));
    p.drawPath(path.translated(2, 2));
    p.setBrush(Qt::black);
    p.drawPath(path);
}
