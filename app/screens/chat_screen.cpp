/*
 * Runs the community chat page: it loads a page of top-level messages with their replies and the
 * active profile's likes from the backend, then keeps them current from a realtime channel, and
 * lets a signed-in profile post, reply, like and attach a catalogue title found by typing @. The
 * lists _messages, _replies and _likedIds are owned here and read by ChatMessageModel, so each
 * change to them is followed by the matching model call (reset, rowChanged, likesChanged or
 * beginAppend/endAppend). Loads and like reloads are coroutines guarded by generation counters, so
 * only the newest one writes its result. Realtime rows that arrive during a load are collected in
 * _loadEvents and merged into that load's result. Widgets are built once in buildFrame, and the
 * refresh methods switch pages or rebuild rows from the current state.
 */
#include "app/screens/chat_screen.h"

#include <QAction>
#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "app/providers/auth_provider.h"
#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/navigation/details_opener.h"
#include "app/navigation/routes.h"
#include "app/services/api_service.h"
#include "app/services/api_transport.h"
#include "app/services/backend_client.h"
#include "app/utils/error_text.h"
#include "app/widgets/tappable.h"
#include "backend/client.h"
#include "backend/ordered_json.h"
#include "backend/url_encoding.h"
#include "ui/accessibility.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/palette.h"
#include "ui/shimmer.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

Q_LOGGING_CATEGORY(lcChat, "reelvane.chat")

using chat::ChatRow;
namespace pal = ui::palette;

namespace {

// Table of chat messages. A row whose parent_id is null is top-level; any other row is a reply to
// the row with that id.
const QString kTable = QStringLiteral("recomendaciones_chat");
// Table of likes, each row holding the liked message id and the profile id.
const QString kLikes = QStringLiteral("recomendaciones_likes");
// Top-level messages fetched per load. Replies to them are fetched separately, with no limit.
constexpr int kPageSize = 50;
// Most ids put into one like query's in() filter; likedIdsOf sends one request per group of this
// size.
constexpr int kLikesChunk = 80;

void debugLine(const QString& line) { qCDebug(lcChat).noquote() << line; }

// Reads a field as text. Strings are returned as they are, numbers go through chat::idText, and
// anything else, a missing or null field included, gives an empty string.
QString textOf(const ChatRow& row, const char* key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : v.isDouble() ? chat::idText(v) : QString();
}

// Realtime rows are outside input: one that cannot be merged is logged and dropped.
bool acceptable(const ChatRow& row, const char* event) {
    // realtimeRowProblem yields a message only for a row it rejects. That message is logged with
    // the event name, and the row is not merged.
    const auto problem = chat::realtimeRowProblem(row);
    if (problem) qCWarning(lcChat).noquote() << QStringLiteral("chat: %1 event dropped: %2").arg(QLatin1String(event), *problem);
    return !problem;
}

// HexArgb keeps the colour's alpha, which the translucent palette colours passed to the style
// sheets below need.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// A sort pill: rounded ends, filled red when it is the current order,
// otherwise transparent with a faint outline.
class PillButton : public QPushButton {
public:
    // Checkable only for painting and accessibility. Auto-exclusion is off because
    // refreshSortPills alone decides which pill is checked.
    PillButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setCursor(Qt::PointingHandCursor);
        // "Todas", not the clock beside it; one choice of the sort order.
        setAccessibleName(ui::spokenText(text));
        setCheckable(true);
        setAutoExclusive(false);
        ui::setChoiceRole(this, QAccessible::RadioButton);
    }
    // The text width plus 16 px on each side, and the line height plus 6 px above and below. For
    // example, text 80 px wide with a 16 px line height gives 112 × 28.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return QSize(fm.horizontalAdvance(text()) + 32, fm.height() + 12);
    }

