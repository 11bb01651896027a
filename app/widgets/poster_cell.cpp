/*
 * Provides the poster pieces of title lists: painting helpers in namespace poster, a widget cell
 * for one title, a list model, an item delegate and a wrapping grid view.
 * TitleListModel::setTitles() turns a new list into removals, a reorder, insertions and
 * dataChanged runs, framed by titlesAboutToChange and titlesChanged, which keepPlace() uses to
 * save and restore the current row and scroll position. PosterDelegate paints from a cache of
 * composed pixmaps, then the image loader, then placeholders, and each finished load emits
 * imageChanged, which followImages() turns into viewport repaints. PosterGridView sizes cells from
 * its width and columns and repaints the current cell, scaled, on top.
 */
#include "app/widgets/poster_cell.h"

#include <QCache>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "app/utils/catalogue_rules.h"
#include "app/utils/image_utils.h"
#include "app/utils/title_key.h"
#include "app/widgets/tv_focusable.h"
#include "ui/item_accessibility.h"
#include "ui/keys.h"
#include "ui/fonts.h"
#include "ui/hero.h"
#include "ui/label.h"
#include "ui/palette.h"
#include "ui/shimmer.h"
#include "ui/timing.h"

namespace poster {
namespace {

constexpr qreal kYearSize = 12;

// The line height is the pixel size times 1.35, rounded up: 14 gives 19 and 12 gives 17.
int lineHeight(qreal pixelSize) { return int(std::ceil(pixelSize * 1.35)); }

QFont titleFont(const PosterStyle& style) { return ui::textFont(style.titleSize, style.titleWeight); }

// A zero or negative radius gives a plain rectangle.
QPainterPath rounded(const QRectF& rect, qreal radius) {
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(rect, radius, radius);
    else
        path.addRect(rect);
    return path;
}

void paintCornerBadge(QPainter& p, const QRectF& poster, const QString& text, QRgb accent) {
    QFont font = ui::textFont(8, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QFontMetricsF fm(font);
    constexpr qreal padX = 6, padY = 3, dot = 5, dotGap = 4;
    // The width is the padding, the dot, the gap and the text, then the padding again. The box
    // sits 6 px in from the poster's top-left corner.
    const qreal w = padX + dot + dotGap + fm.horizontalAdvance(text) + padX;
    const qreal h = qMax(dot, fm.height()) + 2 * padY;
    const QRectF box(poster.left() + 6, poster.top() + 6, w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::palette::withOpacity(accent, 0.5), 1.0));
    p.setBrush(ui::palette::black(0xBF));
    // The box is inset by half a pixel so the 1 px outline falls on whole pixels inside it.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::palette::color(accent));
    p.drawEllipse(QRectF(box.left() + padX, box.center().y() - dot / 2, dot, dot));
    p.setPen(ui::palette::color(accent));
    p.setFont(font);
    p.drawText(QRectF(box.left() + padX + dot + dotGap, box.top(), w, h), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

void paintViewsBadge(QPainter& p, const QRectF& poster, qint64 views, const PosterStyle& style) {
    const QString count = QString::number(views);
    const QFont font = ui::textFont(9, QFont::Bold);
    const QFontMetricsF fm(font);
    const qreal padX = style.viewsPaddingX;
    constexpr qreal padY = 2, icon = 10, iconGap = 3;
    const qreal w = padX + icon + iconGap + fm.horizontalAdvance(count) + padX;
    const qreal h = qMax(icon, fm.height()) + 2 * padY;
    // The box is anchored 4 px in from the poster's bottom-right corner.
    const QRectF box(poster.right() - 4 - w, poster.bottom() - 4 - h, w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::palette::black(0x99));
    p.drawRoundedRect(box, 4, 4);
    ui::paintIcon(p, QRectF(box.left() + padX, box.top(), icon, h), style.viewsIcon, icon, style.viewsIconColor);
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(QRectF(box.left() + padX + icon + iconGap, box.top(), w, h), Qt::AlignLeft | Qt::AlignVCenter, count);
    p.restore();
}

}  // namespace

QString imageAddress(const Movie& movie, const PosterStyle& style) {
    // A title without an image address gives an empty address, which paintCell() paints as an
    // error.
    const QString address = movie.imagenUrl().value_or(QString());
    return style.address == PosterStyle::Address::HighRes ? ImageUtils::getHighResImage(address, style.highResWidth)
                                                          : address;
}

QString titleText(const Movie& movie, const PosterStyle& style) {
    return movie.titulo().value_or(style.missingTitle);
}

int textHeight(const PosterStyle& style) {
    // For example, with a gap of 8 and a title size of 14 with years shown, the height is 8 + 19 +
    // 17 = 44.
    return style.gap + lineHeight(style.titleSize) + (style.showYear ? lineHeight(kYearSize) : 0);
}

QString cornerBadge(const Movie& movie, const PosterStyle& style) {
    switch (style.badges) {
    case PosterStyle::Badges::None: return {};
    // An airing title gets "AL AIRE"; any other title falls through to the new-release test.
    case PosterStyle::Badges::AiringOrNewRelease:
        if (catalogue::isAiring(movie)) return QStringLiteral("AL AIRE");
        [[fallthrough]];
    case PosterStyle::Badges::NewRelease:
        return catalogue::isNewRelease(movie, style.now()) ? QStringLiteral("ESTRENO") : QString();
    }
    return {};
}

void paintBadges(QPainter& painter, const QRectF& posterRect, const Movie& movie, const PosterStyle& style) {
    const QString corner = cornerBadge(movie, style);
    if (!corner.isEmpty())
        paintCornerBadge(painter, posterRect, corner,
                         corner == QLatin1String("AL AIRE") ? ui::palette::kGreenAccent : ui::palette::kRedAccent);
    if (style.viewsBadge && movie.vistas() > 0) paintViewsBadge(painter, posterRect, movie.vistas(), style);
    // A title without an id never gets the top-10 badge.
    if (!style.top10Ids.isEmpty() && movie.id() && style.top10Ids.contains(*movie.id()))
        paintTop10Badge(painter, posterRect.topLeft(), 6, 9);
}

void paintTop10Badge(QPainter& p, const QPointF& topLeft, qreal topSize, qreal tenSize) {
    const QFont top = ui::textFont(topSize, QFont::Bold);
    const QFont ten = ui::textFont(tenSize, QFont::Black);
    const QFontMetricsF fmTop(top), fmTen(ten);
    // The badge is as wide as the wider word plus 8 and as high as both sizes plus 4, so 6 and 9
    // give a height of 19.
    const qreal w = std::max(fmTop.horizontalAdvance(QStringLiteral("TOP")), fmTen.horizontalAdvance(QStringLiteral("10"))) + 8;
    const qreal h = topSize + tenSize + 4;
    const QRectF r(topLeft, QSizeF(w, h));
    QPainterPath path;
    // Only the bottom-right corner is rounded, by a 4 px curve; the other three corners stay
    // square.
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - 4);
    path.quadTo(r.bottomRight(), QPointF(r.right() - 4, r.bottom()));
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, ui::palette::color(ui::palette::kRed));
    p.setPen(Qt::white);
    // Two lines of line height 1.0: each as high as its font's size.
    ui::drawSpacedText(p, QRectF(r.left(), r.top() + 2, w, topSize), QStringLiteral("TOP"), top, 1.0,
                       Qt::AlignHCenter | Qt::AlignTop);
    ui::drawSpacedText(p, QRectF(r.left(), r.top() + 2 + topSize, w, tenSize), QStringLiteral("10"), ten, 1.0,
                       Qt::AlignHCenter | Qt::AlignTop);
    p.restore();
}

void paintLoading(QPainter& painter, const QRectF& rect, const PosterStyle& style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Every look is clipped to the poster's rounded corners.
    painter.setClipPath(rounded(rect, style.radius));
    switch (style.loading) {
    case ui::LoadingView::Shimmer: ui::paintShimmer(painter, rect, 0, ui::shimmerPhase()); break;
    case ui::LoadingView::Spinner: {
        painter.fillRect(rect, ui::palette::grey900());
        // The spinner is at most 36 px and at most half the shorter side: 100x150 gives 36 and
        // 40x60 gives 20. Its stroke is a ninth of that, but at least 2.
        const qreal side = qMin<qreal>(36.0, qMin(rect.width(), rect.height()) * 0.5);
        ui::paintSpinner(painter, QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                         ui::palette::primary(), qMax<qreal>(2.0, side / 9.0), ui::FrameClock::instance().elapsedMs());
        break;
    }
    // Grey and Color paint the same flat fill here.
    case ui::LoadingView::Grey:
    case ui::LoadingView::Color: painter.fillRect(rect, ui::palette::grey900()); break;
    }
    painter.restore();
}

void paintError(QPainter& painter, const QRectF& rect, const PosterStyle& style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(rect, style.radius), ui::palette::grey900());
    if (style.errorIcon) {
        // The icon is 0.3 of the shorter side, kept within 12..48, so 100x150 gives 30.
        const qreal px = qBound<qreal>(12.0, qMin(rect.width(), rect.height()) * 0.3, 48.0);
        ui::paintIcon(painter, rect, style.errorIconName, px, style.errorIconColor);
    }
    painter.restore();
}

