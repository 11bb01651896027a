/*
 * Shows the download store's list as two sections, running downloads above finished ones, and
 * falls back to an empty state when the list is empty. A store change only marks the screen dirty
 * and starts a single-shot timer. When the timer fires, a visible screen syncs at once, while a
 * hidden one waits for its next show event. sync keeps one tile per id in _active or _completed
 * and updates existing tiles in place. It lays the list out again only when the sequence of kinds
 * and ids in _order changes. Tile buttons open cancel or delete dialogs that reach the store by
 * id, or hand a player request to the injected opener.
 */
#include "app/screens/downloads_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_root.h"
#include "app/navigation/routes.h"
#include "app/widgets/download_tiles.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/modal.h"
#include "ui/palette.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

using namespace ui::palette;

// Delegates to the main constructor with the application's download provider and an opener that
// routes the request to routes::openPlayer.
DownloadsScreen::DownloadsScreen(QWidget* parent)
    : DownloadsScreen(MyApp::instance()->downloadProvider(), [](const PlayerRequest& r) { routes::openPlayer(r); },
                      parent) {}

DownloadsScreen::DownloadsScreen(DownloadProvider& store, PlayerOpener openPlayer, QWidget* parent)
    : QWidget(parent), _store(&store), _openPlayer(std::move(openPlayer)) {
    setObjectName(QStringLiteral("DownloadsScreen"));
    setAccessibleName(QStringLiteral("Mis Descargas"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // The timer is single-shot, and scheduleSync never restarts it while it runs. So the first
    // notification starts a 100 ms window and later ones fold into it: ten chunk notifications
    // inside that window give one sync.
    _refresh = new QTimer(this);
    _refresh->setSingleShot(true);
    _refresh->setInterval(kRefreshIntervalMs);
    connect(_refresh, &QTimer::timeout, this, [this] {
        // A hidden screen only stays dirty; showEvent applies the list once the screen appears.
        if (isVisible())
            sync();
        else
            _dirty = true;
    });
    connect(&store, &DownloadProvider::changed, this, &DownloadsScreen::scheduleSync);
    // A failed transfer leaves the list; say so, as the details page does.
    connect(&store, &DownloadProvider::failed, this, [this](const QString&) {
        // The failure text passed by the signal is ignored, and nothing is shown while the screen
        // is hidden.
        if (isVisible()) ui::showSnackBar(this, QStringLiteral("Error en la descarga"), ui::SnackKind::Error);
    });
    // build must come before sync, since sync writes to the count labels, the stack and _list that
    // build creates.
    build();
    sync();
}

// Points the native player at the file's local path as its video address, flags it offline, and
// always sends type "movie" and index 0.
PlayerRequest DownloadsScreen::playerRequestFor(const DownloadItem& item) {
    PlayerRequest r;
    r.player = PlayerRequest::Player::Native;
    r.videoUrl = item.localPath;
    r.title = item.title;
    r.initialIndex = 0;
    r.movieId = item.id;
    r.imageUrl = item.imageUrl;
    r.type = QStringLiteral("movie");
    r.isOffline = true;
    return r;
}

void DownloadsScreen::scheduleSync() {
    // The flag is set even when the timer is already running, so a showEvent that arrives before
    // the timeout still syncs.
    _dirty = true;
    if (!_refresh->isActive()) _refresh->start();
}

void DownloadsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_dirty) sync();
}

QWidget* DownloadsScreen::sectionHeader(const QString& title, QLabel** titleLabel, QLabel** countLabel) {
    // Parented to _listHost, so build must create _listHost first; the labels are returned through
    // the two out-parameters.
    auto* header = new QWidget(_listHost);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 8, 4, 4);
    row->setSpacing(8);
    *titleLabel = ui::label(title, header, 17, QFont::Bold, Qt::white);
    row->addWidget(*titleLabel);
    *countLabel = ui::label(QString(), header, 11, QFont::Bold, Qt::white);
    (*countLabel)->setStyleSheet(QStringLiteral("background:%1;border-radius:9px;padding:1px 8px;").arg(css(kRed)));
    row->addWidget(*countLabel);
    row->addStretch(1);
    return header;
}