protected:
    // Leaving this empty stops a click from flipping the checked state. The clicked signal still
    // fires, and the look changes only when changeSortMode runs refreshSortPills.
    void nextCheckState() override {}  // the screen sets which pill is current
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Insetting by half a pixel puts the 1 px outline on whole pixels instead of blurring it
        // across two. A radius of half the height makes both ends fully round.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = r.height() / 2;
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal::color(pal::kRed));
        } else {
            p.setPen(QPen(pal::white(pal::kWhite24), 1));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(r, radius, radius);
        // The focus ring sits 1.5 px inside the outline, and its radius shrinks by the same amount
        // so its curve stays parallel.
        if (hasFocus()) {
            p.setPen(QPen(pal::white(pal::kWhite70), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
        }
        p.setFont(font());
        p.setPen(isChecked() ? QColor(Qt::white) : pal::white(pal::kWhite60));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Builds a fixed-size rounded image that is grey while loading. On failure it shows grey alone, or
// grey with errorIcon when one is given.
ui::NetworkImage* poster(QWidget* parent, int w, int h, int radius, const QString& url, const QString& errorIcon) {
    auto* img = new ui::NetworkImage(parent);
    img->setFixedSize(w, h);
    img->setRadius(radius);
    img->setLoadingView(ui::LoadingView::Grey);
    if (errorIcon.isEmpty())
        img->setErrorView(ui::ErrorView::Grey);
    else
        img->setErrorView(ui::ErrorView::GreyWithIcon, errorIcon);
    img->setUrl(url);
    return img;
}

}  // namespace

// backendClient is read once here and may be null; each later use checks it, or a QPointer copy of
// it, first.
ChatScreen::ChatScreen(MoviesProvider& movies, FavoritesProvider& favorites, AuthProvider& auth, QWidget* parent)
    : QWidget(parent), _movies(movies), _favorites(favorites), _auth(auth), backendClient(::backendClient()) {
    setObjectName(QStringLiteral("ChatScreen"));
    setAccessibleName(QStringLiteral("Chat de la Comunidad"));
    buildFrame();
    // A catalogue change redraws the title cards in messages and rebuilds the attachment bar.
    connect(&_movies, &MoviesProvider::changed, this, [this] {
        _model->cardsChanged();
        refreshAttachmentBar();
    });
    connect(&_favorites, &FavoritesProvider::changed, _model, &ChatMessageModel::cardsChanged);
    // Signing in or out changes whether the input box or the lock card shows, and a profile switch
    // makes the hearts shown stale.
    connect(&_auth, &AuthProvider::changed, this, [this] {
        refreshInputArea();
        followActiveProfile();
    });
    // The chat runs from its creation, shown or not: the shell builds it as a
    // hidden page, and its messages load and arrive in the background.
    QTimer::singleShot(0, this, &ChatScreen::start);
}

// The channel is removed only when one was subscribed and the client still exists.
ChatScreen::~ChatScreen() {
    if (_chatChannel && backendClient) backendClient->realtime().removeChannel(_chatChannel);
    // The model reads the lists below; it and its view go before them.
    delete _list;
    delete _model;
}

// Runs once, from the deferred call in the constructor. The text hooks are connected only here.
void ChatScreen::start() {
    if (_started) return;
    _started = true;
    loadPreviousMessages();
    subscribeToChat();
    connect(_messageField, &QLineEdit::textChanged, this, &ChatScreen::onTextChanged);
    // A caret move reruns the same handler as an edit; the handler reads only the field's text.
    connect(_messageField, &QLineEdit::cursorPositionChanged, this, &ChatScreen::onTextChanged);
}

// Mention suggestions come from the three main catalogue lists only.
QList<const QList<MoviePtr>*> ChatScreen::mentionLists() const {
    return {&_movies.movieList, &_movies.seriesList, &_movies.animeList};
}

// Card and referenced-content lookups search these six lists, the premium and featured ones
// included.
QList<const QList<MoviePtr>*> ChatScreen::storeLists() const {
    return {&_movies.movieList,     &_movies.seriesList,    &_movies.animeList,
            &_movies.premiumMovies, &_movies.premiumSeries, &_movies.featuredMovies};
}

// ---- data ---------------------------------------------------------------------

QCoro::Task<void> ChatScreen::loadPreviousMessages() {
    // Each load takes a new generation number. A load whose number is no longer current at the end
    // discards its rows and leaves _isLoading and _loadEvents to the newer load.
    QPointer<ChatScreen> self(this);
    const quint64 generation = ++_loadGeneration;
    // The mode is copied, so a sort change during the awaits cannot mix two orders within this
    // load.
    const QString mode = _sortMode;
    _isLoading = true;
    // Realtime rows from now until the load lands are merged into its result.
    _loadEvents = QList<chat::ChatEvent>{};
    refreshMessageArea();
    QPointer<backend::Client> client = backendClient;
    const auto timeout = ApiService::requestTimeout();
    try {
        // Thrown into the catch below, so a missing client ends like a failed request: it is
        // logged and the spinner is cleared.
        if (!client) throw std::runtime_error("no backend client");
        const std::optional<ProfileRecord> profile = _auth.activeProfile();
        // With no active profile, profileId stays empty and the likes step is skipped.
        const QString profileId = profile ? profileIdText(*profile) : QString();
        backend::QueryBuilder page = client->from(kTable);
        page.select().is(QStringLiteral("parent_id"), backend::IsValue::Null);
        // Popular shows only messages with more than zero likes, most liked first and newest first
        // among equals. Latest is newest first, so the limit keeps the 50 most recent.
        if (mode == QLatin1String("popular")) {
            page.gt(QStringLiteral("likes_count"), 0)
                .order(QStringLiteral("likes_count"), backend::Order::Descending, backend::Nulls::Last)
                .order(QStringLiteral("created_at"), backend::Order::Descending, backend::Nulls::Last);
        } else {
            page.order(QStringLiteral("created_at"), backend::Order::Descending, backend::Nulls::Last);
        }
        page.limit(kPageSize).timeout(timeout);
        const QJsonArray pageRows = co_await page.rows();
        // After each await the screen or the client may be gone. Returning here skips the final
        // bookkeeping, which touches members.
        if (!self || !client) co_return;
        QList<ChatRow> messages;
        for (const QJsonValue& v : pageRows) messages.append(v.toObject());
        // Latest is fetched newest first and reversed, so the list reads oldest to newest down to
        // the bottom, where scrollToBottom goes. Popular keeps the most liked on top.
        if (mode != QLatin1String("popular")) std::reverse(messages.begin(), messages.end());

        QStringList ids;
        for (const ChatRow& r : messages) ids << chat::idText(r.value(QStringLiteral("id")));
        QList<ChatRow> replies;
        // With no messages, the reply and like queries are skipped and both lists stay empty.
        if (!ids.isEmpty()) {
            QList<backend::FilterValue> values(ids.cbegin(), ids.cend());
            const QJsonArray replyRows = co_await client->from(kTable)
                                             .select()
                                             .in(QStringLiteral("parent_id"), values)
                                             .order(QStringLiteral("created_at"), backend::Order::Ascending)
                                             .timeout(timeout)
                                             .rows();
            if (!self || !client) co_return;
            for (const QJsonValue& v : replyRows) replies.append(v.toObject());
        }
        QStringList liked;
        if (profile && !ids.isEmpty()) {
            // Likes are requested for the messages and their replies together.
            QStringList all = ids;
            for (const ChatRow& r : replies) all << chat::idText(r.value(QStringLiteral("id")));
            liked = co_await likedIdsOf(client, profileId, all);
            if (!self || !client) co_return;
        }
        // Only the newest load writes its rows; an older one that lands late drops them here.
        if (generation == _loadGeneration) {
            // What arrived by realtime while the load ran is kept, in the lists' order.
            chat::mergeEvents(messages, replies, _loadEvents.value_or(QList<chat::ChatEvent>{}),
                              mode != QLatin1String("popular"));
            _messages = messages;
            _replies = replies;
            _likedIds = liked;
            _likesProfileId = profileId;
            // Bumping the likes generation makes any reloadLikes still running drop its result,
            // since these likes are newer.
            _likesGeneration++;
            // The model is reset only after all three lists are replaced, so it never reads a mix
            // of old and new rows.
            _model->reset();
            scrollToBottom();
        }
    } catch (const std::exception& e) {
        // Failures are only logged. The lists keep what they held, which after a sort change is
        // nothing.
        if (self) debugLine(QStringLiteral("Error loading chat messages: ") + errortext::of(e));
    }
    // A newer load owns the spinner and the event record, so an older one stops here.
    if (!self || generation != _loadGeneration) co_return;
    // Resetting stops the realtime handlers from recording events until the next load.
    _loadEvents.reset();
    _isLoading = false;
    refreshMessageArea();
    // The likes are the active profile's, whichever it is by now.
    followActiveProfile();
}

// Parameters are taken by value so they stay valid across the awaits. A request error escapes to
// the caller; if the client vanishes, the ids found so far are returned.
QCoro::Task<QStringList> ChatScreen::likedIdsOf(QPointer<backend::Client> client, QString profileId, QStringList ids) {
    QStringList liked;
    for (const QStringList& chunk : chat::chunked(ids, kLikesChunk)) {
        if (!client) co_return liked;
        QList<backend::FilterValue> values(chunk.cbegin(), chunk.cend());
        const QJsonArray likeRows = co_await client->from(kLikes)
                                        .select(QStringLiteral("recomendacion_id"))
                                        .eq(QStringLiteral("profile_id"), profileId)
                                        .in(QStringLiteral("recomendacion_id"), values)
                                        .timeout(ApiService::requestTimeout())
                                        .rows();
        // The rows of each chunk are added in turn. The result is partial only when the client
        // goes away between chunks.
        for (const QJsonValue& v : likeRows) liked << chat::idText(v.toObject().value(QStringLiteral("recomendacion_id")));
    }
    co_return liked;
}

// Called on auth changes and at the end of each load. It does nothing while the likes shown
// already belong to the active profile; an empty id stands for no profile.
void ChatScreen::followActiveProfile() {
    const std::optional<ProfileRecord> profile = _auth.activeProfile();
    const QString profileId = profile ? profileIdText(*profile) : QString();
    if (profileId == _likesProfileId) return;
    // Another profile (or none): the hearts shown are not its likes. They go
    // at once and the new profile's come from the server.
    _likesProfileId = profileId;
    // The new generation makes a reloadLikes still running for the previous profile drop its
    // result.
    const quint64 generation = ++_likesGeneration;
    _likedIds.clear();
    _model->likesChanged();
    // No reload starts during a load, because the load fetches likes for the profile it started
    // with. Its final call here then starts a reload if that profile is no longer the active one.
    if (!profileId.isEmpty() && !_isLoading) (void)reloadLikes(profileId, generation);
}

QCoro::Task<void> ChatScreen::reloadLikes(QString profileId, quint64 generation) {
    QPointer<ChatScreen> self(this);
    QStringList ids;
    // Ids are collected before the await, from the lists as they stand now.
    for (const ChatRow& r : std::as_const(_messages)) ids << chat::idText(r.value(QStringLiteral("id")));
    for (const ChatRow& r : std::as_const(_replies)) ids << chat::idText(r.value(QStringLiteral("id")));
    if (ids.isEmpty()) co_return;
    try {
        QStringList liked = co_await likedIdsOf(backendClient, profileId, ids);
        // A profile change or a newer load since this started has made these likes stale.
        if (!self || generation != _likesGeneration) co_return;
        // A like toggled meanwhile keeps what its tap made it.
        for (const QString& id : std::as_const(_likesInFlight)) {
            liked.removeAll(id);
            if (_likedIds.contains(id)) liked << id;
        }
        _likedIds = liked;
        _model->likesChanged();
    } catch (const std::exception& e) {
        if (self) debugLine(QStringLiteral("Error loading chat likes: ") + errortext::of(e));
    }
}

// Clearing both lists and resetting the model empties the view before the new order loads, so the
// old order never shows under the new pill.
void ChatScreen::changeSortMode(const QString& mode) {
    if (mode == _sortMode) return;
    _sortMode = mode;
    _messages.clear();
    _replies.clear();
    refreshSortPills();
    _model->reset();
    // This load takes a new generation, so a load still running in the old mode discards its rows.
    loadPreviousMessages();
}

void ChatScreen::subscribeToChat() {
    // Only one channel is made; a second call, or a call with no client, does nothing.
    if (!backendClient || _chatChannel) return;
    auto* channel = backendClient->realtime().channel(QStringLiteral("realtime:public:recomendaciones_chat"));
    QPointer<ChatScreen> self(this);
    // Both handlers hold a QPointer, so an event delivered after the screen is gone is ignored.
    channel
        ->onPostgresChanges({QStringLiteral("INSERT"), QStringLiteral("public"), kTable, {}},
                            [self](const backend::PostgresChange& c) {
                                if (self) self->onInsert(c);
                            })
        .onPostgresChanges({QStringLiteral("UPDATE"), QStringLiteral("public"), kTable, {}},
                           [self](const backend::PostgresChange& c) {
                               if (self) self->onUpdate(c);
                           });
    channel->subscribe();
    _chatChannel = channel;
}

void ChatScreen::onInsert(const backend::PostgresChange& change) {
    // Recorded when a load is running so mergeEvents can replay it onto the load's rows. It is
    // also merged at once into the lists shown now.
    const ChatRow& row = change.newRecord;
    if (!acceptable(row, "insert")) return;
    if (_loadEvents) _loadEvents->append({chat::ChatEvent::Kind::Insert, row});
    // A reply is merged into _replies and only its row is redrawn. A top-level message is appended
    // only when the model has no row with its id, so a message already shown is not doubled.
    if (chat::isReply(row)) {
        if (chat::mergeRow(_replies, row, false, true)) _model->rowChanged(chat::idText(row.value(QStringLiteral("id"))));
    } else if (_model->rowOf(chat::idText(row.value(QStringLiteral("id")))) < 0) {
        _model->beginAppend();
        _messages.append(row);
        _model->endAppend();
    }
    // Runs even when nothing was added; in popular order scrollToBottom does nothing.
    scrollToBottom();
}

void ChatScreen::onUpdate(const backend::PostgresChange& change) {
    const ChatRow& row = change.newRecord;
    if (!acceptable(row, "update")) return;
    if (_loadEvents) _loadEvents->append({chat::ChatEvent::Kind::Update, row});
    const QString id = chat::idText(row.value(QStringLiteral("id")));
    // The server's count of a like still on its way: a refusal leaves it.
    if (_likesInFlight.contains(id)) _countsFromServer.insert(id);
    // Top-level messages and replies go to their own list, with flags that differ from onInsert's.
    // The row is redrawn only when mergeRow returns true.
    if (chat::isReply(row)) {
        if (chat::mergeRow(_replies, row, true, true)) _model->rowChanged(id);
    } else if (chat::mergeRow(_messages, row, true, false)) {
        _model->rowChanged(id);
    }
}

void ChatScreen::scrollToBottom() {
    // Only latest order has the newest message at the bottom. A call while a scroll is already
    // scheduled adds nothing.
    if (_sortMode != QLatin1String("latest") || _scrollScheduled) return;
    // Inserts that arrive within one pass of the event loop scroll once.
    _scrollScheduled = true;
    QPointer<ChatScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_list) return;
        self->_scrollScheduled = false;
        // The layout is forced first, so the scroll bar's maximum includes rows appended in this
        // pass.
        self->_list->view()->layoutNow();
        QScrollBar* bar = self->_list->view()->verticalScrollBar();
        // One animation is kept as the scroll bar's child and reused. Stopping it before
        // restarting lets a new message retarget a scroll that is still running.
        auto* anim = bar->findChild<QPropertyAnimation*>(QStringLiteral("scrollToEnd"));
        if (!anim) {
            anim = new QPropertyAnimation(bar, "value", bar);
            anim->setObjectName(QStringLiteral("scrollToEnd"));
            anim->setDuration(300);
            anim->setEasingCurve(QEasingCurve::OutCubic);
        }
        anim->stop();
        anim->setStartValue(bar->value());
        anim->setEndValue(bar->maximum());
        anim->start();
    });
}

