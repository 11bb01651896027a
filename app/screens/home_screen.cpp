#include "app/screens/home_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/app_root.h"
#include "app/providers/auth_provider.h"
#include "app/providers/download_provider.h"
#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/navigation/details_opener.h"
#include "app/navigation/routes.h"
#include "app/services/api_service.h"
#include "app/services/notification_service.h"
#include "app/services/platform_services.h"
#include "app/utils/avatar_url.h"
#include "app/utils/episode_utils.h"
#include "app/utils/history_resume.h"
#include "app/utils/image_utils.h"
#include "app/utils/player_rules.h"
#include "app/utils/stop_audio_hook.h"
#include "app/utils/stream_address.h"
#include "app/utils/title_key.h"
#include "app/widgets/custom_drawer.h"
#include "app/widgets/poster_cell.h"
#include "app/widgets/shimmer_loader.h"
#include "app/widgets/tappable.h"
#include "app/widgets/top_10_card.h"
#include "app/widgets/tv_focusable.h"
#include "engine/services/video_player.h"
#include "ui/accessibility.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/hero.h"
#include "ui/horizontal_strip.h"
#include "ui/image_loader.h"
#include "ui/item_accessibility.h"
#include "ui/keys.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/palette.h"
#include "ui/pressable.h"
#include "ui/shimmer.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"
#include "ui/timing.h"

Q_LOGGING_CATEGORY(lcHome, "reelvane.home")

using namespace ui::palette;

namespace {

void logLine(const QString& line) { qCDebug(lcHome).noquote() << line; }

void pushPage(const QWidget* from, QWidget* page) {
    if (!page) return;
    ui::Navigator* navigator = ui::Navigator::of(from);
    if (navigator)
        navigator->push(page);
    else
        delete page;
}

QString idText(const MoviePtr& m) { return m && m->id() ? *m->id() : QString(); }

// A continue-watching card's shared-element tag: "history_", the stored id,
// "_" and the episode number (empty without one).
QString historyHeroTag(const WatchHistoryItem& entry) {
    return QStringLiteral("history_") + entry.movieId + QLatin1Char('_') +
           (entry.episodeNumber ? QString::number(*entry.episodeNumber) : QString());
}

QWidget* blackPage(QWidget* page) {
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Qt::black);
    page->setPalette(pal);
    return page;
}

QWidget* spacer(int height, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFixedHeight(height);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

// Gives `box` the style-sheet surface `rules` (for "#<name> { ... }").
void styleBox(QWidget* box, const QString& name, const QString& rules) {
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QLatin1Char('#') + name + QStringLiteral(" { ") + rules + QStringLiteral(" }"));
}

// The labels and icons inside a tap target leave the clicks to it.
void passClicksThrough(QWidget* target) {
    for (QWidget* child : target->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The page's tap targets show the keyboard focus as a red ring with corners of 12.
Tappable* tapTarget(QWidget* parent) {
    auto* target = new Tappable(parent);
    target->setFocusRing(12);
    return target;
}

// ---- poster rows ---------------------------------------------------------------

constexpr int kPosterCardWidth = 140;
constexpr int kPosterCardMargin = 4;
constexpr int kPosterRowHeight = 220;

// The home page's look of the shared poster cell: high-resolution posters
// for width 300 under corners of 8, the title in medium weight, the views
// badge and the Top 10 mark.
PosterStyle rowStyle(const QSet<QString>& top10) {
    PosterStyle style;
    style.address = PosterStyle::Address::HighRes;
    style.highResWidth = 300;
    style.loading = ui::LoadingView::Shimmer;
    style.errorIcon = true;
    style.errorIconName = QStringLiteral("movie");
    style.errorIconColor = white(kWhite54);
    style.radius = 8;
    style.gap = 8;
    style.titleSize = 14;
    style.titleWeight = QFont::Medium;
    style.viewsBadge = true;
    style.viewsIcon = QStringLiteral("remove_red_eye");
    style.viewsIconColor = white(kWhite70);
    style.viewsPaddingX = 6;
    style.top10Ids = top10;
    return style;
}

// The shared cell with the row's margin around every card, and the focus
// look of the catalogue's cards on the current one while the row has focus.
class PosterRowDelegate : public PosterDelegate {
public:
    PosterRowDelegate(const QSet<QString>& top10, QObject* parent) : PosterDelegate(rowStyle(top10), parent) {
        setCellSize({kPosterCardWidth, kPosterRowHeight - 2 * kPosterCardMargin});
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return cellSize() + QSize(2 * kPosterCardMargin, 2 * kPosterCardMargin);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        const bool focused = (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
        paintCell(p, option.rect.adjusted(kPosterCardMargin, kPosterCardMargin, 0, 0), index, dpr,
                  TVFocusable::kDefaultScale, focused ? 1.0 : 0.0);
    }
};

// A row of posters. A click on a poster, or an activation key on the
// current one, opens it (once: a double click is not a second open).
class PosterRowView : public QListView {
public:
    using Open = std::function<void(const QModelIndex&)>;

    PosterRowView(Open open, QWidget* parent) : QListView(parent), _open(std::move(open)) {
        setFlow(QListView::LeftToRight);
        setWrapping(false);
        setUniformItemSizes(true);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        setMouseTracking(true);
        setFixedHeight(kPosterRowHeight);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        viewport()->setCursor(Qt::PointingHandCursor);
        connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { _open(index); });
        // A reader's press on a poster opens it as a tap does.
        ui::setItemActivation(this, [this](const QModelIndex& index) { _open(index); });
    }
    // Runs a pending item layout now.
    void layoutNow() { executeDelayedItemsLayout(); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (ui::isActivationKey(event)) {
            event->accept();
            if (ui::activates(event) && currentIndex().isValid()) _open(currentIndex());
            return;
        }
        QListView::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (ui::isActivationKey(event)) {
            event->accept();
            return;
        }
        QListView::keyReleaseEvent(event);
    }
    // Every card has one size: a changed title repaints its card and does
    // not lay the whole row out again (as a list view would).
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
    // A vertical wheel scrolls the page, a horizontal one the row.
    void wheelEvent(QWheelEvent* event) override {
        if (std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y())) {
            QListView::wheelEvent(event);
            return;
        }
        event->ignore();
    }

private:
    Open _open;
};

}  // namespace

// ==== HomeScreen ==================================================================

