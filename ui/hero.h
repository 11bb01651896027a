#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

// Shared elements ("heroes") between two pages: when a page is pushed that
// shows the element of a tag which the page beneath shows too, a picture of
// the element beneath flies from there into its place in the new page while
// the new page comes in, and back when that page is popped.
//
//   poster->setProperty(ui::kHeroTagProperty, "top10_215_3");  // this widget is the element
//   new ui::HeroSource(view->viewport(), [view](const QString& tag) -> std::optional<ui::HeroSpot> {
//       ... the rectangle of the item of `tag` in the viewport, if it has one ...
//   });                                                          // an area holding many (an item view)
//
// Only shown elements whose rectangle is at least partly inside their page
// take part: one that is gone, hidden or scrolled out of view has no flight.
namespace ui {

inline constexpr char kHeroTagProperty[] = "heroTag";
// The corner radius a tagged widget is drawn with (0 when not set).
inline constexpr char kHeroRadiusProperty[] = "heroRadius";

// Where an element stands in its host widget: its rectangle and the corner
// radius it is drawn with.
struct HeroSpot {
    QRect rect;
    qreal radius = 0;
};

// An area that shows the elements of many tags (the cells of an item view).
// It lives as long as its host.
class HeroSource : public QObject {
    Q_OBJECT
public:
    using Locate = std::function<std::optional<HeroSpot>(const QString& tag)>;
    HeroSource(QWidget* host, Locate locate);
    QWidget* host() const { return m_host; }
    std::optional<HeroSpot> locate(const QString& tag) const { return m_locate ? m_locate(tag) : std::nullopt; }

private:
    QWidget* m_host;
    Locate m_locate;
};

// An element found on screen: the widget it lies in, its spot there.
struct HeroPlace {
    QPointer<QWidget> widget;
    HeroSpot spot;
    bool wholeWidget = false;  // a tagged widget (not an area's cell)
};

// The tagged widgets of `page` that are shown (and, with `onScreenOnly`, at
// least partly inside it), by tag (the first of each tag). A page being
// pushed is not laid out yet: its elements count while merely shown.
QHash<QString, HeroPlace> heroWidgetsIn(QWidget* page, bool onScreenOnly);
// Where the element of `tag` stands in `page`, shown and on screen: a tagged
// widget, or a cell of one of its HeroSources.
std::optional<HeroPlace> findHero(QWidget* page, const QString& tag);
// Whether `rect` of `widget` is shown and at least partly inside `page`.
bool isOnScreen(const QWidget* widget, const QRect& rect, const QWidget* page);

// The flying picture: above the pages of its navigator, it shows `picture`
// cut to cover its rectangle (kept at the top, centred across), with
// rounded corners, moving from `from` to wherever `to` stands at each step.
class HeroFlight : public QWidget {
    Q_OBJECT
public:
    HeroFlight(QWidget* navigator, QString tag, QPixmap picture, QRectF from, qreal fromRadius,
               std::function<std::optional<QRectF>()> to, qreal toRadius);

    QString tag() const { return m_tag; }
    QRectF startRect() const { return m_from; }
    // Where it is headed, as last read.
    QRectF endRect() const { return m_to; }
    QRectF currentRect() const { return m_current; }
    qreal progress() const { return m_progress; }
    const QPixmap& picture() const { return m_picture; }
    // 0: at the start, 1: at the end (geometry and corners follow).
    void setProgress(qreal t);

signals:
    // It has taken a step (progress, current and end rectangles are new).
    void moved();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_tag;
    QPixmap m_picture;
    QRectF m_from;
    qreal m_fromRadius;
    std::function<std::optional<QRectF>()> m_locateTo;
    qreal m_toRadius;
    QRectF m_to;
    QRectF m_current;
    qreal m_progress = -1;
};

// A picture of what `place` shows (a tagged widget without the widgets
// over it), its rounded corners cut off.
QPixmap heroPicture(const HeroPlace& place);
// Hides a widget while it keeps painting (so an image it shows still loads),
// unless it has a graphics effect of its own; false then. unveil() ends it.
bool veil(QWidget* widget);
void unveil(QWidget* widget);

}  // namespace ui
