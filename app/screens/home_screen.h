#pragma once

#include <QDateTime>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/movie.h"
#include "app/models/watch_history_item.h"
#include "app/utils/player_request.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QTimer;
class MoviesProvider;
struct HomeTabRow;
namespace ui {
class HorizontalStrip;
class NetworkImage;
}  // namespace ui

// The application's main screen: seven pages, one visible, over a bottom bar
// of seven tabs. Every page is built once and keeps its state while the shell
// lives. The first page is built with the shell; the six hidden ones are built
// kHiddenPagesAfterMs later, one per pass of the event loop, so that they do
// not hold up the first page's content. A page that is asked for or selected
// before then is built at once.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 7;
    static constexpr int kLiveTvTab = 4;
    static constexpr int kHiddenPagesAfterMs = 1000;

    explicit HomeScreen(QWidget* parent = nullptr);

    int currentIndex() const { return _currentIndex; }
    // The page of tab `index`, built now if it was not yet; null out of range.
    QWidget* page(int index);
    bool isPageBuilt(int index) const { return index >= 0 && index < _pages.size() && _pages.at(index); }
    // What a tap on bar item `index` does.
    void selectTab(int index);

private:
    void _redrawBar();
    void _buildNextHiddenPage();

    int _currentIndex = 0;
    QList<QWidget*> _pages = QList<QWidget*>(kTabCount, nullptr);
    QStackedWidget* _stack = nullptr;
    QList<QPushButton*> _items;
};

// The pager of featured titles at the top of the home page: advances every
// 5 seconds without end, can be dragged, and opens a title's details page.
class DynamicCarousel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 550;
    static constexpr int kAdvanceMs = 5000;
    static constexpr int kAnimationMs = 1200;
    static constexpr int kSlideFrameMs = 33;
    // Tests shorten the advance (milliseconds; negative: kAdvanceMs).
    static void setAdvanceMs(int ms);

    explicit DynamicCarousel(const QList<MoviePtr>& items, QWidget* parent = nullptr);
    ~DynamicCarousel() override;

    // A new list keeps the page number.
    void setItems(const QList<MoviePtr>& items);
    const QList<MoviePtr>& items() const { return _items; }
    qint64 currentPage() const { return _currentPage; }
    // The item a page shows and the lit dot.
    static int itemIndexFor(qint64 page, int count);
    int currentItemIndex() const { return itemIndexFor(_currentPage, int(_items.size())); }
    // "2020 • Acción, Drama", "N/A • Varios".
    static QString subtitleFor(const Movie& movie);
    // One advance of the timer.
    void tick();
    int ticks() const { return _ticks; }
    // The widget of a page while it is placed (null otherwise).
    QWidget* pageWidget(qint64 page) const { return _heroes.value(page); }
    // The pages built and kept for the titles shown before (hidden, to be
    // placed again when their title's turn comes).
    QList<QWidget*> keptPages() const;
    bool backdropSettled() const { return _backdropSettled; }

signals:
    // The backdrop of the first page shown has loaded (or failed to).
    void firstBackdropSettled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _startCarouselTimer();
    QWidget* _buildFeaturedHero(const MoviePtr& item);
    QWidget* heroFor(qint64 page);
    void setPosition(double position);
    void animateTo(double position, int durationMs);
    void layoutPages();
    void describeCurrentPage();
    void placeDots();
    void endSlide();
    void slideFrame();
    // Where the picture of `page` lies while the pager slides, and the
    // pixels the pages have moved by at `position`: one rounding for both,
    // so that moved pixels and drawn ones meet.
    int pictureX(qint64 page) const;
    qint64 pixelOffset(double position) const;
    // A slide frame that moves the pictures `dx` pixels and draws only
    // what they uncover.
    void movePictures(int dx);
    // The picture of a page as it looks at rest (taken when first needed).
    const QPixmap& shotOf(QWidget* hero);
    // Keeps a page that leaves the view for its title's next turn.
    void keep(QWidget* hero, const MoviePtr& item);

    QList<MoviePtr> _items;
    qint64 _currentPage = 0;
    double _position = 0.0;  // in pages
    QTimer* _carouselTimer = nullptr;
    QHash<qint64, QWidget*> _heroes;     // the pages placed, by page number
    QHash<qint64, MoviePtr> _heroItems;  // what each placed page shows
    // Pages that left the view, with what they show, oldest first: a title
    // shown again takes its page back instead of building a new one.
    QList<std::pair<QPointer<QWidget>, MoviePtr>> _kept;
    // While the pager slides, its pages are drawn from pictures of them at
    // rest; the pages themselves wait outside the view. A placed page keeps
    // its picture until it looks different (its backdrop arrives, its button
    // takes or loses the focus, a new size) or leaves the view: the page a
    // slide brings in is pictured once, and its picture serves the next
    // slide, which takes it out.
    bool _sliding = false;
    QHash<const QWidget*, QPixmap> _shots;
    // The slide: frames kSlideFrameMs apart on a precise timer, each at the
    // eased share of the time gone by.
    QTimer* _slideTimer = nullptr;
    QElapsedTimer _slideClock;
    double _slideFrom = 0.0;
    double _slideTo = 0.0;
    int _slideMs = 0;
    QEasingCurve _slideCurve;
    bool _shown = false;
    // The keyboard was last on the page's button (and may be away on a page
    // or tab that covers the home page, coming back to that button): the
    // page stays.
    bool _holdsKeyboard = false;
    bool _dragging = false;
    QPointF _pressPos;
    double _pressPosition = 0.0;
    int _ticks = 0;
    bool _backdropSettled = false;
    QWidget* _dots = nullptr;  // the page dots, above the pages
};