void DownloadsScreen::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new ui::AppBar(QStringLiteral("Mis Descargas"), this);
    root->addWidget(bar);
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette lp = line->palette();
    lp.setColor(QPalette::Window, white(kWhite12));
    line->setPalette(lp);
    root->addWidget(line);

    auto* body = new QWidget(this);
    _stack = new QStackedLayout(body);
    root->addWidget(body, 1);

    _empty = new QWidget(body);
    _empty->setObjectName(QStringLiteral("emptyState"));
    auto* empty = new QVBoxLayout(_empty);
    empty->setAlignment(Qt::AlignCenter);
    empty->setSpacing(16);
    auto* circle = ui::iconLabel(QStringLiteral("download_for_offline"), 72, white(kWhite38), _empty);
    circle->setFixedSize(140, 140);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(QStringLiteral("background:%1;border-radius:70px;").arg(css(white(0x0D))));
    empty->addWidget(circle, 0, Qt::AlignHCenter);
    empty->addWidget(ui::label(QStringLiteral("Sin descargas aún"), _empty, 20, QFont::Bold, Qt::white), 0,
                     Qt::AlignHCenter);
    auto* hint = ui::label(QStringLiteral("El contenido Premium puede descargarse\npara verlo sin conexión."), _empty,
                           14, QFont::Normal, white(kWhite54));
    hint->setAlignment(Qt::AlignCenter);
    empty->addWidget(hint, 0, Qt::AlignHCenter);
    _stack->addWidget(_empty);

    _scroll = new QScrollArea(body);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below takes ownership of it.
    _listHost = new QWidget;
    _listHost->setObjectName(QStringLiteral("downloadList"));
    _list = new QVBoxLayout(_listHost);
    _list->setContentsMargins(16, 12, 16, 16);
    _list->setSpacing(10);
    // The section headers and the gap are children of _listHost but enter _list only in sync,
    // which places them by what the list holds.
    _runningSection = sectionHeader(QStringLiteral("Descargando"), &_runningHeader, &_runningCount);
    _gap = new QWidget(_listHost);
    _gap->setFixedHeight(14);
    _finishedSection = sectionHeader(QStringLiteral("Disponibles offline"), &_finishedHeader, &_finishedCount);
    _list->addStretch(1);
    _scroll->setWidget(_listHost);
    _stack->addWidget(_scroll);
}