// While the text holds a mention query, the suggestions are recomputed on each change and the
// panel shows when any match. Once there is no query, the panel is rebuilt only if it was showing.
void ChatScreen::onTextChanged() {
    const QString text = _messageField->text();
    if (const auto query = chat::mentionQuery(text)) {
        _suggestions = chat::mentionSuggestions(*query, mentionLists());
        _showSuggestions = !_suggestions.isEmpty();
        refreshSuggestionPanel();
    } else if (_showSuggestions) {
        _showSuggestions = false;
        _suggestions.clear();
        refreshSuggestionPanel();
    }
}

void ChatScreen::pressMentionButton() {
    // When textAfterMentionButton gives no value, the field is left as it is. Otherwise its text
    // replaces the field, with the caret at the end.
    if (const auto text = chat::textAfterMentionButton(_messageField->text())) {
        _messageField->setText(*text);
        _messageField->setCursorPosition(int(text->size()));
        _messageField->setFocus();
    }
}

void ChatScreen::pickSuggestion(const MoviePtr& movie) {
    // Picking a title attaches it and closes the panel. The text is rewritten only when it still
    // holds an @.
    _attachedContent = movie;
    _showSuggestions = false;
    _suggestions.clear();
    refreshAttachmentBar();
    refreshSuggestionPanel();
    const QString text = _messageField->text();
    if (text.contains(QLatin1Char('@'))) {
        const QString next = chat::textAfterPick(text);
        _messageField->setText(next);
        _messageField->setCursorPosition(int(next.size()));
    }
}