namespace {

struct TabInfo {
    const char* label;
    const char* icon;
};
constexpr TabInfo kTabs[HomeScreen::kTabCount] = {
    {"Inicio", "home"},        {"Películas", "movie"},      {"Series", "tv"}, {"Anime", "animation"},
    {"TV en Vivo", "live_tv"}, {"Chat", "chat_bubble_outline"}, {"Buscar", "search"},
};

class BarItem : public QPushButton {
public:
    BarItem(const QString& label, const QString& icon, QWidget* parent) : QPushButton(parent), _icon(icon) {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        // A tab of the bar: readers say whether it is the selected one.
        ui::setChoiceRole(this, QAccessible::PageTab);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = isChecked() ? color(kRed) : white(kWhite54);
        ui::paintIcon(p, QRectF(0, 7, width(), 24), _icon, 24, c);
        p.setPen(c);
        p.setFont(ui::textFont(isChecked() ? 14 : 12));
        p.drawText(QRectF(0, 33, width(), 18), Qt::AlignCenter, text());
        if (hasFocus()) {
            p.setPen(QPen(color(kRed), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
        }
    }

private:
    QString _icon;
};

}  // namespace

HomeScreen::HomeScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HomeScreen"));
    setAccessibleName(QStringLiteral("Inicio"));
    blackPage(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _stack = new QStackedWidget(this);
    column->addWidget(_stack, 1);
    _stack->setCurrentWidget(page(0));
    QTimer::singleShot(kHiddenPagesAfterMs, this, &HomeScreen::_buildNextHiddenPage);

    auto* bar = new QWidget(this);
    bar->setAccessibleName(QStringLiteral("Navegación"));
    ui::setAccessibleRole(bar, QAccessible::PageTabList);
    styleBox(bar, QStringLiteral("BottomBar"), QStringLiteral("background: %1;").arg(css(black(0xF2))));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < kTabCount; ++i) {
        auto* item = new BarItem(QString::fromUtf8(kTabs[i].label), QString::fromLatin1(kTabs[i].icon), bar);
        // Toggled, not clicked: assistive technology toggles a checkable
        // button without clicking it. Unchecking the current tab keeps it.
        connect(item, &QPushButton::toggled, this, [this, i](bool on) {
            if (on && i != _currentIndex)
                selectTab(i);
            else if (!on && i == _currentIndex)
                _redrawBar();
        });
        row->addWidget(item);
        _items << item;
    }
    // No on-screen keyboard covers the bottom on the desktop: the bar always shows.
    column->addWidget(bar);
    _redrawBar();
}

QWidget* HomeScreen::page(int index) {
    if (index < 0 || index >= _pages.size()) return nullptr;
    if (QWidget* built = _pages.at(index)) return built;
    QWidget* built = nullptr;
    switch (index) {
        // Built inside the stack, where they stay.
        case 0: built = new HomeTab(_stack); break;
        case 1: built = routes::moviesTab(_stack); break;
        case 2: built = routes::seriesTab(_stack); break;
        case 3: built = routes::animeTab(_stack); break;
        case 4: built = routes::liveTvTab(_stack); break;
        case 5: built = routes::chatTab(_stack); break;
        default: built = routes::search(_stack); break;
    }
    _pages[index] = built;
    _stack->addWidget(built);
    return built;
}

void HomeScreen::_buildNextHiddenPage() {
    const auto next = std::find(_pages.cbegin(), _pages.cend(), nullptr);
    if (next == _pages.cend()) return;
    page(int(next - _pages.cbegin()));
    // One page per pass: input and replies are handled in between.
    if (std::find(_pages.cbegin(), _pages.cend(), nullptr) != _pages.cend())
        QTimer::singleShot(0, this, &HomeScreen::_buildNextHiddenPage);
}

void HomeScreen::selectTab(int index) {
    if (index < 0 || index >= kTabCount) return;
    if (_currentIndex == kLiveTvTab && index != kLiveTvTab) {
        // Leaving live TV releases its keep-awake lock; its stream goes on.
        if (const StopAudioCallback& hook = stopAudioHook()) hook();
    }
    const bool changed = index != _currentIndex;
    _currentIndex = index;
    QWidget* shown = page(index);
    _stack->setCurrentWidget(shown);
    _redrawBar();
    // The shell is named by the page it shows, and a reader hears which
    // page a chosen tab brings (its title), as the tab keeps the focus.
    setAccessibleName(QString::fromUtf8(kTabs[index].label));
    if (changed) ui::announce(this, shown->accessibleName());
}

void HomeScreen::_redrawBar() {
    for (int i = 0; i < _items.size(); ++i) _items.at(i)->setChecked(i == _currentIndex);
}

// ==== DynamicCarousel =============================================================

namespace {

int g_advanceMs = -1;

// A carousel page built for `was` shows `now` as it is: the same title,
// looking the same.
bool showsAsBuilt(const Movie& was, const Movie& now) { return sameListTitle(was, now) && sameTitleFacts(was, now); }

// The dots over the pager: one 8-px dot per item with 4 px on either side,
// the lit one red; the carousel places them 20 px from its right edge and
// 30 px from its bottom.
class CarouselDots : public QWidget {
public:
    static constexpr int kDot = 8;
    static constexpr int kStep = kDot + 2 * 4;

    CarouselDots(const DynamicCarousel* carousel, QWidget* parent) : QWidget(parent), _carousel(carousel) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const int n = int(_carousel->items().size());
        const int lit = _carousel->currentItemIndex();
        for (int i = 0; i < n; ++i) {
            p.setBrush(i == lit ? color(kRed) : white(kWhite24));
            p.drawEllipse(QRectF(i * kStep + 4, 0, kDot, kDot));
        }
    }

private:
    const DynamicCarousel* _carousel;
};

}  // namespace

void DynamicCarousel::setAdvanceMs(int ms) { g_advanceMs = ms; }

DynamicCarousel::DynamicCarousel(const QList<MoviePtr>& items, QWidget* parent) : QWidget(parent), _items(items) {
    setObjectName(QStringLiteral("DynamicCarousel"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A group "Destacados" described by the title it shows now: one page
    // shows at a time, so it is no list of one item.
    ui::setAccessibleRole(this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Destacados"));
    // Every pixel is painted (black, then the pages): nothing beneath is
    // drawn again when the pager moves.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _carouselTimer = new QTimer(this);
    connect(_carouselTimer, &QTimer::timeout, this, &DynamicCarousel::tick);
    // A slide's frames: drawn on the CPU, 30 a second is as smooth as the
    // screen needs, and the pager wakes for no frame it does not draw.
    _slideTimer = new QTimer(this);
    _slideTimer->setTimerType(Qt::PreciseTimer);
    _slideTimer->setInterval(kSlideFrameMs);
    connect(_slideTimer, &QTimer::timeout, this, &DynamicCarousel::slideFrame);
    _slideCurve = ui::curves::standard();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now) return;
        if (isAncestorOf(now)) {
            _holdsKeyboard = true;
            // Reached while the pages slide (both are Tab stops then), the
            // pager stops at once on the page that has the keyboard, so that
            // the next Tab leaves the carousel.
            if (_sliding)
                for (auto it = _heroes.cbegin(); it != _heroes.cend(); ++it)
                    if (it.value()->isAncestorOf(now)) {
                        const qint64 page = it.key();
                        QTimer::singleShot(0, this, [this, page] {
                            if (_sliding || _position != double(page)) animateTo(double(page), 0);
                        });
                        break;
                    }
            return;
        }
        // Elsewhere on the home page itself, or in another window, the pages
        // move on again.
        QWidget* home = window();
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (qobject_cast<HomeTab*>(w)) home = w;
        if (now->window() != window() || now == home || home->isAncestorOf(now)) _holdsKeyboard = false;
    });
    _dots = new CarouselDots(this, this);
    _dots->setObjectName(QStringLiteral("CarouselDots"));
    placeDots();
}

void DynamicCarousel::placeDots() {
    const int n = int(_items.size());
    _dots->setGeometry(width() - 20 - n * CarouselDots::kStep, height() - 30 - CarouselDots::kDot,
                       n * CarouselDots::kStep, CarouselDots::kDot);
    _dots->raise();
    _dots->update();
}

DynamicCarousel::~DynamicCarousel() {
    _carouselTimer->stop();
    _slideTimer->stop();
}

QList<QWidget*> DynamicCarousel::keptPages() const {
    QList<QWidget*> out;
    for (const auto& [hero, item] : _kept)
        if (hero) out << hero.data();
    return out;
}

int DynamicCarousel::itemIndexFor(qint64 page, int count) {
    if (count <= 0) return 0;
    const qint64 r = page % count;
    return int(r < 0 ? r + count : r);
}

QString DynamicCarousel::subtitleFor(const Movie& movie) {
    const QString year = movie.anio() ? QString::number(*movie.anio()) : QStringLiteral("N/A");
    QString genres = QStringLiteral("Varios");
    if (movie.generos()) genres = movie.generos()->mid(0, 2).join(QStringLiteral(", "));
    return year + QStringLiteral(" • ") + genres;
}

void DynamicCarousel::setItems(const QList<MoviePtr>& items) {
    if (items.isSharedWith(_items)) return;
    _items = items;
    // The page number and the timer stay. A page built for a title that its
    // number now shows again, looking the same, stays as it is (with the
    // keyboard focus on its button); the others are built anew.
    QWidget* focused = window()->focusWidget();
    std::optional<qint64> refocus;
    for (auto it = _heroes.begin(); it != _heroes.end();) {
        const MoviePtr was = _heroItems.value(it.key());
        const MoviePtr& now = _items.isEmpty() ? MoviePtr() : _items.at(itemIndexFor(it.key(), int(_items.size())));
        if (was && now && showsAsBuilt(*was, *now)) {
            _heroItems.insert(it.key(), now);
            ++it;
            continue;
        }
        if (focused && it.value()->isAncestorOf(focused)) refocus = it.key();
        it.value()->hide();
        it.value()->deleteLater();
        _heroItems.remove(it.key());
        _shots.remove(it.value());
        it = _heroes.erase(it);
    }
    // A kept page stays for a title still in the list that looks the same.
    for (auto it = _kept.begin(); it != _kept.end();) {
        const auto now = std::find_if(_items.cbegin(), _items.cend(), [&](const MoviePtr& m) {
            return m && it->second && showsAsBuilt(*it->second, *m);
        });
        if (it->first && now != _items.cend()) {
            it->second = *now;
            ++it;
            continue;
        }
        if (it->first) it->first->deleteLater();
        it = _kept.erase(it);
    }
    layoutPages();
    if (refocus)
        if (QWidget* hero = _heroes.value(*refocus))
            if (auto* button = hero->findChild<QWidget*>(QStringLiteral("VerAhora"))) button->setFocus(Qt::OtherFocusReason);
    placeDots();
    update();
}