void DownloadsScreen::sync() {
    // Cleared first, so a sync from any caller satisfies a pending timer or show event. A null
    // _store means the provider is gone, and the tiles stay as they were.
    _dirty = false;
    if (!_store) return;
    const QList<DownloadItem>& items = _store->downloads();
    QStringList order;
    QSet<QString> running, finished;
    // Keys are running ids with "a:" first, then completed ids with "c:", each in store order. For
    // example, a store holding [X done, Y running] gives ["a:Y","c:X"].
    for (const DownloadItem& item : items)
        if (!item.isCompleted) {
            order << QStringLiteral("a:") + item.id;
            running.insert(item.id);
        }
    for (const DownloadItem& item : items)
        if (item.isCompleted) {
            order << QStringLiteral("c:") + item.id;
            finished.insert(item.id);
        }

    // Tiles whose item left (or changed sections) go.
    for (auto it = _active.begin(); it != _active.end();) {
        if (!running.contains(it.key())) {
            it.value()->deleteLater();
            it = _active.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _completed.begin(); it != _completed.end();) {
        if (!finished.contains(it.key())) {
            it.value()->deleteLater();
            it = _completed.erase(it);
        } else {
            ++it;
        }
    }
    // The others change in place; new ones are made.
    for (const DownloadItem& item : items) {
        if (!item.isCompleted) {
            // QHash::value yields nullptr for an unknown id, which sends the code to the branch
            // that creates a tile.
            if (ActiveDownloadTile* tile = _active.value(item.id)) {
                tile->update(item);
            } else {
                tile = new ActiveDownloadTile(item, _listHost);
                connect(tile, &ActiveDownloadTile::cancelPressed, this,
                        [this](const DownloadItem& i) { showCancelDialog(i); });
                _active.insert(item.id, tile);
            }
        } else {
            if (CompletedDownloadTile* tile = _completed.value(item.id)) {
                tile->update(item);
            } else {
                tile = new CompletedDownloadTile(item, _listHost);
                connect(tile, &CompletedDownloadTile::deletePressed, this,
                        [this](const DownloadItem& i) { showDeleteDialog(i); });
                connect(tile, &CompletedDownloadTile::playPressed, this,
                        [this](const DownloadItem& i) { openPlayer(i); });
                _completed.insert(item.id, tile);
            }
        }
    }
    // Counts come from the id sets, so a repeated id counts once.
    _runningCount->setText(QString::number(running.size()));
    _finishedCount->setText(QString::number(finished.size()));
    _stack->setCurrentWidget(items.isEmpty() ? _empty : static_cast<QWidget*>(_scroll));

    // A progress-only change keeps the same order, so it ends here after the in-place tile
    // updates, with no relayout.
    if (order == _order) return;
    _order = order;
    // Lay the list out again only when its make-up changed.
    while (_list->count() > 0) delete _list->takeAt(0);
    int at = 0;
    const bool anyRunning = !running.isEmpty();
    _runningSection->setVisible(anyRunning);
    if (anyRunning) {
        _list->insertWidget(at++, _runningSection);
        for (const DownloadItem& item : items)
            if (!item.isCompleted) _list->insertWidget(at++, _active.value(item.id));
    }
    const bool anyFinished = !finished.isEmpty();
    // The gap appears only when both sections are shown.
    _gap->setVisible(anyFinished && anyRunning);
    _finishedSection->setVisible(anyFinished);
    if (anyFinished) {
        if (anyRunning) _list->insertWidget(at++, _gap);
        _list->insertWidget(at++, _finishedSection);
        for (const DownloadItem& item : items)
            if (item.isCompleted) _list->insertWidget(at++, _completed.value(item.id));
    }
    _list->addStretch(1);
    // A tile created under an already visible parent stays hidden until it is shown, so every kept
    // tile is shown explicitly.
    for (ActiveDownloadTile* t : std::as_const(_active)) t->show();
    for (CompletedDownloadTile* t : std::as_const(_completed)) t->show();
}

bool DownloadsScreen::showsEmptyState() const { return _stack->currentWidget() == _empty; }

// Follows _order, so tiles come back in layout order; mid(2) strips the "a:" prefix.
QList<ActiveDownloadTile*> DownloadsScreen::activeTiles() const {
    QList<ActiveDownloadTile*> out;
    for (const QString& key : _order)
        if (key.startsWith(QLatin1String("a:"))) out << _active.value(key.mid(2));
    return out;
}

QList<CompletedDownloadTile*> DownloadsScreen::completedTiles() const {
    QList<CompletedDownloadTile*> out;
    for (const QString& key : _order)
        if (key.startsWith(QLatin1String("c:"))) out << _completed.value(key.mid(2));
    return out;
}

// isVisible also needs every ancestor shown, so this returns an empty string while the screen
// itself is hidden, as well as when the section is hidden.
QString DownloadsScreen::runningCountText() const { return _runningSection->isVisible() ? _runningCount->text() : QString(); }
QString DownloadsScreen::finishedCountText() const { return _finishedSection->isVisible() ? _finishedCount->text() : QString(); }

ui::Dialog* DownloadsScreen::showCancelDialog(const DownloadItem& item) {
    ui::DialogOptions o;
    o.title = QStringLiteral("¿Cancelar descarga?");
    o.message = QStringLiteral("Se eliminará el progreso de \"") + item.title + QStringLiteral("\".");
    // The action may run after the screen is destroyed, so it holds a guarded pointer and a copy
    // of the id rather than the item.
    QPointer<DownloadsScreen> self(this);
    const QString id = item.id;
    o.actions = {{QStringLiteral("Continuar"), ui::ActionStyle::Muted},
                 {QStringLiteral("Cancelar"), ui::ActionStyle::Danger, QVariant(true), [self, id] {
                      if (!self || !self->_store) return;
                      // A download that finished while the dialog stood open is
                      // in the stored list by now: it leaves it the way a
                      // finished download does.
                      const std::optional<DownloadItem> now = self->_store->getById(id);
                      if (now && now->isCompleted) self->_store->deleteDownload(id);
                      else self->_store->cancelDownload(id);
                  }}};
    // Returns the dialog so callers and tests can drive its actions.
    return ui::showDialog(this, o);
}

ui::Dialog* DownloadsScreen::showDeleteDialog(const DownloadItem& item) {
    ui::DialogOptions o;
    o.title = QStringLiteral("Eliminar descarga");
    o.message = QStringLiteral("¿Eliminar \"") + item.title +
                QStringLiteral("\" del almacenamiento? No podrás reproducirlo offline.");
    QPointer<DownloadsScreen> self(this);
    const QString id = item.id;
    o.actions = {{QStringLiteral("Cancelar"), ui::ActionStyle::Muted},
                 {QStringLiteral("Eliminar"), ui::ActionStyle::Danger, QVariant(true), [self, id] {
                      if (self && self->_store) self->_store->deleteDownload(id);
                  }}};
    return ui::showDialog(this, o);
}

void DownloadsScreen::openPlayer(const DownloadItem& item) {
    // An empty opener makes a play press do nothing.
    if (_openPlayer) _openPlayer(playerRequestFor(item));
}