void ChatScreen::removeAttachment() {
    _attachedContent.reset();
    refreshAttachmentBar();
}

void ChatScreen::startReply(const ChatRow& row) {
    // The row is copied; the reply strip and placeholder show its author and text until the reply
    // is sent or cancelled.
    _replyingTo = row;
    refreshInputArea();
    _messageField->setFocus();
}

void ChatScreen::cancelReply() {
    _replyingTo.reset();
    refreshInputArea();
}

QCoro::Task<void> ChatScreen::sendMessage() {
    // A second press while a send is in flight does nothing.
    if (_isSending) co_return;
    QPointer<ChatScreen> self(this);
    const QString typed = _messageField->text();
    const QString text = typed.trimmed();
    // Whitespace-only text still sends when a title is attached; it goes out trimmed. The
    // untrimmed text is kept for restoring on failure.
    if (text.isEmpty() && !_attachedContent) co_return;
    const std::optional<backend::User> user = _auth.user();
    const std::optional<ProfileRecord> profile = _auth.activeProfile();
    QPointer<backend::Client> client = backendClient;
    // Sending needs a signed-in user, an active profile and a client. Without them, the field
    // keeps its text.
    if (!user || !profile || !client) co_return;

    // The field and reply state are cleared before the request, so the box is ready for the next
    // message. answered and attached keep what this send used.
    _messageField->clear();
    const std::optional<ChatRow> answered = _replyingTo;
    // A reply's parent_id is the answered message's id; a top-level message sends JSON null.
    const QJsonValue parent = answered ? answered->value(QStringLiteral("id")) : QJsonValue(QJsonValue::Null);
    _replyingTo.reset();
    refreshInputArea();
    const MoviePtr attached = _attachedContent;
    // A missing id or type on the attached title becomes JSON null rather than being left out.
    const auto orNull = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    const backend::JsonMembers row{
        {QStringLiteral("user_id"), user->id},
        {QStringLiteral("profile_id"), profile->value(QStringLiteral("id"))},
        {QStringLiteral("user_name"), profile->value(QStringLiteral("nombre"))},
        {QStringLiteral("avatar_url"), profile->value(QStringLiteral("avatar_url"))},
        {QStringLiteral("mensaje"), text},
        {QStringLiteral("referenced_content_id"), attached ? orNull(attached->id()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("referenced_content_type"), attached ? orNull(attached->type()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("parent_id"), parent},
    };
    _isSending = true;
    try {
        co_await client->from(kTable).insertInOrder(row).timeout(ApiService::requestTimeout()).execute();
        if (!self) co_return;
        // The user may have attached another title while the request ran, so only the one that was
        // sent is removed.
        if (_attachedContent == attached) {
            _attachedContent.reset();
            refreshAttachmentBar();
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        ui::showSnackBar(this, QStringLiteral("Error al enviar: ") + errortext::of(e), ui::SnackKind::Error);
        // Each piece is put back only if the user has not replaced it meanwhile. Text typed since,
        // a reply started since, or a title attached since is kept.
        if (_messageField->text().isEmpty()) {
            _messageField->setText(typed);
            _messageField->setCursorPosition(int(typed.size()));
        }
        if (!_replyingTo && answered) _replyingTo = answered;
        if (!_attachedContent) _attachedContent = attached;
        refreshInputArea();
        refreshAttachmentBar();
    }
    // If the screen is gone, the flag went with it.
    if (self) _isSending = false;
}

void ChatScreen::addLikesEverywhere(const QString& id, int delta) {
    // Each row with this id, in either list, gets the delta through chat::addLikes.
    for (QList<ChatRow>* list : {&_messages, &_replies})
        for (ChatRow& r : *list)
            if (chat::idText(r.value(QStringLiteral("id"))) == id) chat::addLikes(r, delta);
}

QCoro::Task<void> ChatScreen::toggleLike(QString messageId) {
    // A second tap on a message whose like is still being sent is ignored, so at most one like
    // request per message is in flight.
    if (_likesInFlight.contains(messageId)) co_return;
    QPointer<ChatScreen> self(this);
    const std::optional<ProfileRecord> profile = _auth.activeProfile();
    if (!profile) {
        ui::showSnackBar(this, QStringLiteral("Debes iniciar sesión para reaccionar al chat."));
        co_return;
    }
    QPointer<backend::Client> client = backendClient;
    if (!client) co_return;
    const QString profileId = profileIdText(*profile);
    const bool wasLiked = _likedIds.contains(messageId);
    // Example: an unliked message showing 5 gets delta +1 and shows 6 with a filled heart. A
    // refused request puts back 5 and the empty heart.
    const int delta = wasLiked ? -1 : 1;
    // The likes generation at tap time. A later profile switch or load changes it, and the
    // rollback below then leaves the hearts alone.
    const quint64 likes = _likesGeneration;

    // The count and the heart change at once, before the server answers.
    addLikesEverywhere(messageId, delta);
    if (wasLiked)
        _likedIds.removeAll(messageId);
    else
        _likedIds.append(messageId);
    _model->rowChanged(messageId);

    const backend::JsonMembers likeRow{{QStringLiteral("recomendacion_id"), messageId},
                                       {QStringLiteral("profile_id"), profileId}};
    _likesInFlight.insert(messageId);
    // Cleared, so that only a server update arriving during this request marks the count as coming
    // from the server.
    _countsFromServer.remove(messageId);
    try {
        // Unliking deletes this profile's like row for the message; liking inserts one.
        if (wasLiked) {
            co_await client->from(kLikes)
                .remove()
                .eq(QStringLiteral("recomendacion_id"), messageId)
                .eq(QStringLiteral("profile_id"), profileId)
                .timeout(ApiService::requestTimeout())
                .execute();
        } else {
            co_await client->from(kLikes)
                .insertInOrder(likeRow)
                .timeout(ApiService::requestTimeout())
                .execute();
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        debugLine(QStringLiteral("Error liking comment: ") + errortext::of(e));
        // Only this tap's own change is undone: its heart, unless the likes
        // shown are another profile's by now, and its +1 or -1 on the count
        // shown, unless the server's count arrived meanwhile (it holds no
        // refused like).
        if (likes == _likesGeneration) {
            if (wasLiked) {
                if (!_likedIds.contains(messageId)) _likedIds.append(messageId);
            } else {
                _likedIds.removeAll(messageId);
            }
        }
        if (!_countsFromServer.contains(messageId)) addLikesEverywhere(messageId, -delta);
        _model->rowChanged(messageId);
        ui::showSnackBar(this, QStringLiteral("Error al registrar reacción"));
    }
    if (!self) co_return;
    // Reached both on success and after a handled failure. Both markers are cleared so the next
    // tap is accepted.
    _likesInFlight.remove(messageId);
    _countsFromServer.remove(messageId);
}

// Yields a null pointer when the title is not found or cannot be loaded. Errors are logged here
// and never reach the caller.
QCoro::Task<MoviePtr> ChatScreen::fetchReferencedContent(QString contentId, QString contentType) {
    try {
        // The store lists are tried first; a hit needs no request.
        if (MoviePtr hit = chat::findTitle(contentId, storeLists())) co_return hit;
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("Error buscando en caché de MoviesProvider: ") + errortext::of(e));
    }
    try {
        // The content type chooses the project, table and id column to query.
        const chat::ReferencedSource source = chat::referencedSource(contentType);
        const auto project = source.animeProject ? ApiService::Project::Anime : ApiService::Project::Catalogue;
        backend::HttpRequest request;
        QUrl url = ApiService::restRoot(project);
        url.setPath(url.path() + QLatin1Char('/') + source.table);
        backend::QueryString query;
        // The filter is idColumn=eq.<contentId>, with select=* on that table.
        query.add(source.idColumn, QStringLiteral("eq.") + contentId);
        query.add(QStringLiteral("select"), QStringLiteral("*"));
        request.url = query.applyTo(url);
        request.headers = ApiService::getHeadersWithUuid(ApiService::baseHeaders(project));
        request.timeout = ApiService::requestTimeout();
        const backend::HttpResponse response = co_await networkApiTransport()->send(request);
        if (response.transportFailed) throw std::runtime_error(response.transportError.toStdString());
        // Any status other than 200 counts as not found and logs nothing; only a transport failure
        // is logged.
        if (response.status != 200) co_return MoviePtr();
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        // Only the first element of a JSON array is used. Any other body yields null.
        if (!doc.isArray() || doc.array().isEmpty() || !doc.array().first().isObject()) co_return MoviePtr();
        QJsonObject row = doc.array().first().toObject();
        // Anime rows pass through animeTitleRow before they are parsed.
        if (source.animeProject) row = ApiService::animeTitleRow(row);
        QString error;
        MoviePtr movie = Movie::fromJson(row, &error);
        if (!movie) throw std::runtime_error(error.toStdString());
        MovieFields fields = movie->fields();
        // The type is set from the source, replacing whatever the row gave.
        fields.type = source.resultType;
        co_return Movie::create(std::move(fields));
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("Error fetching referenced content: ") + errortext::of(e));
    }
    co_return MoviePtr();
}

QCoro::Task<void> ChatScreen::openDetails(QString contentId, QString contentType) {
    QPointer<ChatScreen> self(this);
    // A non-dismissable spinner dialog covers the window while the title is fetched.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("chatOpeningSpinner"));
    box->setAccessibleName(QStringLiteral("Cargando"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(new ui::Spinner(box), 0, Qt::AlignCenter);
    ui::DialogOptions options;
    options.box = box;
    options.dismissable = false;
    QPointer<ui::Dialog> dialog = ui::showDialog(this, options);
    const MoviePtr movie = co_await fetchReferencedContent(contentId, contentType);
    // The dialog lies over the window, not the page: it goes even when the
    // page went while the lookup ran.
    if (dialog) dialog->close();
    if (!self) co_return;
    // A null result, for any reason, shows the same message.
    if (!movie)
        ui::showSnackBar(this, QStringLiteral("No se pudo cargar el contenido recomendado."));
    else
        details_opener::open(this, movie);
}

// ---- drawing ------------------------------------------------------------------

void ChatScreen::buildFrame() {
    // A black background behind all sections.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App bar: a back arrow when the page can be closed, otherwise the menu.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatAppBar"));
    bar->setFixedHeight(ui::AppBar::kHeight);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#chatAppBar{background:#0D0D0D;}"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 16, 0);
    auto* back = ui::makeIconButton(QStringLiteral("arrow_back"), bar);
    back->setObjectName(QStringLiteral("chatBack"));
    back->setAccessibleName(QStringLiteral("Volver"));
    auto* menu = ui::makeIconButton(QStringLiteral("menu"), bar);
    menu->setObjectName(QStringLiteral("chatMenu"));
    menu->setAccessibleName(QStringLiteral("Abrir menú"));
    connect(back, &QPushButton::clicked, this, [this] {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->maybePop();
    });
    connect(menu, &QPushButton::clicked, this, &ChatScreen::menuRequested);
    auto* title = ui::label(QStringLiteral("Chat de la Comunidad"), bar, 20, QFont::Bold, pal::color(pal::kRed));
    title->setObjectName(QStringLiteral("title"));
    barRow->addWidget(back);
    barRow->addWidget(menu);
    barRow->addSpacing(8);
    barRow->addWidget(title, 1);
    column->addWidget(bar);
    // Which leading button shows is known once the page sits in a navigator.
    QTimer::singleShot(0, this, [this, back, menu] {
        ui::Navigator* nav = ui::Navigator::of(this);
        ui::Route* route = nav ? nav->routeOf(this) : nullptr;
        const bool closable = route && nav->canPop() && route == nav->top();
        back->setVisible(closable);
        menu->setVisible(!closable);
    });
    // Until that check runs, only the menu button shows.
    back->hide();

    column->addWidget(buildSortStrip());

    // Page 0 is the spinner and page 1 the message list; refreshMessageArea relies on this order.
    _messageArea = new QStackedWidget(this);
    auto* spinnerBox = new QWidget(_messageArea);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    auto* spinner = new ui::Spinner(spinnerBox);
    spinner->setObjectName(QStringLiteral("chatSpinner"));
    spinner->setAccessibleName(QStringLiteral("Cargando mensajes"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // The model is given the three lists this screen owns. The destructor deletes it before they
    // go.
    _model = new ChatMessageModel(_messages, _replies, _likedIds, this);
    // Cards are resolved by content id from the store lists. The favourite flag is read from the
    // favourites store at lookup time.
    _model->setCardLookup([this](const QString& id) {
        chatlist::Card card{chat::findTitle(id, storeLists())};
        card.favourite = card.movie && _favorites.isFavorite(*card.movie);
        return card;
    });
    _list = new ChatMessageList(_model, _messageArea);
    ChatListView* view = _list->view();
    view->setObjectName(QStringLiteral("chatList"));
    view->setAccessibleName(QStringLiteral("Mensajes"));
    view->setStyleSheet(QStringLiteral("#chatList{background:black;}"));
    // Taps on a message's controls come back as a row and a hit, which onControl handles.
    connect(_list, &ChatMessageList::controlActivated, this, &ChatScreen::onControl);
    _messageArea->addWidget(spinnerBox);
    _messageArea->addWidget(_list);
    _messageArea->setCurrentWidget(_list);
    column->addWidget(_messageArea, 1);

    // Attachment bar.
    _attachmentBar = new QWidget(this);
    _attachmentBar->setObjectName(QStringLiteral("chatAttachment"));
    _attachmentBar->setAttribute(Qt::WA_StyledBackground);
    _attachmentBar->setStyleSheet(QStringLiteral("#chatAttachment{background:%1;}").arg(css(pal::withOpacity(pal::kRed, 0.1))));
    // Left empty here; refreshAttachmentBar fills it each time it runs.
    new QHBoxLayout(_attachmentBar);
    _attachmentBar->hide();
    column->addWidget(_attachmentBar);

    // Suggestion panel.
    _suggestionPanel = new QScrollArea(this);
    // Stored as a plain widget, then cast back to set the scroll-area options.
    auto* panel = static_cast<QScrollArea*>(_suggestionPanel);
    panel->setObjectName(QStringLiteral("chatSuggestions"));
    panel->setAccessibleName(QStringLiteral("Sugerencias"));
    panel->setMaximumHeight(200);
    panel->setWidgetResizable(true);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setStyleSheet(QStringLiteral("#chatSuggestions{background:#121212;border-top:1px solid %1;}")
                             .arg(css(pal::white(pal::kWhite12))));
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("chatSuggestionRows"));
    rows->setStyleSheet(QStringLiteral("#chatSuggestionRows{background:#121212;}"));
    _suggestionRows = new QVBoxLayout(rows);
    _suggestionRows->setContentsMargins(0, 0, 0, 0);
    _suggestionRows->setSpacing(0);
    panel->setWidget(rows);
    panel->hide();
    column->addWidget(panel);

    // Page 0 is the sign-in card and page 1 the input box; refreshInputArea picks by index.
    _inputArea = new QStackedWidget(this);
    _inputArea->setObjectName(QStringLiteral("chatInputArea"));
    _inputArea->addWidget(buildLockCard());
    _inputArea->addWidget(buildInputBox());
    column->addWidget(_inputArea);
    refreshInputArea();
}

QWidget* ChatScreen::buildSortStrip() {
    auto* strip = new QWidget(this);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    _latestPill = new PillButton(QStringLiteral("Todas 🕒"), strip);
    _latestPill->setObjectName(QStringLiteral("sortLatest"));
    _popularPill = new PillButton(QStringLiteral("Populares 🔥"), strip);
    _popularPill->setObjectName(QStringLiteral("sortPopular"));
    // Clicking the current pill does nothing, because changeSortMode returns when the mode is
    // unchanged.
    connect(_latestPill, &QPushButton::clicked, this, [this] { changeSortMode(QStringLiteral("latest")); });
    connect(_popularPill, &QPushButton::clicked, this, [this] { changeSortMode(QStringLiteral("popular")); });
    row->addWidget(_latestPill);
    row->addWidget(_popularPill);
    row->addStretch(1);
    refreshSortPills();
    return strip;
}

void ChatScreen::refreshSortPills() {
    // The current pill is bold and checked. updateGeometry is needed because the font change
    // alters its sizeHint.
    for (auto [pill, mode] : {std::pair{_latestPill, "latest"}, std::pair{_popularPill, "popular"}}) {
        const bool on = _sortMode == QLatin1String(mode);
        pill->setFont(ui::textFont(13, on ? QFont::Bold : QFont::Normal));
        pill->setChecked(on);
        pill->updateGeometry();
        pill->update();
    }
}

void ChatScreen::refreshMessageArea() {
    // Index 0 is the spinner while loading; index 1 is the list otherwise.
    _messageArea->setCurrentIndex(_isLoading ? 0 : 1);
}

void ChatScreen::onControl(int row, chatlist::Hit hit) {
    // row indexes _messages, the top-level list; rows out of range are ignored.
    if (row < 0 || row >= _messages.size()) return;
    const ChatRow& msg = _messages.at(row);
    switch (hit.control) {
    case chatlist::Control::Like: toggleLike(chat::idText(msg.value(QStringLiteral("id")))); break;
    case chatlist::Control::Reply: startReply(msg); break;
    case chatlist::Control::Card:
    case chatlist::Control::WatchNow:
        openDetails(textOf(msg, "referenced_content_id"), textOf(msg, "referenced_content_type"));
        break;
    case chatlist::Control::MyList: {
        // The card's favourite flag is its state before the toggle; pressMyList uses it to word
        // the result.
        const chatlist::Card card = _model->card(row);
        if (card.movie) pressMyList(card.movie, card.favourite);
        break;
    }
    case chatlist::Control::ReplyLike: {
        // hit.reply indexes the replies of this message as the model gives them. An index outside
        // them is ignored.
        const QList<ChatRow> replies = _model->repliesOf(row);
        if (hit.reply >= 0 && hit.reply < replies.size()) toggleLike(chat::idText(replies[hit.reply].value(QStringLiteral("id"))));
        break;
    }
    case chatlist::Control::None: break;
    }
}

QCoro::Task<void> ChatScreen::pressMyList(MoviePtr movie, bool favourite) {
    QPointer<ChatScreen> self(this);
    // Without a signed-in user, the auth screen is pushed instead.
    if (!_auth.user()) {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->push(routes::auth(), ui::Transition::Slide);
        co_return;
    }
    // A false result means the toggle failed, and the error message then ignores favourite.
    const bool saved = co_await _favorites.toggleFavorite(movie);
    if (!self) co_return;
    if (saved)
        ui::showSnackBar(this, favourite ? QStringLiteral("Quitado de tu lista") : QStringLiteral("Agregado a tu lista"),
                         ui::SnackKind::Default, ui::SnackDuration::Short);
    else
        ui::showSnackBar(this, QStringLiteral("No se pudo actualizar Mi Lista"), ui::SnackKind::Error);
}

void ChatScreen::refreshAttachmentBar() {
    // Every item is taken out and its widget deleted later, then the bar is rebuilt from
    // _attachedContent. With nothing attached, the bar stays empty and hidden.
    auto* row = static_cast<QHBoxLayout*>(_attachmentBar->layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!_attachedContent) {
        _attachmentBar->hide();
        return;
    }
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(poster(_attachmentBar, 30, 45, 4, _attachedContent->imagenUrl().value_or(QString()), QStringLiteral("movie")));
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    auto* title =
        ui::elidedLabel(_attachedContent->titulo().value_or(QString()), _attachmentBar, 13, QFont::Bold, Qt::white);
    title->setObjectName(QStringLiteral("attachedTitle"));
    col->addWidget(title);
    // The line under the title comes from the attached title's type; an absent type is passed as
    // an empty string.
    auto* kind = ui::label(chat::kindWord(chat::KindPlace::Attachment, _attachedContent->type().value_or(QString())),
                           _attachmentBar, 11, QFont::Normal, pal::white(pal::kWhite60));
    kind->setObjectName(QStringLiteral("attachedKind"));
    col->addWidget(kind);
    auto* holder = new QWidget(_attachmentBar);
    holder->setLayout(col);
    row->addWidget(holder, 1);
    auto* close = ui::makeIconButton(QStringLiteral("close"), _attachmentBar, 20);
    close->setObjectName(QStringLiteral("removeAttachment"));
    close->setAccessibleName(QStringLiteral("Quitar adjunto"));
    connect(close, &QPushButton::clicked, this, &ChatScreen::removeAttachment);
    row->addWidget(close);
    _attachmentBar->show();
}

void ChatScreen::refreshSuggestionPanel() {
    // Old rows are removed the same way as in refreshAttachmentBar before new ones are built.
    while (QLayoutItem* item = _suggestionRows->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!_showSuggestions || _suggestions.isEmpty()) {
        _suggestionPanel->hide();
        return;
    }
    QPointer<ChatScreen> self(this);
    for (const MoviePtr& m : std::as_const(_suggestions)) {
        auto* rowBox = new Tappable;
        rowBox->setObjectName(QStringLiteral("suggestion"));
        const QString title = m->titulo().value_or(QString());
        rowBox->setAccessibleName(title);
        auto* row = new QHBoxLayout(rowBox);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(10);
        row->addWidget(poster(rowBox, 30, 40, 4, m->imagenUrl().value_or(QString()), QStringLiteral("movie")));
        auto* col = new QVBoxLayout;
        col->setSpacing(0);
        col->addWidget(ui::label(title, rowBox, 13, QFont::Bold, Qt::white));
        col->addWidget(ui::label(chat::kindWord(chat::KindPlace::Suggestion, m->type().value_or(QString())), rowBox, 11,
                                 QFont::Normal, pal::white(pal::kWhite54)));
        row->addLayout(col, 1);
        // The row itself is the connection's context, so the connection ends when the row is
        // deleted. The QPointer covers the screen going first.
        connect(rowBox, &Tappable::tapped, rowBox, [self, m] {
            if (self) self->pickSuggestion(m);
        });
        _suggestionRows->addWidget(rowBox);
    }
    // The trailing stretch keeps a few rows at the top of the panel.
    _suggestionRows->addStretch(1);
    _suggestionPanel->show();
}

QWidget* ChatScreen::buildLockCard() {
    auto* outer = new QWidget;
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(16, 8, 16, 16);
    auto* card = new QFrame(outer);
    card->setObjectName(QStringLiteral("chatLockCard"));
    card->setStyleSheet(QStringLiteral("#chatLockCard{background:%1;border:1px solid %2;border-radius:12px;}")
                            .arg(css(pal::withOpacity(pal::kRed, 0.1)), css(pal::withOpacity(pal::kRed, 0.3))));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto* lock = ui::iconLabel(QStringLiteral("lock"), 20, pal::color(pal::kRedAccent), card);
    lock->setFixedSize(36, 36);
    lock->setAlignment(Qt::AlignCenter);
    lock->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(css(pal::withOpacity(pal::kRed, 0.2))));
    row->addWidget(lock);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(ui::label(QStringLiteral("Únete a la conversación"), card, 13, QFont::Bold, Qt::white));
    col->addWidget(ui::label(QStringLiteral("Inicia sesión para recomendar contenido"), card, 10, QFont::Normal,
                             pal::white(pal::kWhite54)));
    row->addLayout(col, 1);
    auto* enter = ui::makeButton(QStringLiteral("Entrar"), ui::ButtonStyle::Primary, card);
    enter->setObjectName(QStringLiteral("chatSignIn"));
    enter->setAccessibleName(QStringLiteral("Entrar"));
    enter->setFont(ui::textFont(11, QFont::Bold));
    // The same auth route pressMyList uses when no one is signed in.
    connect(enter, &QPushButton::clicked, this, [this] {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->push(routes::auth(), ui::Transition::Slide);
    });
    row->addWidget(enter);
    outerLayout->addWidget(card);
    return outer;
}

QWidget* ChatScreen::buildInputBox() {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    _replyStrip = new QWidget(box);
    _replyStrip->setObjectName(QStringLiteral("replyStrip"));
    _replyStrip->setAttribute(Qt::WA_StyledBackground);
    _replyStrip->setStyleSheet(QStringLiteral("#replyStrip{background:%1;}").arg(css(pal::withOpacity(pal::kRed, 0.1))));
    auto* strip = new QHBoxLayout(_replyStrip);
    strip->setContentsMargins(16, 6, 8, 6);
    strip->setSpacing(6);
    strip->addWidget(ui::iconLabel(QStringLiteral("reply"), 16, pal::color(pal::kRed), _replyStrip));
    strip->addWidget(ui::label(QStringLiteral("Respondiendo a "), _replyStrip, 12, QFont::Normal, pal::white(pal::kWhite54)));
    // One line: the name whole while there is room (cut when it alone is
    // too long), the quote in what is left; both cut again as the strip's
    // width changes.
    _replyName = ui::elidedLabel(QString(), _replyStrip, 12, QFont::Bold, pal::color(pal::kRedAccent));
    _replyName->setObjectName(QStringLiteral("replyName"));
    // A preferred width lets the name take its full width first; the quote, which has stretch 1,
    // gets what remains.
    _replyName->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    strip->addWidget(_replyName);
    _replyText = ui::elidedLabel(QString(), _replyStrip, 12, QFont::Normal, pal::white(pal::kWhite54));
    _replyText->setObjectName(QStringLiteral("replyText"));
    QFont italic = _replyText->font();
    italic.setItalic(true);
    _replyText->setFont(italic);
    strip->addWidget(_replyText, 1);
    auto* cancel = ui::makeIconButton(QStringLiteral("close"), _replyStrip, 16);
    cancel->setObjectName(QStringLiteral("cancelReply"));
    cancel->setFixedSize(24, 24);
    cancel->setAccessibleName(QStringLiteral("Cancelar respuesta"));
    connect(cancel, &QPushButton::clicked, this, &ChatScreen::cancelReply);
    strip->addWidget(cancel);
    _replyStrip->hide();
    col->addWidget(_replyStrip);

    auto* rowBox = new QWidget(box);
    auto* row = new QHBoxLayout(rowBox);
    row->setContentsMargins(16, 8, 16, 16);
    row->setSpacing(8);
    _messageField = new QLineEdit(rowBox);
    _messageField->setObjectName(QStringLiteral("chatField"));
    _messageField->setAccessibleName(QStringLiteral("Mensaje"));
    _messageField->setFont(ui::textFont(14));
    _messageField->setMinimumHeight(44);
    _messageField->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:white;border:none;border-radius:22px;"
                                                "padding:0 12px 0 18px;}")
                                     .arg(css(pal::white(pal::kWhite10))));
    // A trailing action inside the field acts as the mention button.
    auto* mention = _messageField->addAction(QIcon(ui::iconPixmap(QStringLiteral("movie_filter"), 20, pal::white(pal::kWhite70),
                                                                  devicePixelRatioF())),
                                             QLineEdit::TrailingPosition);
    mention->setObjectName(QStringLiteral("mentionButton"));
    mention->setText(QStringLiteral("Recomendar un título"));
    connect(mention, &QAction::triggered, this, &ChatScreen::pressMentionButton);
    row->addWidget(_messageField, 1);
    _sendButton = ui::makeIconButton(QStringLiteral("send"), rowBox, 20, Qt::white);
    _sendButton->setObjectName(QStringLiteral("sendButton"));
    _sendButton->setAccessibleName(QStringLiteral("Enviar"));
    _sendButton->setFixedSize(44, 44);
    _sendButton->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:22px;}")
                                   .arg(css(pal::color(pal::kRed))));
    // The coroutine's result is discarded; its _isSending flag blocks overlapping sends.
    connect(_sendButton, &QPushButton::clicked, this, [this] { sendMessage(); });
    row->addWidget(_sendButton);
    col->addWidget(rowBox);
    return box;
}

void ChatScreen::refreshInputArea() {
    // Writing needs both a user and an active profile; if either is missing, the lock card shows.
    const bool canWrite = _auth.user().has_value() && _auth.activeProfile().has_value();
    _inputArea->setCurrentIndex(canWrite ? 1 : 0);
    _inputArea->setFixedHeight(_inputArea->currentWidget()->sizeHint().height());
    if (_replyingTo) {
        const QString name = textOf(*_replyingTo, "user_name");
        _replyName->setFullText(QStringLiteral("@") + name + QLatin1Char(' '));
        _replyText->setFullText(QStringLiteral(": \"") + textOf(*_replyingTo, "mensaje") + QLatin1Char('"'));
        _replyStrip->show();
        // The placeholder names the author being answered.
        _messageField->setPlaceholderText(QStringLiteral("Escribe tu respuesta a @") + name + QStringLiteral("..."));
    } else {
        _replyStrip->hide();
        _messageField->setPlaceholderText(QStringLiteral("Escribe algo... usa @ para recomendar"));
    }
    // Measured again after the reply strip is shown or hidden, since that changes the input box's
    // size hint.
    _inputArea->setFixedHeight(_inputArea->currentWidget()->sizeHint().height());
}
