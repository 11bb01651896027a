#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariantAnimation>
#include <functional>
#include <optional>

#include "app/models/movie.h"
#include "ui/pressable.h"
#include "ui/image_loader.h"
#include "ui/network_image.h"

Q_DECLARE_METATYPE(MoviePtr)

class QLabel;
class PosterDelegate;

// The poster cell of the catalogue screens: a poster above a title line (and
// for some grids a year line), with the badges of the catalogue grids.
// PosterStyle says which of the looks a screen uses; PosterCell is the cell
// as a widget for short rows, PosterDelegate paints it for model/view grids.
struct PosterStyle {
    enum class Address {
        HighRes,    // ImageUtils::getHighResImage of the poster address, no width
        Unchanged,  // the poster address as it is; an empty one fails at once
    };
    enum class Badges {
        None,
        NewRelease,          // "ESTRENO" by the new-release rule
        AiringOrNewRelease,  // "AL AIRE" for an airing title, else "ESTRENO"
    };

    Address address = Address::HighRes;
    std::optional<int> highResWidth;  // the width asked of the high-resolution rewrite
    ui::LoadingView loading = ui::LoadingView::Shimmer;
    bool errorIcon = true;  // the error look: grey #212121, with or without an icon
    QColor errorIconColor{255, 255, 255, 0x3D};
    QString errorIconName = QStringLiteral("error");
    qreal radius = 12;
    int gap = 8;             // between the poster and the title
    qreal titleSize = 14;
    QFont::Weight titleWeight = QFont::Bold;
    QColor titleColor = Qt::white;
    QString missingTitle;    // shown for a title without `titulo`
    bool showYear = false;   // a year line below the title when the title has one
    Badges badges = Badges::None;
    bool viewsBadge = false;
    // The views badge's icon, its colour and its padding at the sides.
    QString viewsIcon = QStringLiteral("visibility");
    QColor viewsIconColor = Qt::white;
    qreal viewsPaddingX = 4;
    // Titles (by id) marked with the red "TOP" over "10" badge in the poster's top-left corner.
    QSet<QString> top10Ids;
    // The clock of the new-release rule (tests fix it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

namespace poster {
// The address a cell asks for.
QString imageAddress(const Movie& movie, const PosterStyle& style);
QString titleText(const Movie& movie, const PosterStyle& style);
// Height of the text below the poster (gap, title, year).
int textHeight(const PosterStyle& style);
// The top-left badge a title gets under `style`: "ESTRENO", "AL AIRE" or "".
QString cornerBadge(const Movie& movie, const PosterStyle& style);
// Paints the badges over a poster drawn in `posterRect`.
void paintBadges(QPainter& painter, const QRectF& posterRect, const Movie& movie, const PosterStyle& style);
// The loading and the error look of a poster.
void paintLoading(QPainter& painter, const QRectF& rect, const PosterStyle& style);
void paintError(QPainter& painter, const QRectF& rect, const PosterStyle& style);
// The red Top 10 badge with its top-left corner at `topLeft`: "TOP" at
// `topSize` over "10" at `tenSize`, its bottom-right corner rounded.
void paintTop10Badge(QPainter& painter, const QPointF& topLeft, qreal topSize, qreal tenSize);
// Repaints `view` when `delegate` gets a poster, and drives the frame clock
// while one of its painted cells still shows a moving placeholder.
void followImages(QAbstractItemView* view, PosterDelegate* delegate);
// Makes the posters of `view`'s cells shared elements (ui/hero.h): the
// poster of the title whose id follows `prefix` is the element of that tag
// ("para_ti_215", "movies_215"). `cellOffset`: where the delegate's cell
// begins inside an item's rectangle.
void sharePosters(QAbstractItemView* view, const PosterDelegate* delegate, QString prefix, QPoint cellOffset = {});
}  // namespace poster

// One cell as a widget (short rows). Emits tapped() on a click; it takes no
// keyboard focus of its own (wrap it in TVFocusable for that).
class PosterCell : public QWidget, public ui::Pressable {
    Q_OBJECT
public:
    PosterCell(MoviePtr movie, PosterStyle style, QWidget* parent = nullptr);
    // Assistive technology presses it as a tap (a button named by the title).
    void accessiblePress() override { emit tapped(); }
    const MoviePtr& movie() const { return _movie; }
    ui::NetworkImage* image() const { return _image; }
    // The store's newer object of the same title showing the same facts
    // (sameTitleFacts): the cell keeps everything it shows.
    void setMovie(MoviePtr movie);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    MoviePtr _movie;
    PosterStyle _style;
    ui::NetworkImage* _image;
    QWidget* _badges = nullptr;
};

// Titles for a grid view: one row per title.
//
// A new list is applied in place: rows of titles that left are removed, rows
// of new titles inserted, a changed order is a layout change (persistent
// indexes follow their titles) and a title that shows something else is a
// dataChanged of its row. The same titles emit nothing. Titles are matched
// by sameListTitle (type and id).
class TitleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MovieRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setTitles(QList<MoviePtr> titles);
    const QList<MoviePtr>& titles() const { return _titles; }
    MoviePtr titleAt(int row) const;
    // The row of the title `movie` stands for (by type and id), or -1.
    int rowOf(const Movie& movie) const;
    // The text of a title without one (the accessible name and the line shown).
    void setMissingTitle(const QString& text) { _missingTitle = text; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // Around applying a list that differs from the one shown (views keep
    // their place across it).
    void titlesAboutToChange();
    void titlesChanged();

private:
    void applyStructure(const QList<MoviePtr>& titles);
    void emitChangedRuns(const QList<int>& rows);

    QList<MoviePtr> _titles;
    QString _missingTitle;
};

namespace poster {
// What stays put when titles come or go before those shown: the scroll
// position (a grid: its rows stay where they are), or the first title shown
// (a single row: the cards in view stay in view).
enum class Anchor { ScrollPosition, FirstShown };
// Keeps `view`'s place while `model` applies a new list: its scroll position
// (or its first title shown), its current title (by type and id; when that
// title left, the row nearest its old position) and the view's focus look.
// `layoutNow` runs the view's pending item layout (so the place can be put
// back at once); `keeping` is set while a place is being put back.
void keepPlace(QAbstractItemView* view, TitleListModel* model, std::function<void()> layoutNow, Anchor anchor,
               bool* keeping = nullptr);
}  // namespace poster

// Paints poster cells from a TitleListModel. Posters are asked of the image
// loader only for cells that are painted, once per address and size; a
// failed one is not asked for again.
class PosterDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PosterDelegate(PosterStyle style, QObject* parent = nullptr);