void DynamicCarousel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pages the pager moved on to while it was hidden.
    if (_shown) {
        layoutPages();
        return;
    }
    _shown = true;
    _startCarouselTimer();
    layoutPages();
    // After the first frame: the favourites, without waiting.
    QPointer<DynamicCarousel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        if (MyApp* root = MyApp::of(self)) root->favoritesProvider().loadFavorites();
    });
}

void DynamicCarousel::_startCarouselTimer() {
    _carouselTimer->start(g_advanceMs >= 0 ? g_advanceMs : kAdvanceMs);
}

void DynamicCarousel::tick() {
    ++_ticks;
    // Not yet laid out in a view: nothing to move.
    if (!_shown || width() <= 0 || _items.isEmpty()) return;
    // While the keyboard is on its button the page stays: a reader said that
    // page's title, and Return opens the title that was said. So it does
    // while the keyboard is on a page over the home page, which gives it
    // back to that button (the page moving on would delete the button).
    if (_holdsKeyboard) return;
    // Hidden (another tab or page over the home page), the pager moves on
    // at once: nobody sees a slide.
    animateTo(double(_currentPage + 1), isVisible() ? ui::timing::scaled(kAnimationMs) : 0);
}

void DynamicCarousel::animateTo(double position, int durationMs) {
    _slideTimer->stop();
    if (durationMs <= 0) {
        _sliding = false;
        setPosition(position);
        return;
    }
    // Each frame of the slide is two pictures moved, not the pages' layers
    // (backdrop, shade, texts, button) painted again.
    _sliding = true;
    _slideFrom = _position;
    _slideTo = position;
    _slideMs = durationMs;
    _slideClock.start();
    _slideTimer->start();
    setPosition(_position);
}

void DynamicCarousel::slideFrame() {
    const double share = std::min(1.0, double(_slideClock.elapsed()) / _slideMs);
    if (share >= 1.0) {
        _slideTimer->stop();
        setPosition(_slideTo);
        endSlide();
        return;
    }
    const double position = _slideFrom + (_slideTo - _slideFrom) * _slideCurve.valueForProgress(share);
    // Eased, the first and last frames move by less than a pixel: nothing
    // to draw then.
    if (pixelOffset(position) == pixelOffset(_position)) return;
    // Between the same two pictured pages a frame only moves the pictures;
    // the dots and the group's description follow the page in the middle.
    const qint64 first = qint64(std::floor(position));
    const QWidget* left = _heroes.value(first);
    const QWidget* right = _heroes.value(first + 1);
    if (_heroes.size() == 2 && left && right && _shots.contains(left) && _shots.contains(right)) {
        const int dx = int(pixelOffset(_position) - pixelOffset(position));
        _position = position;
        const qint64 middle = qint64(std::floor(position + 0.5));
        if (middle != _currentPage) {
            _currentPage = middle;
            _dots->update();
            describeCurrentPage();
        }
        movePictures(dx);
        return;
    }
    setPosition(position);
}

qint64 DynamicCarousel::pixelOffset(double position) const { return std::llround(position * width()); }

int DynamicCarousel::pictureX(qint64 page) const { return int(page * width() - pixelOffset(_position)); }

void DynamicCarousel::movePictures(int dx) {
    // What shows already moves as it is (the window system copies it); only
    // the strip it uncovers is drawn. The dots stay where they are: their
    // rows are drawn again instead.
    const QRect band(0, _dots->y(), width(), _dots->height());
    const QRect above(0, 0, width(), band.top());
    const QRect below(0, band.bottom() + 1, width(), height() - band.bottom() - 1);
    if (!above.isEmpty()) scroll(dx, 0, above);
    if (!below.isEmpty()) scroll(dx, 0, below);
    update(band);
}

void DynamicCarousel::endSlide() {
    _slideTimer->stop();
    if (!_sliding) return;
    _sliding = false;
    layoutPages();
}

const QPixmap& DynamicCarousel::shotOf(QWidget* hero) {
    const QSize deviceSize = size() * devicePixelRatioF();
    auto it = _shots.find(hero);
    if (it != _shots.end() && it->size() == deviceSize) return *it;
    // Every pixel of the page is covered (black beneath its backdrop), so
    // the picture needs no alpha: it is copied, not blended, each frame.
    QImage shot(deviceSize, QImage::Format_RGB32);
    shot.setDevicePixelRatio(devicePixelRatioF());
    shot.fill(Qt::black);
    hero->render(&shot);
    return *_shots.insert(hero, QPixmap::fromImage(std::move(shot)));
}

void DynamicCarousel::keep(QWidget* hero, const MoviePtr& item) {
    hero->hide();
    // Its picture is taken again when it comes back: only the pages placed
    // hold one.
    _shots.remove(hero);
    _kept.append({hero, item});
    // No more kept pages than titles.
    while (_kept.size() > std::max<qsizetype>(_items.size(), 1)) {
        if (QWidget* oldest = _kept.takeFirst().first) oldest->deleteLater();
    }
}

bool DynamicCarousel::eventFilter(QObject* watched, QEvent* event) {
    // A page's button taking or losing the focus changes how the page looks.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        for (QWidget* w = qobject_cast<QWidget*>(watched); w && w != this; w = w->parentWidget())
            if (_shots.remove(w)) break;
    return QWidget::eventFilter(watched, event);
}

void DynamicCarousel::setPosition(double position) {
    _position = std::max(0.0, position);
    const qint64 middle = qint64(std::floor(_position + 0.5));
    if (middle != _currentPage) {
        _currentPage = middle;
        update();
        _dots->update();
    }
    layoutPages();
}

QWidget* DynamicCarousel::heroFor(qint64 page) {
    if (QWidget* hero = _heroes.value(page)) return hero;
    const MoviePtr& item = _items.at(itemIndexFor(page, int(_items.size())));
    // The page kept for the title, as it was built (its backdrop decoded,
    // its layers laid out), or a new one.
    QWidget* hero = nullptr;
    for (auto it = _kept.begin(); it != _kept.end(); ++it) {
        if (it->first && it->second && showsAsBuilt(*it->second, *item)) {
            hero = it->first;
            _kept.erase(it);
            break;
        }
    }
    if (!hero) hero = _buildFeaturedHero(item);
    _heroes.insert(page, hero);
    _heroItems.insert(page, item);
    return hero;
}

void DynamicCarousel::layoutPages() {
    if (_items.isEmpty() || width() <= 0) return;
    // Hidden, its pages are built when it shows again.
    if (!isVisible()) return;
    const qint64 first = qint64(std::floor(_position));
    const double fraction = _position - double(first);
    QSet<qint64> wanted{first};
    if (fraction > 1e-6) wanted.insert(first + 1);
    for (qint64 page : wanted) {
        QWidget* hero = heroFor(page);
        const int x = int(std::lround((double(page) - _position) * width()));
        if (_sliding) {
            // Out of the view (still shown, so focus and the accessibility
            // tree stay as they are), pictured as it looks at rest.
            hero->setGeometry(width(), 0, width(), height());
            if (hero->isHidden()) hero->show();
            shotOf(hero);
            continue;
        }
        hero->setGeometry(x, 0, width(), height());
        if (hero->isHidden()) hero->show();
        hero->lower();
    }
    QWidget* focus = QApplication::focusWidget();
    for (auto it = _heroes.begin(); it != _heroes.end();) {
        if (!wanted.contains(it.key())) {
            QWidget* leaving = it.value();
            const MoviePtr shown = _heroItems.take(it.key());
            it = _heroes.erase(it);
            // The keyboard stays on "Ver ahora" as the pages move on: the
            // page that takes the place gets it before this one hides.
            if (focus && leaving->isAncestorOf(focus)) {
                if (QWidget* now = _heroes.value(_currentPage, nullptr))
                    if (auto* watch = now->findChild<QWidget*>(QStringLiteral("VerAhora"))) watch->setFocus(Qt::OtherFocusReason);
            }
            keep(leaving, shown);
        } else {
            ++it;
        }
    }
    describeCurrentPage();
    update();
}

void DynamicCarousel::describeCurrentPage() {
    // The group tells which title it shows now.
    const MoviePtr& current = _items.at(itemIndexFor(_currentPage, int(_items.size())));
    const QString title = current->titulo().value_or(QStringLiteral("Sin Título"));
    if (accessibleDescription() != title) setAccessibleDescription(title);
}

void DynamicCarousel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPages();
    placeDots();
}