namespace {

// Keeps a view's viewport on the frame clock while one of the cells it
// painted shows a moving placeholder. A cell painted waiting subscribes it;
// a whole repaint that finds none waiting any more (the clock's next frame
// after the last poster came) lets go; so does hiding the view.
class ImageFollower : public QObject {
public:
    // Parented to the viewport, the follower dies with it, and its destructor then unsubscribes.
    ImageFollower(QWidget* viewport, PosterDelegate* delegate) : QObject(viewport), _viewport(viewport) {
        viewport->installEventFilter(this);
        // Every finished load repaints the whole viewport.
        connect(delegate, &PosterDelegate::imageChanged, viewport, qOverload<>(&QWidget::update));
        connect(delegate, &PosterDelegate::movingPlaceholderPainted, this, [this] {
            _movingSinceLastFrame = true;
            // A hidden viewport is not subscribed even while it paints placeholders.
            setSubscribed(_viewport->isVisible());
        });
    }
    ~ImageFollower() override { setSubscribed(false); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Paint:
            // Only a repaint of the whole view tells that nothing waits.
            if (static_cast<QPaintEvent*>(event)->region().contains(_viewport->rect())) {
                // A full repaint that met no moving placeholder since the previous full repaint
                // unsubscribes. Each full repaint resets the flag for the next one.
                if (!_movingSinceLastFrame) setSubscribed(false);
                _movingSinceLastFrame = false;
            }
            break;
        case QEvent::Hide: setSubscribed(false); break;
        default: break;
        }
        return false;
    }

private:
    void setSubscribed(bool on) {
        // Only state changes reach the frame clock, so subscribe and unsubscribe calls always
        // alternate.
        if (on == _subscribed) return;
        _subscribed = on;
        if (on)
            ui::FrameClock::instance().subscribe(_viewport);
        else
            ui::FrameClock::instance().unsubscribe(_viewport);
    }