    const PosterStyle& style() const { return _style; }
    void setClock(std::function<QDateTime()> now) { _style.now = std::move(now); }
    void setTop10Ids(QSet<QString> ids) { _style.top10Ids = std::move(ids); }
    void setLoader(ui::ImageLoader* loader) { _loader = loader; }
    void setCellSize(QSize size) { _cellSize = size; }
    QSize cellSize() const { return _cellSize; }
    // Paint no image at all, only the loading look (benchmarks).
    void setPlaceholdersOnly(bool on) { _placeholdersOnly = on; }
    // The row the grid paints itself, on top, with the focus look (-1: none).
    void setLiftedRow(int row) { _liftedRow = row; }
    // Whether a poster asked for has not come yet.
    bool hasPending() const { return _pending > 0; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The cell of `rect` (the grid slot) with the focus look at `progress`.
    void paintCell(QPainter* painter, const QRect& rect, const QModelIndex& index, qreal devicePixelRatio,
                   qreal focusScale = 1.0, qreal progress = 0.0) const;

signals:
    // A poster arrived or failed: the view repaints.
    void imageChanged();
    // A cell was painted with its moving placeholder (shimmer or spinner).
    void movingPlaceholderPainted();

private:
    enum class ImageState { Loading, Failed };
    ui::ImageLoader* loader() const;
    void request(const QString& address, QSize deviceSize) const;
    void paintWaiting(QPainter& painter, const QRectF& rect) const;

    PosterStyle _style;
    QSize _cellSize{140, 200};
    QPointer<ui::ImageLoader> _loader;
    mutable QHash<QString, ImageState> _states;  // by the loader's cache key
    mutable int _pending = 0;
    bool _placeholdersOnly = false;
    int _liftedRow = -1;
};

// A vertically scrolling grid of poster cells: `columns` columns of cells
// `ratio` wide for their height, `spacing` apart and `padding` from the
// edges. With focus enabled the current cell shows the focus look of
// TVFocusable and the activation keys (Return, Enter, Space, Select) open
// it, once per press; otherwise the grid
// takes no keyboard focus and a click is the only way in.
class PosterGridView : public QListView {
    Q_OBJECT
public:
    PosterGridView(PosterDelegate* delegate, bool focusable, QWidget* parent = nullptr);

    void setColumns(int columns);
    int columns() const { return _columns; }
    void setSpacingAndPadding(int spacing, int padding);
    void setCellRatio(qreal widthOverHeight);
    PosterDelegate* posterDelegate() const { return _delegate; }
    QSize cellSize() const { return _delegate->cellSize(); }
    // How far the focus look is grown in (0 none, 1 whole).
    qreal focusProgress() const { return _focusProgress; }
    // A TitleListModel keeps the grid's place when it applies a new list.
    void setModel(QAbstractItemModel* model) override;

protected slots:
    // Every cell has the grid's one size: a changed title repaints its cell
    // and does not lay the whole list out again (as a list view would).
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;

signals:
    // A click on a cell or an activation key on the current one.
    void titleActivated(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void relayout();
    void animateFocus(bool on);

    PosterDelegate* _delegate;
    bool _focusable;
    int _columns = 2;
    int _spacing = 16;
    int _padding = 16;
    qreal _ratio = 0.7;
    bool _focusLook = false;
    QVariantAnimation* _focusAnimation;
    qreal _focusProgress = 0.0;
    bool _keepingPlace = false;
};