void DynamicCarousel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // A rectangle at a time, each a plain copy of the pixels of the pictures
    // under it: clipped to several rectangles at once (a slide frame's
    // strips), the painter would blend them a line at a time.
    for (const QRect& r : event->region()) {
        p.setClipRect(r);
        // Sliding, the two pictures cover the whole pager: nothing to clear.
        QRegion uncovered(r);
        if (_sliding)
            for (auto it = _heroes.cbegin(); it != _heroes.cend(); ++it) {
                const auto shot = _shots.constFind(it.value());
                if (shot == _shots.cend()) continue;
                const QRect placed(QPoint(pictureX(it.key()), 0), size());
                const QRect part = placed & r;
                if (part.isEmpty()) continue;
                const qreal dpr = shot->devicePixelRatio();
                const QRectF source(QPointF(part.topLeft() - placed.topLeft()) * dpr, QSizeF(part.size()) * dpr);
                p.drawPixmap(QRectF(part), *shot, source);
                uncovered -= part;
            }
        for (const QRect& u : uncovered) p.fillRect(u, Qt::black);
    }
}

void DynamicCarousel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    endSlide();
    _dragging = true;
    _pressPos = event->position();
    _pressPosition = _position;
}

void DynamicCarousel::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging || width() <= 0) return;
    setPosition(_pressPosition - (event->position().x() - _pressPos.x()) / width());
}

void DynamicCarousel::mouseReleaseEvent(QMouseEvent* event) {
    if (!_dragging || event->button() != Qt::LeftButton) return;
    _dragging = false;
    animateTo(std::max(0.0, std::floor(_position + 0.5)), ui::timing::scaled(300));
}

namespace {

// The shade over a page's backdrop.
class HeroShade : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0.0, black(0x66));
        g.setColorAt(0.4, Qt::transparent);
        g.setColorAt(0.8, black(0xCC));
        g.setColorAt(1.0, Qt::black);
        p.fillRect(rect(), g);
    }
};

}  // namespace

QWidget* DynamicCarousel::_buildFeaturedHero(const MoviePtr& item) {
    auto* hero = new QWidget(this);
    hero->setAttribute(Qt::WA_NoMousePropagation, false);
    auto* backdrop = new ui::NetworkImage(hero);
    backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    backdrop->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    backdrop->setLoadingView(ui::LoadingView::Color, Qt::black);
    backdrop->setErrorView(ui::ErrorView::Grey, QString(), Qt::transparent, Qt::black);
    backdrop->setUrl(ImageUtils::getHighResImage(item->imagenUrl().value_or(QString()), 780));
    backdrop->setProperty(ui::kHeroTagProperty, QStringLiteral("featured_") + idText(item));
    const auto settled = [this] {
        if (_backdropSettled) return;
        _backdropSettled = true;
        emit firstBackdropSettled();
    };
    connect(backdrop, &ui::NetworkImage::loaded, this, settled);
    connect(backdrop, &ui::NetworkImage::failed, this, settled);
    // The page's picture shows the backdrop that arrived (at once, should
    // it arrive during a slide).
    const auto repicture = [this, hero] {
        if (!_shots.remove(hero) || !_sliding) return;
        layoutPages();
    };
    connect(backdrop, &ui::NetworkImage::loaded, this, repicture);
    connect(backdrop, &ui::NetworkImage::failed, this, repicture);
    auto* shade = new HeroShade(hero);
    shade->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* column = new QVBoxLayout(shade);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addStretch(1);
    if (item->anio()) {
        auto* badge = ui::label(QStringLiteral("DESTACADO"), shade, 10, QFont::Bold, Qt::white);
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px; padding: 4px 8px;").arg(css(kRed)));
        column->addWidget(badge, 0, Qt::AlignLeft);
    }
    column->addSpacing(8);
    auto* title = ui::label(item->titulo().value_or(QStringLiteral("Sin Título")), shade, 36, QFont::Bold, Qt::white);
    title->setObjectName(QStringLiteral("heroTitle"));
    title->setWordWrap(true);
    title->setLineHeight(1.1);
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(ui::label(subtitleFor(*item), shade, 14, QFont::Normal, white(kWhite70)), 0, Qt::AlignLeft);
    column->addSpacing(40);
    // The button needs input: it is a child of the page, placed over the shade.
    auto* slot = spacer(48, shade);
    slot->setFixedWidth(180);
    column->addWidget(slot, 0, Qt::AlignLeft);

    auto* button = tapTarget(hero);
    styleBox(button, QStringLiteral("VerAhora"), QStringLiteral("background: white; border-radius: 4px;"));
    // Says what it opens.
    button->setAccessibleName(QStringLiteral("Ver ahora: ") + item->titulo().value_or(QStringLiteral("Sin Título")));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(8);
    row->addWidget(ui::iconLabel(QStringLiteral("play_arrow"), 24, Qt::black, button));
    row->addWidget(ui::label(QStringLiteral("Ver ahora"), button, 16, QFont::Bold, Qt::black));
    passClicksThrough(button);
    button->installEventFilter(this);
    QPointer<DynamicCarousel> self(this);
    QPointer<QWidget> page(hero);
    connect(button, &Tappable::tapped, button, [self, page, item] {
        if (!self || !page) return;
        // The store's current object of the title the page shows.
        const MoviePtr shown = self->_heroItems.value(self->_heroes.key(page), item);
        pushPage(self, routes::details(shown, QStringLiteral("featured_") + idText(shown)));
    });

    // Lay the layers out whenever the page is resized.
    struct Layout : QObject {
        QWidget *hero, *backdrop, *shade, *slot, *button;
        Layout(QWidget* h, QWidget* b, QWidget* s, QWidget* sl, QWidget* bt)
            : QObject(h), hero(h), backdrop(b), shade(s), slot(sl), button(bt) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) {
                backdrop->setGeometry(hero->rect());
                shade->setGeometry(hero->rect());
                if (shade->layout()) shade->layout()->activate();
                button->adjustSize();
                button->move(slot->mapTo(hero, QPoint(0, 0)));
                button->raise();
            }
            return false;
        }
    };
    auto* layout = new Layout(hero, backdrop, shade, slot, button);
    hero->installEventFilter(layout);
    shade->installEventFilter(layout);

    // The dots stay above every page.
    if (_dots) _dots->raise();
    return hero;
}

// ==== continue watching ===========================================================

namespace {

constexpr int kHistoryCardWidth = 180;
constexpr int kHistoryRowHeight = 200;

class HistoryOverlay : public QWidget {
public:
    HistoryOverlay(const WatchHistoryItem& entry, QWidget* parent) : QWidget(parent), _entry(entry) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, Qt::transparent);
        g.setColorAt(1, black(0xB3));
        p.fillRect(rect(), g);
        // The play button.
        const QPointF c = QRectF(rect()).center();
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(kRed, 0.8));
        p.drawEllipse(c, 18, 18);
        ui::paintIcon(p, QRectF(c.x() - 10, c.y() - 10, 20, 20), QStringLiteral("play_arrow"), 20, Qt::white);
        // Progress along the bottom edge.
        p.fillRect(QRectF(0, height() - 3, width(), 3), white(kWhite12));
        const double share = _entry.progressPercentage() / 100.0;
        if (share > 0) {
            const QRectF bar(0, height() - 3, share * kHistoryCardWidth, 3);
            p.fillRect(bar.adjusted(0, -1, 1, 1), withOpacity(kRed, 0.5));
            p.fillRect(bar, color(kRed));
        }
        const QString badge = episodeBadgeText(_entry);
        if (!badge.isEmpty()) {
            const QFont f = ui::textFont(10, QFont::Bold);
            const QRectF r(8, 8, QFontMetricsF(f).horizontalAdvance(badge) + 12, 16);
            p.setBrush(withOpacity(kBlueAccent, 0.9));
            p.drawRoundedRect(r, 4, 4);
            p.setPen(Qt::white);
            p.setFont(f);
            p.drawText(r, Qt::AlignCenter, badge);
        }
    }

private:
    WatchHistoryItem _entry;
};