    QWidget* _viewport;
    bool _subscribed = false;
    bool _movingSinceLastFrame = false;
};

bool moves(ui::LoadingView look) { return look == ui::LoadingView::Shimmer || look == ui::LoadingView::Spinner; }

}  // namespace

void followImages(QAbstractItemView* view, PosterDelegate* delegate) {
    new ImageFollower(view->viewport(), delegate);
}

// Answers hero lookups for tags made of the prefix and a title id with the poster rectangle of
// that title's cell, or with nothing.
void sharePosters(QAbstractItemView* view, const PosterDelegate* delegate, QString prefix, QPoint cellOffset) {
    QPointer<QAbstractItemView> guard(view);
    new ui::HeroSource(view->viewport(), [guard, delegate, prefix, cellOffset](const QString& tag)
                                             -> std::optional<ui::HeroSpot> {
        // A destroyed view, a view without a model and foreign tags all give nothing.
        if (!guard || !guard->model() || !tag.startsWith(prefix)) return std::nullopt;
        const QStringView id = QStringView(tag).mid(prefix.size());
        QAbstractItemModel* model = guard->model();
        // The search is linear over the rows, and the first row whose movie id matches wins.
        for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
            const QModelIndex index = model->index(row, 0);
            const MoviePtr movie = index.data(TitleListModel::MovieRole).value<MoviePtr>();
            if (!movie || movie->id().value_or(QString()) != id) continue;
            const QSize cell = delegate->cellSize();
            // The spot takes the cell's top-left in view coordinates plus cellOffset, the cell
            // width, and the cell height less the text lines (at least 1).
            const QRect poster(guard->visualRect(index).topLeft() + cellOffset,
                               QSize(cell.width(), qMax(1, cell.height() - textHeight(delegate->style()))));
            return ui::HeroSpot{poster, delegate->style().radius};
        }
        return std::nullopt;
    });
}

}  // namespace poster

// ---------------------------------------------------------------- PosterCell

namespace {

// Paints the badges over the poster image it covers.
class BadgeLayer : public QWidget {
public:
    BadgeLayer(QWidget* image, MoviePtr movie, const PosterStyle& style)
        : QWidget(image), _movie(std::move(movie)), _style(style) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The layer has no size of its own; it takes the image's whole rect on each of the image's
        // resize events.
        image->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        poster::paintBadges(p, rect(), *_movie, _style);
    }

public:
    void setMovie(MoviePtr movie) { _movie = std::move(movie); }

private:
    MoviePtr _movie;
    PosterStyle _style;
};

// One line of plain text cut with an ellipsis at the width it gets.
class ElidedLine : public QWidget {
public:
    ElidedLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
        : QWidget(parent), _text(text), _color(color) {
        setFont(font);
        setAccessibleName(text);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The horizontal policy ignores the size hint, so a long title never widens the cell and
        // is elided instead.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(_color);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(_text, Qt::ElideRight, width()));
    }

private:
    QString _text;
    QColor _color;
};

void applyLooks(ui::NetworkImage* image, const PosterStyle& style) {
    image->setRadius(style.radius);
    image->setFit(ui::ImageFit::Cover);
    image->setLoadingView(style.loading, ui::palette::grey900(), ui::palette::primary());
    image->setErrorView(style.errorIcon ? ui::ErrorView::GreyWithIcon : ui::ErrorView::Grey, style.errorIconName,
                        style.errorIconColor, ui::palette::grey900());
}

}  // namespace

