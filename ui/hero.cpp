/*
 * Finds shared elements on a page and builds the flying picture that moves between pages. An
 * element is either a widget with the tag property set, found by scanning the page's children, or
 * a spot reported by a HeroSource attached to an area. findHero tries tagged widgets first and
 * sources second, and each must pass isOnScreen. heroPicture snapshots the element, veil hides the
 * original while it keeps painting, and HeroFlight interpolates geometry and corner radius toward
 * a target it reads again on every setProgress call.
 */
#include "ui/hero.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ui {

namespace {

QString tagOf(const QWidget* w) {
    // Most widgets carry no dynamic property at all: skip the name lookup for them.
    if (w->dynamicPropertyNames().isEmpty()) return {};
    return w->property(kHeroTagProperty).toString();
}

// The spot is the widget's whole rect; the radius is 0 when the property is unset, because an
// invalid QVariant converts to 0.
HeroPlace wholeWidget(QWidget* w) {
    HeroPlace place;
    place.widget = w;
    place.spot.rect = w->rect();
    place.spot.radius = w->property(kHeroRadiusProperty).toReal();
    place.wholeWidget = true;
    return place;
}

// Linear in each coordinate: t = 0.5 between x 0 and x 100 gives 50.
QRectF lerp(const QRectF& a, const QRectF& b, qreal t) {
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
                  a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t);
}

}  // namespace

HeroSource::HeroSource(QWidget* host, Locate locate) : QObject(host), m_host(host), m_locate(std::move(locate)) {
    setObjectName(QStringLiteral("heroSource"));
}

bool isOnScreen(const QWidget* widget, const QRect& rect, const QWidget* page) {
    // A null widget or page, an empty rect, or a widget hidden relative to the page never counts.
    if (!widget || !page || rect.isEmpty() || !widget->isVisibleTo(page)) return false;
    if (widget != page && !page->isAncestorOf(widget)) return false;
    // The part of `rect` left after every ancestor up to the page has cut it.
    QRect visible = rect & widget->rect();
    for (const QWidget* w = widget; w != page; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        // Each step moves the rectangle into the parent's coordinates and clips it there: a
        // 100-wide rect at x 250 in a child at x 0 of a 300-wide parent keeps 50.
        visible = visible.translated(w->pos()) & parent->rect();
        if (visible.isEmpty()) return false;
    }
    return !visible.isEmpty();
}

QHash<QString, HeroPlace> heroWidgetsIn(QWidget* page, bool onScreenOnly) {
    QHash<QString, HeroPlace> found;
    if (!page) return found;
    const QList<QWidget*> all = page->findChildren<QWidget*>();
    for (QWidget* w : all) {
        const QString tag = tagOf(w);
        // For each tag the first widget in findChildren order wins; later widgets with the same
        // tag are ignored.
        if (tag.isEmpty() || found.contains(tag) || !w->isVisibleTo(page)) continue;
        if (onScreenOnly && !isOnScreen(w, w->rect(), page)) continue;
        found.insert(tag, wholeWidget(w));
    }
    return found;
}

namespace {
// Keeps a widget painting (an image still loads) without showing it.
class VeilEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    // Requesting the source pixmap keeps the widget rendering, but nothing reaches the painter, so
    // nothing shows.
    void draw(QPainter*) override { (void)sourcePixmap(Qt::LogicalCoordinates); }
};
}  // namespace

bool veil(QWidget* widget) {
    // A widget that already holds an effect is left alone, since setting a new effect would delete
    // the existing one.
    if (!widget || widget->graphicsEffect()) return false;
    auto* effect = new VeilEffect(widget);
    effect->setObjectName(QStringLiteral("heroVeil"));
    widget->setGraphicsEffect(effect);
    return true;
}

void unveil(QWidget* widget) {
    // Only an effect set by veil(), recognised by its object name, is removed; setting null
    // deletes it.
    if (widget && widget->graphicsEffect() && widget->graphicsEffect()->objectName() == QLatin1String("heroVeil"))
        widget->setGraphicsEffect(nullptr);
}