// The face of a continue-watching card (the focus wrapper around it takes
// the taps and the long press).
class HistoryCard : public QWidget {
public:
    explicit HistoryCard(const WatchHistoryItem& entry, QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(kHistoryCardWidth, kHistoryRowHeight - 10);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        auto* picture = new ui::NetworkImage(this);
        picture->setRadii(12, 12, 0, 0);
        picture->setLoadingView(ui::LoadingView::Grey);
        picture->setErrorView(ui::ErrorView::GreyWithIcon, QStringLiteral("movie"), white(kWhite54));
        picture->setUrl(ImageUtils::getHighResImage(entry.imageUrl, 400));
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The tag the details page it may open is given.
        picture->setProperty(ui::kHeroTagProperty, historyHeroTag(entry));
        picture->setProperty(ui::kHeroRadiusProperty, 12.0);
        column->addWidget(picture, 1);
        auto* overlay = new HistoryOverlay(entry, picture);
        picture->installEventFilter(this);
        _overlay = overlay;
        _picture = picture;

        auto* text = new QWidget(this);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* lines = new QVBoxLayout(text);
        lines->setContentsMargins(10, 10, 10, 10);
        lines->setSpacing(2);
        auto* title = ui::label(QString(), text, 13, QFont::Bold, Qt::white);
        title->setText(QFontMetrics(title->font()).elidedText(entry.title, Qt::ElideRight, kHistoryCardWidth - 22));
        lines->addWidget(title);
        auto* row = new QHBoxLayout;
        row->addWidget(ui::label(WatchHistoryProvider::getProgressText(entry), text, 11, QFont::Normal, white(kWhite60)));
        row->addStretch(1);
        row->addWidget(ui::label(progressPercentText(entry), text, 11, QFont::Bold, color(kRed)));
        lines->addLayout(row);
        column->addWidget(text);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _picture && event->type() == QEvent::Resize) _overlay->setGeometry(_picture->rect());
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(white(kWhite10), 1));
        p.setBrush(withOpacity(kGrey900, 0.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QWidget* _overlay;
    QWidget* _picture;
};

}  // namespace