PosterCell::PosterCell(MoviePtr movie, PosterStyle style, QWidget* parent)
    : QWidget(parent), _movie(std::move(movie)), _style(std::move(style)) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    const QString title = poster::titleText(*_movie, _style);
    setAccessibleName(title);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _image = new ui::NetworkImage(this);
    applyLooks(_image, _style);
    _image->setUrl(poster::imageAddress(*_movie, _style));
    _image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A layer exists only for corner or views badges; a cell with neither has no BadgeLayer, so no
    // top-10 badge either.
    if (_style.badges != PosterStyle::Badges::None || _style.viewsBadge) _badges = new BadgeLayer(_image, _movie, _style);
    column->addWidget(_image, 1);
    column->addSpacing(_style.gap);

    auto* titleLine = new ElidedLine(title, poster::titleFont(_style), _style.titleColor, this);
    titleLine->setObjectName(QStringLiteral("title"));
    // This matches lineHeight() of the title size, so the cell's text area agrees with
    // textHeight().
    titleLine->setFixedHeight(int(std::ceil(_style.titleSize * 1.35)));
    column->addWidget(titleLine);
    // The year line appears only when the style asks for it and the title has a year.
    if (_style.showYear && _movie->anio()) {
        auto* year = ui::label(QString::number(*_movie->anio()), this, 12, QFont::Normal,
                               ui::palette::white(ui::palette::kWhite54));
        year->setObjectName(QStringLiteral("year"));
        column->addWidget(year);
    }
}

void PosterCell::setMovie(MoviePtr movie) {
    // A null movie is ignored, and the old one is kept.
    if (!movie) return;
    _movie = movie;
    if (_badges) static_cast<BadgeLayer*>(_badges)->setMovie(std::move(movie));
}

void PosterCell::mousePressEvent(QMouseEvent* event) {
    // Accepting the left press makes this cell receive the release.
    if (event->button() == Qt::LeftButton) event->accept();
}

void PosterCell::mouseReleaseEvent(QMouseEvent* event) {
    // The cell is tapped only when the release is still inside it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

// ------------------------------------------------------------ TitleListModel

namespace {

bool sameRow(const MoviePtr& a, const MoviePtr& b) {
    // Two null pointers count as the same row, but a null and a title do not.
    if (a == b) return true;
    return a && b && sameListTitle(*a, *b);
}

// One key per entry: the title's key, with the occurrence for a title the
// list holds more than once.
QStringList entryKeys(const QList<MoviePtr>& titles) {
    // For the titles A, B, A, null, null the keys are key(A), key(B), key(A)#1, <null>, <null>#1.
    // This keeps duplicate keys apart for the row map in applyStructure().
    QStringList keys;
    keys.reserve(titles.size());
    QHash<QString, int> seen;
    seen.reserve(titles.size());
    for (const MoviePtr& m : titles) {
        QString key = m ? listTitleKey(*m) : QStringLiteral("<null>");
        int& count = seen[key];
        if (count > 0) key += QLatin1Char('#') + QString::number(count);
        ++count;
        keys << key;
    }
    return keys;
}

}  // namespace

void TitleListModel::setTitles(QList<MoviePtr> titles) {
    // A list that shares its data with the current one cannot differ from it.
    if (titles.isSharedWith(_titles)) return;
    // From nothing, or to nothing: all rows come or go at once.
    if (_titles.isEmpty() || titles.isEmpty()) {
        // Empty to empty emits nothing at all.
        if (_titles.isEmpty() && titles.isEmpty()) return;
        emit titlesAboutToChange();
        if (_titles.isEmpty()) {
            beginInsertRows({}, 0, int(titles.size()) - 1);
            _titles = std::move(titles);
            endInsertRows();
        } else {
            beginRemoveRows({}, 0, int(_titles.size()) - 1);
            _titles.clear();
            endRemoveRows();
        }
        emit titlesChanged();
        return;
    }
    // (at(): the lists are shared with the store's; reading them must not copy them.)
    bool samePlaces = titles.size() == _titles.size();
    // Rows stay in place only when the sizes match and every position holds the same row.
    for (qsizetype i = 0; samePlaces && i < titles.size(); ++i) samePlaces = sameRow(titles.at(i), _titles.at(i));
    if (!samePlaces) {
        emit titlesAboutToChange();
        // After this, _titles has the same keys as titles, row for row, so the loop below compares
        // matching rows.
        applyStructure(titles);
    }
    // The rows now stand for the new titles one to one; those that show
    // something else are repainted.
    QList<int> changed;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const MoviePtr& was = _titles.at(i);
        const MoviePtr& now = titles.at(i);
        // A new object whose facts are the same as the old one's is stored but not repainted. Rows
        // with a new pointer and different facts are collected in ascending order.
        if (was != now && !(was && now && sameTitleFacts(*was, *now))) changed << int(i);
    }
    _titles = std::move(titles);
    emitChangedRuns(changed);
    // Views are told of pure content changes through dataChanged only; titlesChanged comes only
    // after a structural change.
    if (!samePlaces) emit titlesChanged();
}