// The continue-watching row: the watch history as cards that resume an
// entry, or offer to remove it.
class ContinueWatchingRow : public QWidget {
    Q_OBJECT
public:
    explicit ContinueWatchingRow(QWidget* parent = nullptr);

    using PlayerOpener = std::function<void(const PlayerRequest&)>;
    // Where a resumed entry's player request goes (routes::openPlayer unless set).
    void setPlayerOpener(PlayerOpener opener) { _openPlayer = std::move(opener); }
    // Resumes `entry` as a tap on its card does; taps while a resume runs are ignored.
    QCoro::Task<void> resume(WatchHistoryItem entry);
    bool isResuming() const { return _resuming; }
    int cardCount() const;
    QWidget* card(int index) const;

    void redraw();

private:
    QWidget* _buildContinueWatchingItem(const WatchHistoryItem& entry);
    void _showDeleteHistoryDialog(const WatchHistoryItem& entry);

    ui::HorizontalStrip* _strip = nullptr;
    QWidget* _header = nullptr;
    PlayerOpener _openPlayer;
    bool _resuming = false;
};

// Tab 0 of the shell: the start page of the catalogue.
class HomeTab : public QWidget {
    Q_OBJECT
public:
    // After the first content has painted: the video player's libraries are
    // loaded ahead then.
    static constexpr int kVideoPreloadAfterMs = 1500;

    explicit HomeTab(QWidget* parent = nullptr);
    ~HomeTab() override;

    enum class BodyState { Skeleton, Error, Content };
    static BodyState bodyStateFor(bool isLoading, bool hasError, bool movieListEmpty);
    // The "Populares" row: the items of `trending` with views, from the eleventh on.
    static QList<MoviePtr> popularItems(const QList<MoviePtr>& trending);
    // "Reciente", "Hoy", "Ayer", "Hace <n> días" (never negative).
    static QString ageText(const std::optional<QDateTime>& createdAt, const QDateTime& now);
    // "Serie", "Anime", "Película".
    static QString kindChipText(const QString& type);
    static QSet<QString> top10Ids(const QList<MoviePtr>& top10);

    BodyState bodyState() const { return _state; }
    // The headers shown, in order (tests).
    QStringList sectionTitles() const;
    ContinueWatchingRow* continueWatchingRow() const { return _continueRow; }
    DynamicCarousel* carousel() const { return _carousel; }

    void _showNotificationsSheet();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void redrawAvatar();
    void _checkOnboarding();
    // A section header; a tap opens the section grid with what `list` gives then.
    QWidget* _buildSection(const QString& title, std::function<QList<MoviePtr>()> list);
    QWidget* _buildHorizontalList(const QList<MoviePtr>& list, const QString& rowKey, const QSet<QString>& top10);
    QWidget* _buildTop10Section(const QList<MoviePtr>& list);
    void _openDetails(const MoviePtr& item, const QString& heroTag);
    QWidget* buildSkeleton();
    QWidget* buildErrorView();
    void buildRows();
    void showRow(HomeTabRow& row, bool shown, const QList<MoviePtr>& list, const QList<MoviePtr>& headerList,
                 const QSet<QString>& top10);
    void syncTop10(const QList<MoviePtr>& list);

    BodyState _state = BodyState::Skeleton;
    QWidget* _appBar = nullptr;
    ui::NetworkImage* _avatar = nullptr;
    QStackedWidget* _body = nullptr;
    QLabel* _errorText = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _contentColumn = nullptr;
    QWidget* _offlineBanner = nullptr;
    DynamicCarousel* _carousel = nullptr;
    ContinueWatchingRow* _continueRow = nullptr;
    QWidget* _rows = nullptr;  // everything below the continue-watching row
    QWidget* _top10Section = nullptr;
    ui::HorizontalStrip* _top10Strip = nullptr;
    std::vector<std::unique_ptr<HomeTabRow>> _rowList;  // Para Ti, Tendencias, Recientes, Populares
    // The Top 10 and the lists it was worked out from.
    struct Top10From {
        QList<MoviePtr> movies, series, anime;
        int week = 0;
        QList<MoviePtr> top10;
    };
    std::optional<Top10From> _top10From;
    bool _onboardingChecked = false;
    // What the start-up benchmark waits for: the first backdrop and the
    // visible Top 10 posters.
    void watchFirstContent(QWidget* top10);
    int _firstContentPending = -1;
};