ContinueWatchingRow::ContinueWatchingRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContinueWatchingRow"));
    setAccessibleName(QStringLiteral("Visto Recientemente"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(16, 24, 16, 12);
    headerRow->setSpacing(12);
    auto* badge = new QWidget(_header);
    badge->setFixedSize(34, 34);
    styleBox(badge, QStringLiteral("HistoryBadge"),
             QStringLiteral("border-radius: 17px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, "
                            "stop:1 #D32F4F);")
                 .arg(css(kRed)));
    auto* glow = new QGraphicsDropShadowEffect(badge);
    glow->setColor(withOpacity(kRed, 0.3));
    glow->setBlurRadius(12);
    glow->setOffset(0, 0);
    badge->setGraphicsEffect(glow);
    auto* badgeIcon = ui::iconLabel(QStringLiteral("access_time_filled"), 18, Qt::white, badge);
    badgeIcon->setAlignment(Qt::AlignCenter);
    badgeIcon->setGeometry(0, 0, 34, 34);
    headerRow->addWidget(badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(ui::label(QStringLiteral("Visto Recientemente"), _header, 20, QFont::Bold, Qt::white));
    texts->addWidget(ui::label(QStringLiteral("Continúa donde lo dejaste"), _header, 12, QFont::Normal, white(kWhite60)));
    headerRow->addLayout(texts);
    headerRow->addStretch(1);
    column->addWidget(_header);

    _strip = new ui::HorizontalStrip(this);
    _strip->setFixedHeight(kHistoryRowHeight);
    _strip->setSpacing(16);
    _strip->setContentMargins(16, 0, 16, 10);
    column->addWidget(_strip);

    _openPlayer = [](const PlayerRequest& request) { routes::openPlayer(request); };
    if (MyApp* root = MyApp::of(this)) connect(&root->watchHistoryProvider(), &WatchHistoryProvider::changed, this, &ContinueWatchingRow::redraw);
    redraw();
}

int ContinueWatchingRow::cardCount() const { return _strip->row()->count() - 1; }

QWidget* ContinueWatchingRow::card(int index) const {
    QLayoutItem* item = _strip->row()->itemAt(index);
    return item ? item->widget() : nullptr;
}

void ContinueWatchingRow::redraw() {
    QHBoxLayout* row = _strip->row();
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    MyApp* root = MyApp::of(this);
    const QList<WatchHistoryItem> history = root ? root->watchHistoryProvider().history() : QList<WatchHistoryItem>{};
    for (const WatchHistoryItem& entry : history) _strip->addWidget(_buildContinueWatchingItem(entry));
    row->addStretch(1);
    // An empty history takes no space at all.
    setVisible(!history.isEmpty());
}

QWidget* ContinueWatchingRow::_buildContinueWatchingItem(const WatchHistoryItem& entry) {
    QPointer<ContinueWatchingRow> self(this);
    auto* card = new TVFocusable(
        new HistoryCard(entry),
        [self, entry] {
            if (self) self->resume(entry);
        },
        [self, entry] {
            if (self) self->_showDeleteHistoryDialog(entry);
        },
        TVFocusable::kDefaultScale, 12.0, _strip->content());
    card->setAccessibleName(entry.title);
    card->setCursor(Qt::PointingHandCursor);
    // Black at 30 %, 4 px down, blur 8.
    card->setShadow(black(0x4D), QPointF(0, 4), 8);
    passClicksThrough(card);
    return card;
}

void ContinueWatchingRow::_showDeleteHistoryDialog(const WatchHistoryItem& entry) {
    ui::DialogOptions options;
    options.title = QStringLiteral("Eliminar del historial");
    options.message = QStringLiteral("¿Deseas quitar '") + entry.title + QStringLiteral("' de tu contenido visto recientemente?");
    options.background = grey900();
    ui::DialogAction cancel;
    cancel.text = QStringLiteral("Cancelar");
    cancel.style = ui::ActionStyle::Muted;
    ui::DialogAction remove;
    remove.text = QStringLiteral("Eliminar");
    remove.result = QVariant(true);
    options.actions = {cancel, remove};
    ui::Dialog* dialog = ui::showDialog(this, options);
    QPointer<ContinueWatchingRow> self(this);
    dialog->onClosed([self, entry](const QVariant& result) {
        if (!result.toBool() || !self) return;
        MyApp* root = MyApp::of(self);
        if (!root) return;
        root->watchHistoryProvider().removeItem(entry.movieId, entry.episodeNumber, entry.seasonNumber);
        ui::showSnackBar(self, QStringLiteral("Se ha eliminado del historial local"), ui::SnackKind::Default,
                         ui::SnackDuration::Long);
    });
}

QCoro::Task<void> ContinueWatchingRow::resume(WatchHistoryItem entry) {
    if (_resuming) co_return;
    QPointer<ContinueWatchingRow> self(this);
    MyApp* root = MyApp::of(this);
    if (!root) co_return;
    MoviesProvider& catalogue = root->moviesProvider();
    const MoviePtr title = catalogueTitleFor(entry, catalogue.movieList, catalogue.seriesList, catalogue.animeList);
    const QString videoUrl = entry.videoUrl.value_or(QString());
    // A played download was recorded with its file: it resumes from there
    // while it is still a completed download inside the downloads folder.
    const DownloadProvider& downloads = root->downloadProvider();
    const bool downloadedFile = !streams::isWebAddress(videoUrl) &&
                                player_rules::isCompletedDownloadFile(videoUrl, downloads.downloads(), downloads.folder());

    // Without a saved address (or with one no player may open) the details page opens instead.
    if (videoUrl.isEmpty() || (!streams::isWebAddress(videoUrl) && !downloadedFile)) {
        const QString tag = historyHeroTag(entry);
        pushPage(this, routes::details(title ? title : titleFromEntry(entry), tag, entry.seasonNumber));
        co_return;
    }

    _resuming = true;
    PlayerRequest request;
    request.player = downloadedFile || streams::isDirectStream(videoUrl) ? PlayerRequest::Player::Native
                                                                         : PlayerRequest::Player::WebView;
    ResumePlaylist playlist;
    const QString titleId = episodes::titleIdOf(entry.movieId);
    try {
        if (entry.type == QLatin1String("series")) {
            if (title && !title->episodes().isEmpty()) {
                playlist = playlistFromOwnEpisodes(*title, entry.seasonNumber, entry.episodeNumber);
            } else {
                ApiService api;
                const QList<QJsonObject> seasons = co_await api.getSeasons(titleId);
                if (!self) co_return;
                if (const auto season = chooseSeasonRow(seasons, entry.seasonNumber)) {
                    const QJsonValue id = season->value(QLatin1String("id"));
                    const double d = id.toDouble();
                    if (!id.isDouble() || d != std::floor(d) || std::abs(d) > 9.0e15)
                        throw std::runtime_error("the season id is not an integer");
                    const QList<QJsonObject> rows = co_await api.getEpisodes(qint64(d));
                    if (!self) co_return;
                    if (!rows.isEmpty())
                        playlist = playlistFromEpisodeRows(rows, *season, entry.episodeNumber);
                }
            }
        } else if (entry.type == QLatin1String("anime")) {
            logLine(QStringLiteral("📺 Intentando reconstruir playlist para ANIME: ") + entry.movieId);
            ApiService api;
            const MoviePtr anime = co_await api.getAnimeDetail(titleId);
            if (!self) co_return;
            if (anime && !anime->episodes().isEmpty())
                playlist = playlistFromAnimeEpisodes(anime->episodes(), entry.episodeNumber);
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error loading playlist from history: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    _resuming = false;

    request.videoUrl = videoUrl;
    request.title = entry.title;
    request.playlist = playlist.entries;
    request.initialIndex = playlist.index;
    request.episodeNumber = entry.episodeNumber;
    request.seasonNumber = entry.seasonNumber;
    request.isOffline = false;
    request.movieId = entry.movieId;
    request.imageUrl = entry.imageUrl;
    request.type = entry.type;
    if (_openPlayer) _openPlayer(request);
}

// ==== HomeTab ======================================================================

// One poster row of the page with its header, built once and then updated
// in place: its model follows the row's list, so the row keeps its scroll
// position, its current card and its focus look.
struct HomeTabRow {
    QString key;
    QString title;
    QWidget* header = nullptr;  // the padded section header
    QWidget* box = nullptr;     // the padded row view
    QWidget* empty = nullptr;   // what an empty list shows instead
    PosterRowView* view = nullptr;
    TitleListModel* model = nullptr;
    PosterRowDelegate* delegate = nullptr;
    QList<MoviePtr> headerList;  // what the header opens
};

HomeTab::~HomeTab() = default;

HomeTab::BodyState HomeTab::bodyStateFor(bool isLoading, bool hasError, bool movieListEmpty) {
    if (isLoading && movieListEmpty) return BodyState::Skeleton;
    if (hasError && movieListEmpty) return BodyState::Error;
    return BodyState::Content;
}

QList<MoviePtr> HomeTab::popularItems(const QList<MoviePtr>& trending) {
    constexpr int kSkipped = 10;
    QList<MoviePtr> viewed;
    viewed.reserve(qMax<qsizetype>(0, trending.size() - kSkipped));
    int skipped = 0;
    for (const MoviePtr& m : trending) {
        if (m->vistas() <= 0) continue;
        if (skipped < kSkipped)
            ++skipped;
        else
            viewed << m;
    }
    return viewed;
}

QString HomeTab::ageText(const std::optional<QDateTime>& createdAt, const QDateTime& now) {
    if (!createdAt || !createdAt->isValid()) return QStringLiteral("Reciente");
    const qint64 days = std::max<qint64>(0, createdAt->msecsTo(now) / (24LL * 3600 * 1000));
    if (days == 0) return QStringLiteral("Hoy");
    if (days == 1) return QStringLiteral("Ayer");
    return QStringLiteral("Hace ") + QString::number(days) + QStringLiteral(" días");
}

QString HomeTab::kindChipText(const QString& type) {
    if (type == QLatin1String("series")) return QStringLiteral("Serie");
    if (type == QLatin1String("anime")) return QStringLiteral("Anime");
    return QStringLiteral("Película");
}

QSet<QString> HomeTab::top10Ids(const QList<MoviePtr>& top10) {
    QSet<QString> ids;
    for (const MoviePtr& m : top10)
        if (m->id()) ids.insert(*m->id());
    return ids;
}

HomeTab::HomeTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HomeTab"));
    setAccessibleName(QStringLiteral("Inicio"));
    blackPage(this);

    _body = new QStackedWidget(this);
    _body->addWidget(buildSkeleton());
    _body->addWidget(buildErrorView());

    auto* scroll = new QScrollArea(_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _content = new QWidget;
    blackPage(_content);
    _contentColumn = new QVBoxLayout(_content);
    _contentColumn->setContentsMargins(0, 0, 0, 0);
    _contentColumn->setSpacing(0);

    _offlineBanner = new QWidget(_content);
    styleBox(_offlineBanner, QStringLiteral("OfflineBanner"), QStringLiteral("background: #FF6D00;"));
    auto* bannerRow = new QHBoxLayout(_offlineBanner);
    bannerRow->setContentsMargins(16, 4, 16, 4);
    bannerRow->setSpacing(8);
    bannerRow->addStretch(1);
    bannerRow->addWidget(ui::iconLabel(QStringLiteral("wifi_off"), 16, Qt::white, _offlineBanner));
    bannerRow->addWidget(ui::label(QStringLiteral("Modo Offline - Mostrando contenido guardado"), _offlineBanner, 12,
                                   QFont::Bold, Qt::white));
    bannerRow->addStretch(1);
    _contentColumn->addWidget(_offlineBanner);
    _contentColumn->addWidget(spacer(66, _content));

    _carousel = new DynamicCarousel({}, _content);
    _contentColumn->addWidget(_carousel);
    _continueRow = new ContinueWatchingRow(_content);
    _contentColumn->addWidget(_continueRow);
    _contentColumn->addWidget(spacer(12, _content));
    _rows = new QWidget(_content);
    new QVBoxLayout(_rows);
    _rows->layout()->setContentsMargins(0, 0, 0, 0);
    _rows->layout()->setSpacing(0);
    _contentColumn->addWidget(_rows);
    _contentColumn->addWidget(spacer(100, _content));
    _contentColumn->addStretch(1);
    scroll->setWidget(_content);
    _body->addWidget(scroll);

    // The app bar lies over the content.
    _appBar = new QWidget(this);
    auto* bar = new QHBoxLayout(_appBar);
    bar->setContentsMargins(4, 0, 0, 0);
    bar->setSpacing(0);
    auto* menu = ui::makeIconButton(QStringLiteral("menu"), _appBar);
    menu->setObjectName(QStringLiteral("MenuButton"));
    menu->setAccessibleName(QStringLiteral("Menú"));
    connect(menu, &QPushButton::clicked, this, [this] { CustomDrawer::open(this); });
    bar->addWidget(menu);
    auto* brand = ui::label(QStringLiteral("Reelvane"), _appBar, 24, QFont::Bold, color(kRed));
    auto* shadow = new QGraphicsDropShadowEffect(brand);
    shadow->setColor(Qt::black);
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(4);
    brand->setGraphicsEffect(shadow);
    bar->addSpacing(12);
    bar->addWidget(brand);
    bar->addStretch(1);
    auto* search = ui::makeIconButton(QStringLiteral("search"), _appBar);
    search->setAccessibleName(QStringLiteral("Buscar"));
    connect(search, &QPushButton::clicked, this, [this] { pushPage(this, routes::search()); });
    auto* notifications = ui::makeIconButton(QStringLiteral("notifications_none"), _appBar);
    notifications->setAccessibleName(QStringLiteral("Estrenos Recientes"));
    connect(notifications, &QPushButton::clicked, this, &HomeTab::_showNotificationsSheet);
    auto* favourites = ui::makeIconButton(QStringLiteral("favorite_border"), _appBar);
    favourites->setAccessibleName(QStringLiteral("Mi Lista"));
    connect(favourites, &QPushButton::clicked, this, [this] { pushPage(this, routes::favorites()); });
    bar->addWidget(search);
    bar->addWidget(notifications);
    bar->addWidget(favourites);
    auto* avatarBox = tapTarget(_appBar);
    avatarBox->setAccessibleName(QStringLiteral("Cambiar perfil"));
    avatarBox->setFixedSize(32 + 16 + 8, 52);
    _avatar = new ui::NetworkImage(avatarBox);
    _avatar->setGeometry(8, 10, 32, 32);
    _avatar->setCircle(true);
    _avatar->setLoadingView(ui::LoadingView::Grey);
    _avatar->setErrorView(ui::ErrorView::GreyWithIcon, QStringLiteral("person"), white(kWhite54));
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* ring = new QWidget(avatarBox);
    styleBox(ring, QStringLiteral("AvatarRing"),
             QStringLiteral("border: 1.5px solid %1; border-radius: 17px; background: transparent;").arg(css(white(kWhite24))));
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring->setGeometry(7, 9, 34, 34);
    connect(avatarBox, &Tappable::tapped, avatarBox, [this] { pushPage(this, routes::profileSelection()); });
    bar->addWidget(avatarBox);
    _appBar->setFixedHeight(56);
    _appBar->raise();
    // Tab reads the page from the top: the app bar, which lies over the
    // content, comes first whatever was built later.
    ui::setReadingOrder(this, {_appBar});

    MyApp* root = MyApp::of(this);
    if (root) {
        connect(&root->moviesProvider(), &MoviesProvider::changed, this, &HomeTab::redraw);
        connect(&root->authProvider(), &AuthProvider::changed, this, &HomeTab::redrawAvatar);
    }
    redraw();
    redrawAvatar();
}

QWidget* HomeTab::buildSkeleton() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = blackPage(new QWidget);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CarouselShimmer(page));
    for (const QString& title : {QStringLiteral("Cargando..."), QStringLiteral("...")}) {
        column->addWidget(_buildSection(title, [] { return QList<MoviePtr>{}; }));
        auto* row = new QWidget(page);
        row->setFixedHeight(220);
        auto* cards = new QHBoxLayout(row);
        cards->setContentsMargins(16, 0, 16, 0);
        cards->setSpacing(0);
        for (int i = 0; i < 5; ++i) cards->addWidget(new MovieCardShimmer(row));
        cards->addStretch(1);
        column->addWidget(row);
    }
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* HomeTab::buildErrorView() {
    auto* page = blackPage(new QWidget);
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* icon = ui::iconLabel(QStringLiteral("error_outline"), 48, color(kRed), page);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    _errorText = ui::label(QString(), page, 14, QFont::Normal, Qt::white);
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    column->addWidget(_errorText, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* retry = ui::makeButton(QStringLiteral("Reintentar"), ui::ButtonStyle::Primary, page);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (MyApp* root = MyApp::of(this)) root->moviesProvider().fetchMovies();
    });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

void HomeTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _body->setGeometry(rect());
    _appBar->setGeometry(0, 0, width(), _appBar->height());
    _appBar->raise();
}

void HomeTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_onboardingChecked) return;
    _onboardingChecked = true;
    QPointer<HomeTab> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_checkOnboarding();
    });
}