void TitleListModel::applyStructure(const QList<MoviePtr>& titles) {
    // This works in three steps: remove runs of old keys missing from the new list, reorder the
    // rest, then insert runs of new keys. For example, old a,b,c,d and new d,a,e removes rows
    // 1..2, swaps to d,a, and inserts e at row 2.
    const QStringList newKeys = entryKeys(titles);
    QHash<QString, int> newRow;
    newRow.reserve(newKeys.size());
    for (int i = 0; i < newKeys.size(); ++i) newRow.insert(newKeys[i], i);
    QStringList keys = entryKeys(_titles);

    // The titles that left, last run first.
    for (int i = int(keys.size()) - 1; i >= 0;) {
        if (newRow.contains(keys[i])) {
            --i;
            continue;
        }
        // Each removal takes one contiguous run. Going from the end keeps the row numbers of the
        // runs still to come valid.
        const int last = i;
        while (i >= 0 && !newRow.contains(keys[i])) --i;
        const int first = i + 1;
        beginRemoveRows({}, first, last);
        _titles.remove(first, last - first + 1);
        keys.remove(first, last - first + 1);
        endRemoveRows();
    }

    // The titles that stay, put in the new order.
    bool ordered = true;
    // Rows already in rising new-row order need no layout change.
    for (int i = 1; ordered && i < keys.size(); ++i) ordered = newRow.value(keys[i - 1]) < newRow.value(keys[i]);
    if (!ordered) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> order(size_t(keys.size()));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return newRow.value(keys[a]) < newRow.value(keys[b]); });
        std::vector<int> movedTo(order.size());
        QList<MoviePtr> sortedTitles;
        QStringList sortedKeys;
        sortedTitles.reserve(keys.size());
        sortedKeys.reserve(keys.size());
        for (size_t j = 0; j < order.size(); ++j) {
            // movedTo maps an old row to its sorted row; after sorting d,a from a,d, row 0 goes to
            // 1 and row 1 goes to 0.
            movedTo[size_t(order[j])] = int(j);
            sortedTitles << _titles[order[j]];
            sortedKeys << keys[order[j]];
        }
        // Persistent indexes, such as a view's current index, are moved with their rows.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& index : from) to << this->index(movedTo[size_t(index.row())], index.column());
        _titles = std::move(sortedTitles);
        keys = std::move(sortedKeys);
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // The new titles, run by run, where the new list has them.
    for (int i = 0; i < newKeys.size();) {
        if (i < keys.size() && keys[i] == newKeys[i]) {
            ++i;
            continue;
        }
        int end = i;
        while (end < newKeys.size() && (i >= keys.size() || keys[i] != newKeys[end])) ++end;
        beginInsertRows({}, i, end - 1);
        for (int k = i; k < end; ++k) {
            _titles.insert(k, titles[k]);
            keys.insert(k, newKeys[k]);
        }
        endInsertRows();
        i = end;
    }
}

void TitleListModel::emitChangedRuns(const QList<int>& rows) {
    // Consecutive rows go out as one signal: rows 2, 3, 4, 7 give dataChanged for 2..4 and for
    // 7..7.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        emit dataChanged(index(rows[i]), index(rows[j]));
        i = j + 1;
    }
}

MoviePtr TitleListModel::titleAt(int row) const {
    // An out-of-range row gives a null pointer, so data() answers an empty QVariant.
    return row >= 0 && row < _titles.size() ? _titles[row] : MoviePtr();
}

int TitleListModel::rowOf(const Movie& movie) const {
    for (qsizetype i = 0; i < _titles.size(); ++i)
        if (_titles[i] && sameListTitle(*_titles[i], movie)) return int(i);
    return -1;
}

// The model is a flat list, so valid parents have no children.
int TitleListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_titles.size()); }

QVariant TitleListModel::data(const QModelIndex& index, int role) const {
    const MoviePtr m = titleAt(index.row());
    if (!m) return {};
    switch (role) {
    case Qt::DisplayRole:
    // A title without a name shows the model's missing-title text.
    case Qt::AccessibleTextRole: return m->titulo().value_or(_missingTitle);
    case MovieRole: return QVariant::fromValue(m);
    default: return {};
    }
}