std::optional<HeroPlace> findHero(QWidget* page, const QString& tag) {
    if (!page || tag.isEmpty()) return std::nullopt;
    const QList<QWidget*> all = page->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // Tagged widgets come before sources; an off-screen tagged widget is passed over so a
        // source can still supply the tag.
        if (tagOf(w) == tag && isOnScreen(w, w->rect(), page)) return wholeWidget(w);
    }
    for (HeroSource* source : page->findChildren<HeroSource*>()) {
        const std::optional<HeroSpot> spot = source->locate(tag);
        // The spot's rect is in the host's coordinates and goes through the same check against the
        // page.
        if (!spot || !isOnScreen(source->host(), spot->rect, page)) continue;
        HeroPlace place;
        place.widget = source->host();
        place.spot = *spot;
        return place;
    }
    return std::nullopt;
}

QPixmap heroPicture(const HeroPlace& place) {
    if (!place.widget) return {};
    // The corners outside the rounded outline would be blank: leave them out.
    const int inset = int(std::ceil(place.spot.radius * (1.0 - M_SQRT1_2)));
    QRect rect = place.spot.rect.adjusted(inset, inset, -inset, -inset);
    // When the inset leaves nothing of a small rect, the full rect is used.
    if (rect.isEmpty()) rect = place.spot.rect;
    // A source's cell is grabbed as it appears on screen, children included.
    if (!place.wholeWidget) return place.widget->grab(rect);
    // A tagged widget alone: what lies over it (a play icon, a progress bar) stays behind.
    const qreal dpr = place.widget->devicePixelRatioF();
    QPixmap picture(rect.size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    // Without DrawChildren only the widget and its background are painted, into a pixmap sized in
    // device pixels.
    place.widget->render(&picture, QPoint(), QRegion(rect), QWidget::DrawWindowBackground);
    return picture;
}

HeroFlight::HeroFlight(QWidget* navigator, QString tag, QPixmap picture, QRectF from, qreal fromRadius,
                       std::function<std::optional<QRectF>()> to, qreal toRadius)
    : QWidget(navigator),
      m_tag(std::move(tag)),
      m_picture(std::move(picture)),
      m_from(from),
      m_fromRadius(fromRadius),
      m_locateTo(std::move(to)),
      m_toRadius(toRadius),
      m_to(from),
      m_current(from) {
    setObjectName(QStringLiteral("heroFlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Places the widget at `from` before it is shown; m_progress starts at -1.
    setProgress(0);
    show();
    raise();
}

void HeroFlight::setProgress(qreal t) {
    if (m_locateTo) {
        // When the target cannot be found at this step, the last one read stays; it starts as
        // `from`.
        if (const std::optional<QRectF> to = m_locateTo()) m_to = *to;
    }
    m_progress = t;
    m_current = lerp(m_from, m_to, t);
    // The widget covers the rectangle; the picture is drawn at its fractional place.
    setGeometry(m_current.toAlignedRect());
    update();
    emit moved();
}

void HeroFlight::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = m_current.translated(-QPointF(pos()));
    // The corner radius moves linearly with progress, like the rectangle.
    const qreal radius = m_fromRadius + (m_toRadius - m_fromRadius) * m_progress;
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, radius, radius);
        p.setClipPath(clip);
    }
    // Cut to cover: the picture's top stays in view, centred across.
    const QSizeF source = QSizeF(m_picture.size()) / m_picture.devicePixelRatio();
    // The larger ratio makes the picture cover both sides: a 200 by 100 picture in a 100 by 100
    // target scales by 1, is drawn 200 wide at x -50, and is clipped.
    const qreal scale = qMax(target.width() / source.width(), target.height() / source.height());
    const QSizeF drawn = source * scale;
    const QRectF placed(target.left() + (target.width() - drawn.width()) / 2, target.top(), drawn.width(),
                        drawn.height());
    // The source rect is the whole pixmap in device pixels.
    p.drawPixmap(placed, m_picture, QRectF(QPointF(0, 0), QSizeF(m_picture.size())));
}

}  // namespace ui