void HomeTab::_checkOnboarding() {
    try {
        NotificationService::instance().initialize();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error checking onboarding: ") + QString::fromUtf8(e.what()));
    }
}

QStringList HomeTab::sectionTitles() const {
    QStringList titles;
    if (_state != BodyState::Content) return titles;
    for (const auto& row : _rowList)
        if (!row->header->isHidden()) titles << row->title;
    return titles;
}

void HomeTab::redrawAvatar() {
    MyApp* root = MyApp::of(this);
    QString value;
    if (root && root->hasAuthProvider()) {
        if (const auto& profile = root->authProvider().activeProfile()) value = profile->value(QStringLiteral("avatar_url")).toString();
    }
    _avatar->setUrl(getAvatarUrl(value));
}


void HomeTab::buildRows() {
    if (!_rowList.empty()) return;
    auto* rows = static_cast<QVBoxLayout*>(_rows->layout());
    _top10Section = _buildTop10Section({});
    rows->addWidget(_top10Section);
    const std::pair<const char*, const char*> keys[] = {
        {"para_ti", "Para Ti ⭐"}, {"tendencias", "Tendencias 🔥"}, {"recientes", "Recientes"}, {"populares", "Populares"}};
    for (const auto& [key, title] : keys) {
        auto row = std::make_unique<HomeTabRow>();
        row->key = QString::fromLatin1(key);
        row->title = QString::fromUtf8(title);
        HomeTabRow* r = row.get();
        row->header = _buildSection(row->title, [r] { return r->headerList; });
        rows->addWidget(row->header);
        row->box = _buildHorizontalList({}, row->key, {});
        row->view = row->box->findChild<PosterRowView*>();
        // Named as its header reads, without the emoji.
        row->view->setAccessibleName(ui::spokenText(row->title));
        row->model = static_cast<TitleListModel*>(row->view->model());
        row->delegate = static_cast<PosterRowDelegate*>(row->view->itemDelegate());
        rows->addWidget(row->box);
        row->empty = spacer(180, _rows);
        row->empty->setObjectName(QStringLiteral("emptyRow:") + row->key);
        rows->addWidget(row->empty);
        _rowList.push_back(std::move(row));
    }
}

void HomeTab::showRow(HomeTabRow& row, bool shown, const QList<MoviePtr>& list, const QList<MoviePtr>& headerList,
                      const QSet<QString>& top10) {
    row.header->setVisible(shown);
    row.headerList = headerList;
    row.model->setTitles(list);
    if (row.delegate->style().top10Ids != top10) {
        row.delegate->setTop10Ids(top10);
        row.view->viewport()->update();
    }
    row.box->setVisible(shown && !list.isEmpty());
    row.empty->setVisible(shown && list.isEmpty());
}

void HomeTab::redraw() {
    MyApp* root = MyApp::of(this);
    if (!root) return;
    MoviesProvider& catalogue = root->moviesProvider();
    _state = bodyStateFor(catalogue.isLoading, catalogue.errorMessage.has_value(), catalogue.movieList.isEmpty());
    if (_state == BodyState::Skeleton) {
        _body->setCurrentIndex(0);
        return;
    }
    if (_state == BodyState::Error) {
        _errorText->setText(QStringLiteral("Error: ") + catalogue.errorMessage.value_or(QString()));
        _body->setCurrentIndex(1);
        return;
    }
    // The content is built once; a notification updates it where it changed.
    _body->setCurrentIndex(2);
    _offlineBanner->setVisible(catalogue.isOffline);
    _carousel->setVisible(!catalogue.carouselMix.isEmpty());
    if (!catalogue.carouselMix.isEmpty()) _carousel->setItems(catalogue.carouselMix);

    buildRows();
    // The Top 10 is worked out again only when the lists it ranks changed.
    const int week = MoviesProvider::weekOfYear(QDateTime::currentDateTime());
    if (!_top10From || !catalogue.movieList.isSharedWith(_top10From->movies) ||
        !catalogue.seriesList.isSharedWith(_top10From->series) || !catalogue.animeList.isSharedWith(_top10From->anime) ||
        _top10From->week != week) {
        _top10From = Top10From{catalogue.movieList, catalogue.seriesList, catalogue.animeList, week, catalogue.top10Global()};
    }
    const QList<MoviePtr>& top10 = _top10From->top10;
    syncTop10(top10);
    watchFirstContent(top10.isEmpty() ? nullptr : _top10Section);
    const QSet<QString> marks = top10Ids(top10);
    // Favourites are read here, not followed: their change alone redraws nothing.
    const QList<MoviePtr> forYou = catalogue.getRecommendations(root->favoritesProvider().favoriteItems());
    showRow(*_rowList[0], !forYou.isEmpty(), forYou, forYou, marks);
    showRow(*_rowList[1], true, catalogue.trending, catalogue.trending, marks);
    showRow(*_rowList[2], true, catalogue.recentlyAdded, catalogue.recentlyAdded, marks);
    // Its header opens the whole trending list, not the shortened one.
    showRow(*_rowList[3], true, popularItems(catalogue.trending), catalogue.trending, marks);
}

QWidget* HomeTab::_buildSection(const QString& title, std::function<QList<MoviePtr>()> list) {
    auto* outer = new QWidget;
    auto* pad = new QHBoxLayout(outer);
    pad->setContentsMargins(16, 24, 16, 12);
    auto* face = new QWidget;
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(ui::label(title, face, 20, QFont::Bold, Qt::white));
    row->addStretch(1);
    row->addWidget(ui::iconLabel(QStringLiteral("arrow_forward_ios"), 14, white(kWhite54), face));
    QPointer<HomeTab> self(this);
    auto* header = new TVFocusable(
        face,
        [self, title, list = std::move(list)] {
            if (self) pushPage(self, routes::section(title, list()));
        },
        {}, TVFocusable::kDefaultScale, std::nullopt, outer);
    header->setObjectName(QStringLiteral("section:") + title);
    header->setAccessibleName(ui::spokenText(title));
    header->setCursor(Qt::PointingHandCursor);
    passClicksThrough(header);
    pad->addWidget(header);
    return outer;
}

QWidget* HomeTab::_buildHorizontalList(const QList<MoviePtr>& list, const QString& rowKey, const QSet<QString>& top10) {
    auto* outer = new QWidget;
    auto* pad = new QHBoxLayout(outer);
    pad->setContentsMargins(16, 0, 16, 0);
    auto* model = new TitleListModel(outer);
    model->setTitles(list);
    QPointer<HomeTab> self(this);
    const auto open = [self, model, rowKey](const QModelIndex& index) {
        if (!self || !index.isValid()) return;
        const MoviePtr m = model->titleAt(index.row());
        if (m) self->_openDetails(m, rowKey + QLatin1Char('_') + idText(m));
    };
    auto* view = new PosterRowView(open, outer);
    view->setObjectName(QStringLiteral("row:") + rowKey);
    view->setAccessibleName(rowKey);
    model->setParent(view);
    view->setModel(model);
    // A new list keeps the row's place.
    poster::keepPlace(view, model, [view] { view->layoutNow(); }, poster::Anchor::FirstShown);
    auto* delegate = new PosterRowDelegate(top10, view);
    view->setItemDelegate(delegate);
    poster::followImages(view, delegate);
    // The poster flies into the details page it opens.
    poster::sharePosters(view, delegate, rowKey + QLatin1Char('_'), QPoint(kPosterCardMargin, kPosterCardMargin));
    pad->addWidget(view);
    return outer;
}