namespace poster {

namespace {

// The first cell the view shows (at its top-left corner), if any.
QModelIndex firstShown(QAbstractItemView* view) {
    // Points along the diagonal are probed in turn, so a cell is found past the padding and the
    // spacing gaps.
    for (int at : {1, 8, 16, 32, 64}) {
        const QModelIndex index = view->indexAt(QPoint(at, at));
        if (index.isValid()) return index;
    }
    return {};
}

}  // namespace

void keepPlace(QAbstractItemView* view, TitleListModel* model, std::function<void()> layoutNow, Anchor anchor,
               bool* keeping) {
    struct Place {
        MoviePtr current;
        int row = -1;
        MoviePtr first;      // the first title shown
        QPoint firstAt;      // where its cell stood
        int horizontal = 0;
        int vertical = 0;
        bool autoScroll = true;
    };
    // The place is shared by both handlers, from the save before the change to the restore after
    // it.
    auto place = std::make_shared<Place>();
    QObject::connect(model, &TitleListModel::titlesAboutToChange, view, [view, model, place, keeping] {
        const QModelIndex current = view->currentIndex();
        // The current title is kept by pointer, so it can be found again wherever the new list
        // puts it.
        place->row = current.isValid() ? current.row() : -1;
        place->current = model->titleAt(place->row);
        const QModelIndex first = firstShown(view);
        place->first = first.isValid() ? model->titleAt(first.row()) : MoviePtr();
        place->firstAt = first.isValid() ? view->visualRect(first).topLeft() : QPoint();
        place->horizontal = view->horizontalScrollBar()->value();
        place->vertical = view->verticalScrollBar()->value();
        // A current index that moves must not scroll the view to it.
        place->autoScroll = view->hasAutoScroll();
        view->setAutoScroll(false);
        // Callers can read this flag to tell moves caused by the list change from the user's own.
        if (keeping) *keeping = true;
    });
    QObject::connect(model, &TitleListModel::titlesChanged, view, [view, model, place, layoutNow, anchor, keeping] {
        // The layout runs first so that rowOf() and visualRect() below see the new rows.
        if (layoutNow) layoutNow();
        if (place->row >= 0 && model->rowCount() > 0) {
            int row = place->current ? model->rowOf(*place->current) : -1;
            // When the current title is gone, the old row is kept and clamped: row 12 in a list
            // now of 5 rows becomes row 4.
            if (row < 0) row = qMin(place->row, model->rowCount() - 1);
            // NoUpdate moves the current index without touching the selection.
            if (view->currentIndex().row() != row)
                view->selectionModel()->setCurrentIndex(model->index(row, 0), QItemSelectionModel::NoUpdate);
        }
        // The same scroll position; in a single row, when titles came or went
        // before the first one shown, that title where it stood.
        view->horizontalScrollBar()->setValue(place->horizontal);
        view->verticalScrollBar()->setValue(place->vertical);
        const int firstRow = anchor == Anchor::FirstShown && place->first ? model->rowOf(*place->first) : -1;
        if (firstRow >= 0) {
            // For example, if the first shown title's cell moved from (0, 0) to (300, 0), the
            // horizontal bar advances by 300 to bring it back.
            const QPoint moved = view->visualRect(model->index(firstRow, 0)).topLeft() - place->firstAt;
            if (!moved.isNull()) {
                view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + moved.x());
                view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + moved.y());
            }
        }
        view->setAutoScroll(place->autoScroll);
        // The saved pointers are dropped so the place holds no titles between changes.
        place->current.reset();
        place->first.reset();
        if (keeping) *keeping = false;
    });
}

}  // namespace poster

// ------------------------------------------------------------ PosterDelegate

namespace {

// Posters cut to their cell and corners, by cache key and radius, so a
// scrolled grid only copies pixmaps.
QCache<QString, QPixmap>& composedPosters() {
    // Entries are inserted with the default cost of 1, so the cache holds up to 200 composed
    // pixmaps.
    static QCache<QString, QPixmap> cache(200);
    return cache;
}

QPixmap compose(const QImage& image, QSize deviceSize, qreal dpr, qreal radius) {
    // The pixmap has device size and ratio, so it is painted at its logical size without scaling.
    QPixmap out(deviceSize);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF box = QSizeF(deviceSize) / dpr;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), box), radius, radius);
    p.setClipPath(clip);
    // The image covers the box and is centred: 300x450 in 100x100 is drawn 100x150, 25 px above
    // and below the box.
    const QSizeF drawn = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn), image);
    return out;
}

}  // namespace

PosterDelegate::PosterDelegate(PosterStyle style, QObject* parent) : QStyledItemDelegate(parent), _style(std::move(style)) {}

// Without a loader of its own, the delegate uses the shared one.
ui::ImageLoader* PosterDelegate::loader() const { return _loader ? _loader.data() : ui::ImageLoader::shared(); }

// Every index gets the same size, the one relayout() sets.
QSize PosterDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return _cellSize; }

void PosterDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The lifted row is left out here; PosterGridView paints it afterwards, on top.
    if (index.row() == _liftedRow) return;
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    paintCell(painter, QRect(option.rect.topLeft(), _cellSize), index, dpr);
}

void PosterDelegate::request(const QString& address, QSize deviceSize) const {
    const QString key = ui::ImageLoader::cacheKey(address, deviceSize, ui::ImageFit::Cover);
    // Marking the key Loading keeps later paints from requesting the same image again.
    _states.insert(key, ImageState::Loading);
    ++_pending;
    auto* self = const_cast<PosterDelegate*>(this);
    // Once done, a failure is remembered as Failed. Success drops the state, so the next paint
    // looks the image up again through cached().
    loader()->load(address, deviceSize, ui::ImageFit::Cover, self, [self, key](const QImage& image) {
        --self->_pending;
        if (image.isNull())
            self->_states.insert(key, ImageState::Failed);
        else
            self->_states.remove(key);
        emit self->imageChanged();
    });
}

void PosterDelegate::paintWaiting(QPainter& painter, const QRectF& rect) const {
    poster::paintLoading(painter, rect, _style);
    // Only moving placeholders signal, and each such paint keeps ImageFollower subscribed for
    // another frame.
    if (poster::moves(_style.loading)) emit const_cast<PosterDelegate*>(this)->movingPlaceholderPainted();
}

