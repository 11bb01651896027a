/*
 * Shows an image fetched through an ImageLoader at the widget's device-pixel size, with a loading
 * view until it arrives and an error view when it fails. Painting drives loading: paintEvent
 * starts a request when the state is Idle, or when a loaded image was asked for at another device
 * size, and the loader's callback stores the image and sets Loaded or Failed. A generation
 * counter, bumped by setUrl and by every request, lets only the newest answer land. The loaded
 * image is cut and clipped once into m_composed, which appearance setters and resizes clear so the
 * next paint rebuilds it.
 */
#include "ui/network_image.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include "ui/fonts.h"
#include "ui/shimmer.h"

namespace ui {

NetworkImage::NetworkImage(QWidget* parent) : QWidget(parent) {
    // Clipped corners and circles leave transparent pixels, so Qt must draw the parent behind this
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

NetworkImage::~NetworkImage() {
    // Mirrors updateClock's bookkeeping, so a clock subscription never outlives the widget.
    if (m_subscribed) FrameClock::instance().unsubscribe(this);
}

// Falls back to the shared loader when none was set or the set one has been destroyed (the
// QPointer is then null).
ImageLoader* NetworkImage::loader() const { return m_loader ? m_loader.data() : ImageLoader::shared(); }

void NetworkImage::setLoader(ImageLoader* loader) { m_loader = loader; }

void NetworkImage::setUrl(const QString& url) {
    // Setting the same address again keeps a load in flight, a loaded image or a failure;
    // otherwise everything resets to Idle and the next paint starts a fresh load.
    if (url == m_url && m_state != State::Idle) return;
    m_url = url;
    // Any answer still in flight for the old address now carries a stale generation and is dropped
    // by the callback in startLoad.
    ++m_generation;
    m_image = QImage();
    m_composed = QPixmap();
    m_requested = QSize();
    setState(State::Idle);
    update();
}

void NetworkImage::setFit(ImageFit fit) {
    if (m_fit == fit) return;
    m_fit = fit;
    // The loader decodes for a fit, so clearing the requested size makes paintEvent's size check
    // fail and reload with the new fit.
    m_requested = QSize();
    m_composed = QPixmap();
    update();
}

void NetworkImage::setAlignment(Qt::Alignment alignment) {
    // Alignment only moves the image inside compose(), so the pixmap is rebuilt but nothing is
    // reloaded.
    m_alignment = alignment;
    m_composed = QPixmap();
    update();
}

void NetworkImage::setRadii(qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft) {
    m_radii[0] = topLeft;
    m_radii[1] = topRight;
    m_radii[2] = bottomRight;
    m_radii[3] = bottomLeft;
    m_composed = QPixmap();
    update();
}

void NetworkImage::setCircle(bool circle) {
    m_circle = circle;
    m_composed = QPixmap();
    update();
}

void NetworkImage::setLoadingView(LoadingView view, const QColor& color, const QColor& spinnerColor) {
    m_loadingView = view;
    m_loadingColor = color;
    m_spinnerColor = spinnerColor;
    // Switching between a moving view (Shimmer, Spinner) and a still one changes whether frame
    // ticks are needed.
    updateClock();
    update();
}

void NetworkImage::setErrorView(ErrorView view, const QString& iconName, const QColor& iconColor,
                                const QColor& background) {
    m_errorView = view;
    m_errorIcon = iconName;
    m_errorIconColor = iconColor;
    m_errorBackground = background;
    update();
}

QSize NetworkImage::deviceSize() const {
    const qreal dpr = devicePixelRatioF();
    // Rounds up and never goes below 1x1: 110x180 at a ratio of 1.5 gives 165x270.
    return QSize(qMax(1, int(std::ceil(width() * dpr))), qMax(1, int(std::ceil(height() * dpr))));
}

void NetworkImage::setState(State state) {
    m_state = state;
    updateClock();
}

void NetworkImage::updateClock() {
    // Frame ticks are wanted only while loading, visible and with a moving view; a Grey or Color
    // view never subscribes.
    const bool moving = m_state == State::Loading && isVisible() &&
                        (m_loadingView == LoadingView::Shimmer || m_loadingView == LoadingView::Spinner);
    if (moving && !m_subscribed) FrameClock::instance().subscribe(this);
    if (!moving && m_subscribed) FrameClock::instance().unsubscribe(this);
    // Recorded so subscribe and unsubscribe each run once per change of state.
    m_subscribed = moving;
}

void NetworkImage::startLoad() {
    // A zero-sized widget sends no request and keeps its state, so a later paint at a real size
    // tries again.
    if (width() <= 0 || height() <= 0) return;
    const QSize size = deviceSize();
    m_requested = size;
    const quint64 generation = ++m_generation;
    const ImageLoader::Source source = ImageLoader::classify(m_url);
    // Only paintEvent calls startLoad and it paints the new state right after, so no update() is
    // needed on this path.
    if (m_url.isEmpty() || source == ImageLoader::Source::Refused) {
        m_image = QImage();
        m_composed = QPixmap();
        setState(State::Failed);
        emit failed();
        return;
    }
    // Keep showing an image already there while a new size loads.
    if (m_state != State::Loaded) setState(State::Loading);
    loader()->load(m_url, size, m_fit, this, [this, generation](const QImage& image) {
        // Answers from a request overtaken by a later setUrl or startLoad are ignored.
        if (generation != m_generation) return;
        // A null image is how the loader reports a failed load.
        if (image.isNull()) {
            m_image = QImage();
            m_composed = QPixmap();
            setState(State::Failed);
            update();
            emit failed();
            return;
        }
        m_image = image;
        m_composed = QPixmap();
        setState(State::Loaded);
        update();
        emit loaded();
    });
}

QPainterPath NetworkImage::clipPath() const {
    QPainterPath path;
    const QRectF r = rect();
    if (m_circle) {
        // The circle uses the shorter side, centred: 110x180 gives a 110-wide circle around (55,
        // 90).
        const qreal side = qMin(r.width(), r.height());
        path.addEllipse(QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side));
        return path;
    }
    const qreal tl = m_radii[0], tr = m_radii[1], br = m_radii[2], bl = m_radii[3];
    if (tl <= 0 && tr <= 0 && br <= 0 && bl <= 0) {
        path.addRect(r);
        return path;
    }
    // Traces the outline clockwise from the end of the top-left corner; each corner arc sits in a
    // square twice its radius, and a radius of 0 or less leaves that corner sharp.
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0) path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void NetworkImage::compose() {
    // Cutting and clipping happen once per image and size; painting then only
    // copies the result.
    const qreal dpr = devicePixelRatioF();
    const QSize dev = deviceSize();
    QPixmap out(dev);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipPath(clipPath());
    // The pixmap carries the device pixel ratio, so the painter works in logical pixels and the
    // box is the widget's logical size.
    const QSizeF box = size();
    // Cover fills the box and lets the clip cut the overflow; any other fit keeps the whole image
    // inside. A 400x600 image in 110x180 under Cover scales by 0.3 to 120x180, centred at x = -5.
    QSizeF drawn = QSizeF(m_image.size()).scaled(
        box, m_fit == ImageFit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    qreal x = (box.width() - drawn.width()) / 2, y = (box.height() - drawn.height()) / 2;
    // Alignment flags override centring per axis; AlignRight with that 120-wide image gives x =
    // -10, showing its right edge.
    if (m_alignment & Qt::AlignLeft) x = 0;
    if (m_alignment & Qt::AlignRight) x = box.width() - drawn.width();
    if (m_alignment & Qt::AlignTop) y = 0;
    if (m_alignment & Qt::AlignBottom) y = box.height() - drawn.height();
    p.drawImage(QRectF(QPointF(x, y), drawn), m_image);
    p.end();
    m_composed = out;
}

void NetworkImage::paintEvent(QPaintEvent*) {
    // Idle starts the first load; Loaded at another device size (a resize, another screen ratio,
    // or a new fit) reloads while the old image stays on screen, since startLoad keeps the Loaded
    // state.
    if (m_state == State::Idle || (m_state == State::Loaded && m_requested != deviceSize())) startLoad();

    QPainter p(this);
    switch (m_state) {
    case State::Loaded:
        // The pixmap is rebuilt only when missing or made for another size; otherwise painting is
        // one copy.
        if (m_composed.isNull() || m_composed.size() != deviceSize()) compose();
        p.drawPixmap(0, 0, m_composed);
        return;
    case State::Idle:
    case State::Loading: {
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(clipPath());
        switch (m_loadingView) {
        case LoadingView::Shimmer: paintShimmer(p, rect(), 0, shimmerPhase()); break;
        case LoadingView::Grey:
        case LoadingView::Color: p.fillRect(rect(), m_loadingColor); break;
        case LoadingView::Spinner: {
            p.fillRect(rect(), m_loadingColor);
            // The spinner is at most 36 pixels, else half the shorter side: 40x40 gives 20 with a
            // stroke of max(2, 20/9) ≈ 2.2.
            const qreal side = qMin<qreal>(36.0, qMin(width(), height()) * 0.5);
            const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
            paintSpinner(p, box, m_spinnerColor, qMax<qreal>(2.0, side / 9.0),
                         FrameClock::instance().elapsedMs());
            break;
        }
        }
        return;
    }
    case State::Failed: {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(clipPath(), m_errorBackground);
        if (m_errorView == ErrorView::GreyWithIcon) {
            // The icon takes 30% of the shorter side, held between 12 and 48: 110x180 gives 33.
            const qreal px = qBound<qreal>(12.0, qMin(width(), height()) * 0.3, 48.0);
            paintIcon(p, rect(), m_errorIcon, px, m_errorIconColor);
        }
        return;
    }
    }
}

void NetworkImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the pixmap is dropped here; whether to reload is decided by paintEvent comparing device
    // sizes.
    m_composed = QPixmap();
}

void NetworkImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // updateClock depends on isVisible, so showing or hiding can start or stop the frame ticks.
    updateClock();
}

void NetworkImage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateClock();
}

}  // namespace ui