QWidget* HomeTab::_buildTop10Section(const QList<MoviePtr>& list) {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("Top10"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    header->setSpacing(10);
    header->addWidget(ui::iconLabel(QStringLiteral("trending_up"), 24, color(kRed), section));
    header->addWidget(ui::label(QStringLiteral("Top 10 en Reelvane hoy"), section, 22, QFont::Bold, Qt::white));
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(20);
    _top10Strip = new ui::HorizontalStrip(section);
    _top10Strip->setObjectName(QStringLiteral("Top10Strip"));
    // The row is as high as a card; the card carries its own right margin.
    _top10Strip->setFixedHeight(Top10Card::kCardHeight);
    _top10Strip->setSpacing(0);
    _top10Strip->setContentMargins(35, 0, 16, 0);
    column->addWidget(_top10Strip);
    _top10Section = section;
    syncTop10(list);
    return section;
}

void HomeTab::syncTop10(const QList<MoviePtr>& list) {
    // Card by card: a card whose title keeps its rank and looks the same
    // stays, with the strip's scroll position and the keyboard focus.
    QStringList keys;
    for (const MoviePtr& m : list) keys << listTitleKey(*m);
    _top10Strip->syncWidgets(
        keys, [](QWidget* w) { return listTitleKey(*static_cast<Top10Card*>(w)->movie()); },
        [&](QWidget* w, int i) {
            auto* card = static_cast<Top10Card*>(w);
            return card->rank() == i + 1 && sameTitleFacts(*card->movie(), *list[i]);
        },
        [&](int i) { return new Top10Card(list[i], i + 1, _top10Strip->content()); });
    // An empty list gives nothing: no header, no space.
    _top10Section->setVisible(!list.isEmpty());
}

void HomeTab::watchFirstContent(QWidget* top10) {
    if (_firstContentPending >= 0 || !top10 || _carousel->items().isEmpty()) return;
    _firstContentPending = _carousel->backdropSettled() ? 1 : 2;  // one more for the posters' count below
    const auto done = [this] {
        if (--_firstContentPending != 0) return;
        static bool logged = false;
        if (!logged) logLine(QStringLiteral("Start-up: home content painted"));
        logged = true;
        // Once the home page has settled (its hidden neighbours built too),
        // the video player's libraries load on a worker thread, so that the
        // first video costs what a later one does. Asked again, nothing more.
        QTimer::singleShot(kVideoPreloadAfterMs, qApp, [] {
            if (auto* players = platform::service<engine::VideoPlayerFactory>()) players->preload();
        });
    };
    connect(_carousel, &DynamicCarousel::firstBackdropSettled, this, done);
    // Once laid out: the Top 10 posters that are on screen.
    QPointer<QWidget> row(top10);
    QTimer::singleShot(0, this, [this, row, done] {
        if (row) {
            for (Top10Card* card : row->findChildren<Top10Card*>()) {
                ui::NetworkImage* poster = card->poster();
                if (poster->visibleRegion().isEmpty()) continue;
                if (poster->state() == ui::NetworkImage::State::Loaded || poster->state() == ui::NetworkImage::State::Failed)
                    continue;
                ++_firstContentPending;
                auto once = std::make_shared<bool>(false);
                const auto settle = [done, once] {
                    if (*once) return;
                    *once = true;
                    done();
                };
                connect(poster, &ui::NetworkImage::loaded, this, settle);
                connect(poster, &ui::NetworkImage::failed, this, settle);
            }
        }
        done();
    });
}

void HomeTab::_openDetails(const MoviePtr& item, const QString& heroTag) {
    details_opener::open(this, item, heroTag);
}

void HomeTab::_showNotificationsSheet() {
    MyApp* root = MyApp::of(this);
    if (!root) return;
    // A snapshot: the sheet does not follow later changes.
    const QList<MoviePtr> items = root->moviesProvider().recentlyAdded.mid(0, 10);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ReleasesSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 4, 20, 24);
    column->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(ui::label(QStringLiteral("Estrenos Recientes 🍿"), content, 20, QFont::Bold, Qt::white));
    titleRow->addStretch(1);
    auto* close = ui::makeIconButton(QStringLiteral("close"), content, 24, white(kWhite70));
    close->setAccessibleName(QStringLiteral("Cerrar"));
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    column->addSpacing(12);

    ui::SheetOptions options;
    options.accessibleName = QStringLiteral("Estrenos Recientes");
    options.background = QColor(0x14, 0x14, 0x14);
    options.topRadius = 24;
    options.heightFraction = 0.75;
    options.maxWidth = 0;
    // The title row stays; the list scrolls below it.
    options.scrollsContent = false;

    if (items.isEmpty()) {
        column->addStretch(1);
        auto* none = ui::label(QStringLiteral("No hay estrenos recientes por el momento."), content, 14, QFont::Normal,
                               white(kWhite38));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
        column->addStretch(1);
    }
    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    QScrollArea* listArea = ui::makeScrollArea(list, content);
    listArea->setObjectName(QStringLiteral("ReleasesList"));
    listArea->setVisible(!items.isEmpty());
    if (!items.isEmpty()) column->addWidget(listArea, 1);
    QList<QPair<Tappable*, MoviePtr>> cards;
    const QDateTime now = QDateTime::currentDateTime();
    for (const MoviePtr& item : items) {
        auto* card = tapTarget(list);
        styleBox(card, QStringLiteral("ReleaseCard"),
                 QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;").arg(css(white(0x08)), css(white(kWhite10))));
        const QString title = item->titulo().value_or(QStringLiteral("Sin título"));
        card->setAccessibleName(title);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(12);
        auto* poster = new ui::NetworkImage(card);
        poster->setFixedSize(50, 75);
        poster->setRadius(8);
        poster->setErrorView(ui::ErrorView::GreyWithIcon, QStringLiteral("movie"), white(kWhite38), white(kWhite10));
        poster->setUrl(item->imagenUrl().value_or(QString()));
        row->addWidget(poster);
        // The title, then 4 px below it the kind chip and the age.
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addStretch(1);
        auto* name = ui::label(title, card, 14, QFont::Bold, Qt::white);
        name->setText(QFontMetrics(name->font()).elidedText(title, Qt::ElideRight, 600));
        texts->addWidget(name);
        auto* meta = new QHBoxLayout;
        meta->setSpacing(8);
        const QString type = item->type().value_or(QString());
        const QRgb accent = type == QLatin1String("series") ? kBlueAccent
                            : type == QLatin1String("anime") ? kPurpleAccent
                                                              : kRedAccent;
        auto* chip = ui::label(kindChipText(type), card, 10, QFont::Bold, color(accent));
        chip->setObjectName(QStringLiteral("ReleaseKind"));
        chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px; padding: 2px 6px; color: %2;")
                                .arg(css(withOpacity(accent, 0.2)), css(accent)));
        // As large as its text and padding, not stretched by the row.
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        meta->addWidget(chip);
        std::optional<QDateTime> created;
        if (item->createdAt()) created = item->createdAt()->toDateTime();
        meta->addWidget(ui::label(ageText(created, now), card, 11, QFont::Normal, white(kWhite38)));
        meta->addStretch(1);
        texts->addLayout(meta);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        row->addWidget(ui::iconLabel(QStringLiteral("arrow_forward_ios"), 16, white(kWhite38), card));
        passClicksThrough(card);
        listColumn->addSpacing(6);
        listColumn->addWidget(card);
        listColumn->addSpacing(6);
        cards << qMakePair(card, item);
    }
    listColumn->addStretch(1);

    QPointer<ui::BottomSheet> sheet = ui::showBottomSheet(this, content, options);
    connect(close, &QPushButton::clicked, sheet, [sheet] {
        if (sheet) sheet->close();
    });
    QPointer<HomeTab> self(this);
    for (const auto& [card, item] : cards) {
        const MoviePtr movie = item;
        connect(card, &Tappable::tapped, card, [self, sheet, movie] {
            if (sheet) sheet->close();
            if (self) pushPage(self, routes::details(movie));
        });
    }
}