void PosterDelegate::paintCell(QPainter* painter, const QRect& rect, const QModelIndex& index, qreal dpr,
                               qreal focusScale, qreal progress) const {
    const MoviePtr movie = index.data(TitleListModel::MovieRole).value<MoviePtr>();
    if (!movie) return;
    const QRectF cell(rect.topLeft(), QSizeF(_cellSize));
    const QRectF scaled = focuslook::scaledRect(cell, focusScale, progress);
    // The scale grows with the focus progress: focusScale 1.1 at progress 0.5 gives 1.05.
    const qreal s = 1.0 + (focusScale - 1.0) * progress;

    painter->save();
    // The glow is painted in view coordinates, before the cell's translation and scale.
    if (progress > 0) focuslook::paintGlow(*painter, scaled, TVFocusable::kDefaultRadius, progress);
    painter->translate(cell.topLeft());
    painter->scale(s, s);

    const QRectF posterRect(0, 0, cell.width(), qMax<qreal>(1, cell.height() - poster::textHeight(_style)));
    const QString address = poster::imageAddress(*movie, _style);
    // The device size is rounded up and at least 1 px: 120x180 at a ratio of 1.5 needs 180x270.
    const QSize deviceSize(qMax(1, int(std::ceil(posterRect.width() * dpr))),
                           qMax(1, int(std::ceil(posterRect.height() * dpr))));
    // The choice runs in order: placeholders only, an unusable address, a composed pixmap, a
    // loader image to compose, a known failure, and finally waiting while a load is requested.
    if (_placeholdersOnly) {
        paintWaiting(*painter, posterRect);
    } else if (address.isEmpty() || ui::ImageLoader::classify(address) == ui::ImageLoader::Source::Refused) {
        poster::paintError(*painter, posterRect, _style);
    } else {
        const QString key = ui::ImageLoader::cacheKey(address, deviceSize, ui::ImageFit::Cover);
        // The radius is part of the key because the same image composes differently with other
        // corners.
        const QString composedKey = key + QLatin1Char('#') + QString::number(_style.radius);
        if (QPixmap* ready = composedPosters().object(composedKey)) {
            painter->drawPixmap(posterRect.topLeft(), *ready);
        } else if (std::optional<QImage> image = loader()->cached(address, deviceSize, ui::ImageFit::Cover)) {
            auto* pixmap = new QPixmap(compose(*image, deviceSize, dpr, _style.radius));
            // The pixmap is drawn before insert(), since the cache owns it from then on and may
            // drop it.
            painter->drawPixmap(posterRect.topLeft(), *pixmap);
            composedPosters().insert(composedKey, pixmap);
        } else {
            const auto state = _states.constFind(key);
            if (state != _states.constEnd() && *state == ImageState::Failed) {
                poster::paintError(*painter, posterRect, _style);
            } else {
                // A key already Loading just shows the placeholder again.
                if (state == _states.constEnd()) request(address, deviceSize);
                paintWaiting(*painter, posterRect);
            }
        }
    }
    // Badges are painted over whatever the poster area shows, including the placeholders and the
    // error view.
    poster::paintBadges(*painter, posterRect, *movie, _style);

    const QFont font = poster::titleFont(_style);
    painter->setFont(font);
    painter->setPen(_style.titleColor);
    // This is the same height as lineHeight() of the title size, so the title line matches
    // textHeight().
    const int titleLine = int(std::ceil(_style.titleSize * 1.35));
    const QRectF titleRect(0, posterRect.bottom() + _style.gap, cell.width(), titleLine);
    const QString title = poster::titleText(*movie, _style);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(title, Qt::ElideRight, int(cell.width())));
    if (_style.showYear && movie->anio()) {
        painter->setFont(ui::textFont(12));
        painter->setPen(ui::palette::white(ui::palette::kWhite54));
        painter->drawText(QRectF(0, titleRect.bottom(), cell.width(), std::ceil(12 * 1.35)),
                          Qt::AlignLeft | Qt::AlignVCenter, QString::number(*movie->anio()));
    }
    painter->restore();
    // The border is drawn after restore(), around the scaled rectangle in view coordinates.
    if (progress > 0) focuslook::paintBorder(*painter, scaled, TVFocusable::kDefaultRadius, progress);
}

// ------------------------------------------------------------ PosterGridView

PosterGridView::PosterGridView(PosterDelegate* delegate, bool focusable, QWidget* parent)
    : QListView(parent), _delegate(delegate), _focusable(focusable) {
    // The view takes ownership of the delegate.
    _delegate->setParent(this);
    setItemDelegate(_delegate);
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Uniform sizes in a single pass lay the grid out from the one cell size alone.
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Both bars are hidden, yet scrolling still works through them by pixel, 40 px per step.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setFocusPolicy(_focusable ? Qt::StrongFocus : Qt::NoFocus);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);

    // Mouse clicks, reader presses and activation keys all end up as titleActivated.
    connect(this, &QListView::clicked, this, &PosterGridView::titleActivated);
    // A reader's press on a cell opens it as a tap does.
    ui::setItemActivation(this, [this](const QModelIndex& index) { emit titleActivated(index); });
    poster::followImages(this, _delegate);

    _focusAnimation = new QVariantAnimation(this);
    // The animation's value is the focus progress used by paintEvent() and paintCell().
    connect(_focusAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _focusProgress = v.toReal();
        viewport()->update();
    });
    // The constructor runs the layout once, so the delegate has a cell size before the first
    // paint.
    relayout();
}

void PosterGridView::setColumns(int columns) {
    // The comparison uses the raw value, and any value below 1 is stored as 1.
    if (columns == _columns) return;
    _columns = qMax(1, columns);
    relayout();
}

void PosterGridView::setSpacingAndPadding(int spacing, int padding) {
    _spacing = spacing;
    _padding = padding;
    relayout();
}

void PosterGridView::setCellRatio(qreal widthOverHeight) {
    _ratio = widthOverHeight;
    relayout();
}

void PosterGridView::relayout() {
    // A slot is a cell and the spacing at its right and below it, so the
    // margins at the right and at the bottom are short of the padding by it.
    const int trailing = qMax(0, _padding - _spacing);
    setViewportMargins(_padding, _padding, trailing, trailing);
    // For example, with a width of 1000, padding 16, spacing 8 and 5 columns: the trailing margin
    // is 8 and the available width 976. The cell is (975 / 5) - 8 = 187 wide, and at a ratio of
    // 2/3 it is round(280.5) = 281 high. Slots are 195x289, and five of them take 975 px.
    const int available = qMax(1, width() - _padding - trailing);
    // The list wraps a row whose slots fill the width exactly: leave one pixel.
    const int cellWidth = qMax(1, (available - 1) / _columns - _spacing);
    const int cellHeight = qMax(1, int(std::lround(cellWidth / _ratio)));
    const QSize cell(cellWidth, cellHeight);
    _delegate->setCellSize(cell);
    setGridSize(cell + QSize(_spacing, _spacing));
    doItemsLayout();
}

void PosterGridView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Every resize recomputes the cell size from the new width.
    relayout();
}

void PosterGridView::paintEvent(QPaintEvent* event) {
    const QModelIndex current = currentIndex();
    const bool lifted = _focusProgress > 0 && current.isValid();
    // The lifted row exists only while the look has progress and a current cell exists.
    _delegate->setLiftedRow(lifted ? current.row() : -1);
    QListView::paintEvent(event);
    if (!lifted) return;
    // The focused cell again, on top of its neighbours.
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRect slot = visualRect(current);
    // The second pass paints the current cell at the focus scale, above neighbours already
    // painted.
    _delegate->paintCell(&p, slot, current, devicePixelRatioF(), TVFocusable::kDefaultScale, _focusProgress);
}

void PosterGridView::keyPressEvent(QKeyEvent* event) {
    // Activation keys are consumed on press whether or not they activate, and only activates()
    // emits.
    if (ui::isActivationKey(event)) {
        event->accept();
        if (ui::activates(event) && currentIndex().isValid()) emit titleActivated(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void PosterGridView::keyReleaseEvent(QKeyEvent* event) {
    // The matching release is consumed too, so the list never acts on an activation key.
    if (ui::isActivationKey(event)) {
        event->accept();
        return;
    }
    QListView::keyReleaseEvent(event);
}

void PosterGridView::animateFocus(bool on) {
    // Repeated calls with the same state do not restart the animation.
    if (on == _focusLook) return;
    _focusLook = on;
    focuslook::animate(_focusAnimation, _focusProgress, on ? 1.0 : 0.0, [this](qreal v) {
        _focusProgress = v;
        viewport()->update();
    });
}

void PosterGridView::focusInEvent(QFocusEvent* event) {
    if (focusPolicy() == Qt::NoFocus) {
        // Given the focus anyway (a page switch hands it to what it shows):
        // no current cell (the item view would choose one), no look, and the
        // focus goes on as Tab would take it.
        QAbstractScrollArea::focusInEvent(event);
        QMetaObject::invokeMethod(
            this, [this] { if (hasFocus()) focusNextChild(); }, Qt::QueuedConnection);
        return;
    }
    QListView::focusInEvent(event);
    // Taking focus with no current cell makes the first cell current.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0) setCurrentIndex(model()->index(0, 0));
    // Focus by mouse shows no look; keyboard or program focus grows it in.
    if (event->reason() != Qt::MouseFocusReason) animateFocus(true);
}

void PosterGridView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    // Losing focus always fades the look out.
    animateFocus(false);
}

void PosterGridView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    // A new list keeps the grid's place.
    if (auto* titles = qobject_cast<TitleListModel*>(model))
        poster::keepPlace(this, titles, [this] { executeDelayedItemsLayout(); }, poster::Anchor::ScrollPosition,
                          &_keepingPlace);
}

void PosterGridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // This calls QAbstractItemView's handler directly, passing over QListView's.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void PosterGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // The cell under the focus look moved with the list: the look stays as it is.
    if (_keepingPlace) {
        viewport()->update();
        return;
    }
    if (_focusLook) {
        // The look moves to the new cell and grows in again.
        _focusProgress = 0;
        _focusLook = false;
        animateFocus(hasFocus());
    }
    viewport()->update();
}
