#include "app/screens/chat_screen.h"

#include <QAction>
#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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
#include "app/screens/details_opener.h"
#include "app/screens/routes.h"
#include "app/services/api_service.h"
#include "app/services/api_transport.h"
#include "app/services/backend_client.h"
#include "app/utils/avatar_url.h"
#include "app/utils/error_text.h"
#include "app/utils/image_utils.h"
#include "backend/client.h"
#include "backend/ordered_json.h"
#include "backend/url_encoding.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/palette.h"
#include "ui/shimmer.h"
#include "ui/snack_bar.h"
#include "ui/pressable.h"
#include "ui/theme.h"

Q_LOGGING_CATEGORY(lcChat, "reelvane.chat")

using chat::ChatRow;
namespace pal = ui::palette;

namespace {

const QString kTable = QStringLiteral("recomendaciones_chat");
const QString kLikes = QStringLiteral("recomendaciones_likes");
constexpr int kPageSize = 50;
constexpr int kLikesChunk = 80;

void debugLine(const QString& line) { qCDebug(lcChat).noquote() << line; }

QString textOf(const ChatRow& row, const char* key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : v.isDouble() ? chat::idText(v) : QString();
}

// Realtime rows are outside input: one that cannot be merged is logged and dropped.
bool acceptable(const ChatRow& row, const char* event) {
    const auto problem = chat::realtimeRowProblem(row);
    if (problem) qCWarning(lcChat).noquote() << QStringLiteral("chat: %1 event dropped: %2").arg(QLatin1String(event), *problem);
    return !problem;
}

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// A surface that runs `onTap` when clicked or activated from the keyboard.
class Tappable : public QFrame, public ui::Pressable {
public:
    explicit Tappable(QWidget* parent = nullptr) : QFrame(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    std::function<void()> onTap;
    void accessiblePress() override {
        if (onTap) onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && !e->isAutoRepeat() &&
            onTap) {
            onTap();
            return;
        }
        QFrame::keyPressEvent(e);
    }
};

// The found card's dark diagonal gradient with its faint red outline.
class GradientCard : public Tappable {
public:
    using Tappable::Tappable;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, QColor(0x2A, 0x2A, 0x2A));
        g.setColorAt(1, QColor(0x12, 0x12, 0x12));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(path, g);
        p.setPen(QPen(pal::withOpacity(pal::kRed, 0.3), 1));
        p.drawPath(path);
    }
};

QPushButton* flatButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(text);
    return b;
}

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

ChatScreen::ChatScreen(MoviesProvider& movies, FavoritesProvider& favorites, AuthProvider& auth, QWidget* parent)
    : QWidget(parent), _movies(movies), _favorites(favorites), _auth(auth), backendClient(::backendClient()) {
    setObjectName(QStringLiteral("ChatScreen"));
    setAccessibleName(QStringLiteral("Chat de la Comunidad"));
    buildFrame();
    connect(&_movies, &MoviesProvider::changed, this, [this] {
        rebuildReferencedViews();
        refreshAttachmentBar();
    });
    connect(&_favorites, &FavoritesProvider::changed, this, &ChatScreen::rebuildReferencedViews);
    connect(&_auth, &AuthProvider::changed, this, &ChatScreen::refreshInputArea);
}

ChatScreen::~ChatScreen() {
    if (_chatChannel && backendClient) backendClient->realtime().removeChannel(_chatChannel);
}

void ChatScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started) return;
    _started = true;
    loadPreviousMessages();
    subscribeToChat();
    connect(_messageField, &QLineEdit::textChanged, this, &ChatScreen::onTextChanged);
    connect(_messageField, &QLineEdit::cursorPositionChanged, this, &ChatScreen::onTextChanged);
}

QList<const QList<MoviePtr>*> ChatScreen::mentionLists() const {
    return {&_movies.movieList, &_movies.seriesList, &_movies.animeList};
}

QList<const QList<MoviePtr>*> ChatScreen::storeLists() const {
    return {&_movies.movieList,     &_movies.seriesList,    &_movies.animeList,
            &_movies.premiumMovies, &_movies.premiumSeries, &_movies.featuredMovies};
}

// ---- data ---------------------------------------------------------------------

QCoro::Task<void> ChatScreen::loadPreviousMessages() {
    QPointer<ChatScreen> self(this);
    const quint64 generation = ++_loadGeneration;
    const QString mode = _sortMode;
    _isLoading = true;
    refreshMessageArea();
    QPointer<backend::Client> client = backendClient;
    const auto timeout = ApiService::requestTimeout();
    try {
        if (!client) throw std::runtime_error("no backend client");
        const std::optional<ProfileRecord> profile = _auth.activeProfile();
        backend::QueryBuilder page = client->from(kTable);
        page.select().is(QStringLiteral("parent_id"), backend::IsValue::Null);
        if (mode == QLatin1String("popular")) {
            page.gt(QStringLiteral("likes_count"), 0)
                .order(QStringLiteral("likes_count"), backend::Order::Descending, backend::Nulls::Last)
                .order(QStringLiteral("created_at"), backend::Order::Descending, backend::Nulls::Last);
        } else {
            page.order(QStringLiteral("created_at"), backend::Order::Descending, backend::Nulls::Last);
        }
        page.limit(kPageSize).timeout(timeout);
        const QJsonArray pageRows = co_await page.rows();
        if (!self || !client) co_return;
        QList<ChatRow> messages;
        for (const QJsonValue& v : pageRows) messages.append(v.toObject());
        if (mode != QLatin1String("popular")) std::reverse(messages.begin(), messages.end());

        QStringList ids;
        for (const ChatRow& r : messages) ids << chat::idText(r.value(QStringLiteral("id")));
        QList<ChatRow> replies;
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
            QStringList all = ids;
            for (const ChatRow& r : replies) all << chat::idText(r.value(QStringLiteral("id")));
            const QString profileId = profileIdText(*profile);
            for (const QStringList& chunk : chat::chunked(all, kLikesChunk)) {
                QList<backend::FilterValue> values(chunk.cbegin(), chunk.cend());
                const QJsonArray likeRows = co_await client->from(kLikes)
                                                .select(QStringLiteral("recomendacion_id"))
                                                .eq(QStringLiteral("profile_id"), profileId)
                                                .in(QStringLiteral("recomendacion_id"), values)
                                                .timeout(timeout)
                                                .rows();
                if (!self || !client) co_return;
                for (const QJsonValue& v : likeRows)
                    liked << chat::idText(v.toObject().value(QStringLiteral("recomendacion_id")));
            }
        }
        if (generation == _loadGeneration) {
            _messages = messages;
            _replies = replies;
            _likedIds = liked;
            rebuildList();
            scrollToBottom();
        }
    } catch (const std::exception& e) {
        if (self) debugLine(QStringLiteral("Error loading chat messages: ") + errortext::of(e));
    }
    if (!self || generation != _loadGeneration) co_return;
    _isLoading = false;
    refreshMessageArea();
}

void ChatScreen::changeSortMode(const QString& mode) {
    if (mode == _sortMode) return;
    _sortMode = mode;
    _messages.clear();
    _replies.clear();
    refreshSortPills();
    rebuildList();
    loadPreviousMessages();
}

void ChatScreen::subscribeToChat() {
    if (!backendClient || _chatChannel) return;
    auto* channel = backendClient->realtime().channel(QStringLiteral("realtime:public:recomendaciones_chat"));
    QPointer<ChatScreen> self(this);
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
    const ChatRow& row = change.newRecord;
    if (!acceptable(row, "insert")) return;
    if (chat::isReply(row)) {
        if (chat::mergeRow(_replies, row, false, true)) rebuildView(chat::idText(row.value(QStringLiteral("parent_id"))));
    } else if (chat::mergeRow(_messages, row, false, true)) {
        queueView(chat::idText(row.value(QStringLiteral("id"))));
        return;  // scrolled once its view is built
    }
    scrollToBottom();
}

void ChatScreen::onUpdate(const backend::PostgresChange& change) {
    const ChatRow& row = change.newRecord;
    if (!acceptable(row, "update")) return;
    if (chat::isReply(row)) {
        if (chat::mergeRow(_replies, row, true, true)) rebuildView(chat::idText(row.value(QStringLiteral("parent_id"))));
    } else if (chat::mergeRow(_messages, row, true, false)) {
        rebuildView(chat::idText(row.value(QStringLiteral("id"))));
    }
}

void ChatScreen::scrollToBottom() {
    if (_sortMode != QLatin1String("latest")) return;
    QPointer<ChatScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_scroll) return;
        QScrollBar* bar = self->_scroll->verticalScrollBar();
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
    if (const auto text = chat::textAfterMentionButton(_messageField->text())) {
        _messageField->setText(*text);
        _messageField->setCursorPosition(int(text->size()));
        _messageField->setFocus();
    }
}

void ChatScreen::pickSuggestion(const MoviePtr& movie) {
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
    _replyingTo = row;
    refreshInputArea();
    _messageField->setFocus();
}

void ChatScreen::cancelReply() {
    _replyingTo.reset();
    refreshInputArea();
}

QCoro::Task<void> ChatScreen::sendMessage() {
    if (_isSending) co_return;
    QPointer<ChatScreen> self(this);
    const QString typed = _messageField->text();
    const QString text = typed.trimmed();
    if (text.isEmpty() && !_attachedContent) co_return;
    const std::optional<backend::User> user = _auth.user();
    const std::optional<ProfileRecord> profile = _auth.activeProfile();
    QPointer<backend::Client> client = backendClient;
    if (!user || !profile || !client) co_return;

    _messageField->clear();
    const std::optional<ChatRow> answered = _replyingTo;
    const QJsonValue parent = answered ? answered->value(QStringLiteral("id")) : QJsonValue(QJsonValue::Null);
    _replyingTo.reset();
    refreshInputArea();
    const MoviePtr attached = _attachedContent;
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
        if (_attachedContent == attached) {
            _attachedContent.reset();
            refreshAttachmentBar();
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        ui::showSnackBar(this, QStringLiteral("Error al enviar: ") + errortext::of(e), ui::SnackKind::Error);
        if (_messageField->text().isEmpty()) {
            _messageField->setText(typed);
            _messageField->setCursorPosition(int(typed.size()));
        }
        if (!_replyingTo && answered) _replyingTo = answered;
        if (!_attachedContent) _attachedContent = attached;
        refreshInputArea();
        refreshAttachmentBar();
    }
    if (self) _isSending = false;
}

void ChatScreen::setAllLikes(const QString& id, const QJsonValue& savedMessages, const QJsonValue& savedReplies) {
    for (ChatRow& r : _messages)
        if (chat::idText(r.value(QStringLiteral("id"))) == id) r.insert(QStringLiteral("likes_count"), savedMessages);
    for (ChatRow& r : _replies)
        if (chat::idText(r.value(QStringLiteral("id"))) == id) r.insert(QStringLiteral("likes_count"), savedReplies);
}

void ChatScreen::redrawRow(const QString& id) {
    if (_views.contains(id)) rebuildView(id);
    for (const ChatRow& r : std::as_const(_replies))
        if (chat::idText(r.value(QStringLiteral("id"))) == id) rebuildView(chat::idText(r.value(QStringLiteral("parent_id"))));
}

QCoro::Task<void> ChatScreen::toggleLike(QString messageId) {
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

    // The counts as they were, to put back exactly when the server refuses.
    QJsonValue savedMessages(QJsonValue::Undefined), savedReplies(QJsonValue::Undefined);
    for (ChatRow& r : _messages)
        if (chat::idText(r.value(QStringLiteral("id"))) == messageId) {
            if (savedMessages.isUndefined()) savedMessages = r.value(QStringLiteral("likes_count"));
            chat::addLikes(r, wasLiked ? -1 : 1);
        }
    for (ChatRow& r : _replies)
        if (chat::idText(r.value(QStringLiteral("id"))) == messageId) {
            if (savedReplies.isUndefined()) savedReplies = r.value(QStringLiteral("likes_count"));
            chat::addLikes(r, wasLiked ? -1 : 1);
        }
    if (wasLiked)
        _likedIds.removeAll(messageId);
    else
        _likedIds.append(messageId);
    redrawRow(messageId);

    const backend::JsonMembers likeRow{{QStringLiteral("recomendacion_id"), messageId},
                                       {QStringLiteral("profile_id"), profileId}};
    _likesInFlight.insert(messageId);
    try {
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
        if (wasLiked) {
            if (!_likedIds.contains(messageId)) _likedIds.append(messageId);
        } else {
            _likedIds.removeAll(messageId);
        }
        setAllLikes(messageId, savedMessages.isUndefined() ? QJsonValue(QJsonValue::Null) : savedMessages,
                    savedReplies.isUndefined() ? QJsonValue(QJsonValue::Null) : savedReplies);
        redrawRow(messageId);
        ui::showSnackBar(this, QStringLiteral("Error al registrar reacción"));
    }
    if (self) _likesInFlight.remove(messageId);
}

QCoro::Task<MoviePtr> ChatScreen::fetchReferencedContent(QString contentId, QString contentType) {
    try {
        if (MoviePtr hit = chat::findTitle(contentId, storeLists())) co_return hit;
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("Error buscando en caché de MoviesProvider: ") + errortext::of(e));
    }
    try {
        const chat::ReferencedSource source = chat::referencedSource(contentType);
        const auto project = source.animeProject ? ApiService::Project::Anime : ApiService::Project::Catalogue;
        backend::HttpRequest request;
        QUrl url = ApiService::restRoot(project);
        url.setPath(url.path() + QLatin1Char('/') + source.table);
        backend::QueryString query;
        query.add(source.idColumn, QStringLiteral("eq.") + contentId);
        query.add(QStringLiteral("select"), QStringLiteral("*"));
        request.url = query.applyTo(url);
        request.headers = ApiService::getHeadersWithUuid(ApiService::baseHeaders(project));
        request.timeout = ApiService::requestTimeout();
        const backend::HttpResponse response = co_await networkApiTransport()->send(request);
        if (response.transportFailed) throw std::runtime_error(response.transportError.toStdString());
        if (response.status != 200) co_return MoviePtr();
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        if (!doc.isArray() || doc.array().isEmpty() || !doc.array().first().isObject()) co_return MoviePtr();
        QJsonObject row = doc.array().first().toObject();
        if (source.animeProject) row = ApiService::animeTitleRow(row);
        QString error;
        MoviePtr movie = Movie::fromJson(row, &error);
        if (!movie) throw std::runtime_error(error.toStdString());
        MovieFields fields = movie->fields();
        fields.type = source.resultType;
        co_return Movie::create(std::move(fields));
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("Error fetching referenced content: ") + errortext::of(e));
    }
    co_return MoviePtr();
}

QCoro::Task<void> ChatScreen::openDetails(QString contentId, QString contentType) {
    QPointer<ChatScreen> self(this);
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
    if (!self) co_return;
    if (dialog) dialog->close();
    if (!movie)
        ui::showSnackBar(this, QStringLiteral("No se pudo cargar el contenido recomendado."));
    else
        details_opener::open(this, movie);
}

// ---- drawing ------------------------------------------------------------------

void ChatScreen::buildFrame() {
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
    back->hide();

    column->addWidget(buildSortStrip());

    _messageArea = new QStackedWidget(this);
    auto* spinnerBox = new QWidget(_messageArea);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    auto* spinner = new ui::Spinner(spinnerBox);
    spinner->setObjectName(QStringLiteral("chatSpinner"));
    spinner->setAccessibleName(QStringLiteral("Cargando mensajes"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _scroll = new QScrollArea(_messageArea);
    _scroll->setObjectName(QStringLiteral("chatList"));
    _scroll->setAccessibleName(QStringLiteral("Mensajes"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("#chatList{background:black;}"));
    _listBox = new QWidget;
    _listBox->setObjectName(QStringLiteral("chatListBox"));
    _listBox->setStyleSheet(QStringLiteral("#chatListBox{background:black;}"));
    _listLayout = new QVBoxLayout(_listBox);
    _listLayout->setContentsMargins(16, 16, 16, 16);
    _listLayout->setSpacing(0);
    _listLayout->addStretch(1);
    _scroll->setWidget(_listBox);
    _messageArea->addWidget(spinnerBox);
    _messageArea->addWidget(_scroll);
    _messageArea->setCurrentWidget(_scroll);
    column->addWidget(_messageArea, 1);

    // Attachment bar.
    _attachmentBar = new QWidget(this);
    _attachmentBar->setObjectName(QStringLiteral("chatAttachment"));
    _attachmentBar->setAttribute(Qt::WA_StyledBackground);
    _attachmentBar->setStyleSheet(QStringLiteral("#chatAttachment{background:%1;}").arg(css(pal::withOpacity(pal::kRed, 0.1))));
    new QHBoxLayout(_attachmentBar);
    _attachmentBar->hide();
    column->addWidget(_attachmentBar);

    // Suggestion panel.
    _suggestionPanel = new QScrollArea(this);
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
    _latestPill = flatButton(QStringLiteral("Todas 🕒"), strip);
    _latestPill->setObjectName(QStringLiteral("sortLatest"));
    _popularPill = flatButton(QStringLiteral("Populares 🔥"), strip);
    _popularPill->setObjectName(QStringLiteral("sortPopular"));
    connect(_latestPill, &QPushButton::clicked, this, [this] { changeSortMode(QStringLiteral("latest")); });
    connect(_popularPill, &QPushButton::clicked, this, [this] { changeSortMode(QStringLiteral("popular")); });
    row->addWidget(_latestPill);
    row->addWidget(_popularPill);
    row->addStretch(1);
    refreshSortPills();
    return strip;
}

void ChatScreen::refreshSortPills() {
    for (auto [pill, mode] : {std::pair{_latestPill, "latest"}, std::pair{_popularPill, "popular"}}) {
        const bool on = _sortMode == QLatin1String(mode);
        pill->setFont(ui::textFont(13, on ? QFont::Bold : QFont::Normal));
        pill->setStyleSheet(on ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:16px;"
                                                "padding:6px 16px;}")
                                     .arg(css(pal::color(pal::kRed)))
                               : QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;"
                                                "border-radius:16px;padding:6px 16px;}")
                                     .arg(css(pal::white(pal::kWhite60)), css(pal::white(pal::kWhite24))));
        pill->setAccessibleDescription(on ? QStringLiteral("seleccionado") : QString());
    }
}

void ChatScreen::refreshMessageArea() {
    _messageArea->setCurrentIndex(_isLoading ? 0 : 1);
}

void ChatScreen::queueView(const QString& id) {
    _queuedViews.append(id);
    if (_flushScheduled) return;
    _flushScheduled = true;
    QTimer::singleShot(0, this, &ChatScreen::flushQueuedViews);
}

void ChatScreen::flushQueuedViews() {
    _flushScheduled = false;
    constexpr int kViewsPerPass = 8;
    for (int built = 0; built < kViewsPerPass && !_queuedViews.isEmpty(); ++built) {
        const QString id = _queuedViews.takeFirst();
        if (_views.contains(id)) continue;
        for (const ChatRow& row : std::as_const(_messages))
            if (chat::idText(row.value(QStringLiteral("id"))) == id) {
                appendView(row);
                break;
            }
    }
    if (!_queuedViews.isEmpty()) {
        _flushScheduled = true;
        QTimer::singleShot(0, this, &ChatScreen::flushQueuedViews);
    }
    scrollToBottom();
}

void ChatScreen::rebuildList() {
    _queuedViews.clear();
    for (QWidget* v : std::as_const(_views)) {
        v->hide();
        v->deleteLater();
    }
    _views.clear();
    for (const ChatRow& row : std::as_const(_messages)) appendView(row);
}

void ChatScreen::appendView(const ChatRow& row) {
    QWidget* view = buildMessageView(row);
    _listLayout->insertWidget(_listLayout->count() - 1, view);
    _views.insert(chat::idText(row.value(QStringLiteral("id"))), view);
}

void ChatScreen::rebuildView(const QString& id) {
    QWidget* old = _views.value(id);
    if (!old) return;
    for (const ChatRow& row : std::as_const(_messages)) {
        if (chat::idText(row.value(QStringLiteral("id"))) != id) continue;
        QWidget* view = buildMessageView(row);
        _listLayout->insertWidget(_listLayout->indexOf(old), view);
        _views.insert(id, view);
        old->hide();
        old->deleteLater();
        return;
    }
}

void ChatScreen::rebuildReferencedViews() {
    for (const ChatRow& row : std::as_const(_messages))
        if (!textOf(row, "referenced_content_id").isEmpty()) rebuildView(chat::idText(row.value(QStringLiteral("id"))));
}

QWidget* ChatScreen::buildLikeControl(const ChatRow& row, bool reply) {
    const QString id = chat::idText(row.value(QStringLiteral("id")));
    const bool liked = _likedIds.contains(id);
    const int count = chat::likesCount(row);
    auto* like = new Tappable;
    like->setObjectName(QStringLiteral("likeButton"));
    like->setProperty("rowId", id);
    like->setProperty("liked", liked);
    like->setAccessibleName(QStringLiteral("%1, %2").arg(liked ? QStringLiteral("Quitar me gusta") : QStringLiteral("Me gusta"))
                                .arg(count));
    auto* row_ = new QHBoxLayout(like);
    row_->setContentsMargins(0, 2, 0, 2);
    row_->setSpacing(4);
    const QColor color = liked ? pal::color(pal::kRed) : pal::white(pal::kWhite60);
    row_->addWidget(ui::iconLabel(liked ? QStringLiteral("favorite") : QStringLiteral("favorite_border"), reply ? 11 : 14,
                                  color, like));
    auto* countLabel = ui::label(QString::number(count), like, reply ? 10 : 11, liked ? QFont::Bold : QFont::Normal, color);
    countLabel->setObjectName(QStringLiteral("likeCount"));
    row_->addWidget(countLabel);
    QPointer<ChatScreen> self(this);
    like->onTap = [self, id] {
        if (self) self->toggleLike(id);
    };
    return like;
}

QWidget* ChatScreen::buildMessageView(const ChatRow& row) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("chatMessage"));
    const QString id = chat::idText(row.value(QStringLiteral("id")));
    view->setProperty("rowId", id);
    const QString name = row.value(QStringLiteral("user_name")).isString() ? row.value(QStringLiteral("user_name")).toString()
                                                                             : QStringLiteral("Usuario");
    const QString text = textOf(row, "mensaje");
    view->setAccessibleName(name + QStringLiteral(": ") + text);
    auto* outer = new QHBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 16);
    outer->setSpacing(12);
    auto* avatar = poster(view, 42, 42, 8, getAvatarUrl(textOf(row, "avatar_url")), QStringLiteral("person"));
    avatar->setObjectName(QStringLiteral("avatar"));
    outer->addWidget(avatar, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(6);
    outer->addLayout(col, 1);
    auto* nameLabel = ui::label(name, view, 14, QFont::Bold, Qt::white);
    nameLabel->setObjectName(QStringLiteral("userName"));
    col->addWidget(nameLabel);
    if (!text.isEmpty()) {
        auto* bubble = ui::label(text, view, 13.5, QFont::Normal, Qt::white);
        bubble->setObjectName(QStringLiteral("bubble"));
        bubble->setWordWrap(true);
        bubble->setStyleSheet(QStringLiteral("QLabel{background:%1;border:1px solid %2;border-radius:16px;"
                                             "border-top-left-radius:4px;padding:10px 14px;color:white;}")
                                  .arg(css(pal::white(0x14)), css(pal::white(pal::kWhite10))));
        col->addWidget(bubble, 0, Qt::AlignLeft);
    }
    const QString refId = textOf(row, "referenced_content_id");
    if (!refId.isEmpty()) col->addWidget(buildReferenceCard(refId, textOf(row, "referenced_content_type")));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(16);
    actions->addWidget(buildLikeControl(row, false));
    auto* reply = new Tappable(view);
    reply->setObjectName(QStringLiteral("replyButton"));
    reply->setAccessibleName(QStringLiteral("Responder"));
    auto* replyRow = new QHBoxLayout(reply);
    replyRow->setContentsMargins(0, 2, 0, 2);
    replyRow->setSpacing(4);
    replyRow->addWidget(ui::iconLabel(QStringLiteral("reply"), 14, pal::white(pal::kWhite60), reply));
    replyRow->addWidget(ui::label(QStringLiteral("Responder"), reply, 11, QFont::Normal, pal::white(pal::kWhite60)));
    QPointer<ChatScreen> self(this);
    reply->onTap = [self, id] {
        if (!self) return;
        for (const ChatRow& r : std::as_const(self->_messages))
            if (chat::idText(r.value(QStringLiteral("id"))) == id) return self->startReply(r);
    };
    actions->addWidget(reply);
    actions->addStretch(1);
    col->addLayout(actions);

    QList<ChatRow> mine;
    for (const ChatRow& r : std::as_const(_replies))
        if (chat::idText(r.value(QStringLiteral("parent_id"))) == id) mine.append(r);
    if (!mine.isEmpty()) {
        auto* thread = new QFrame(view);
        thread->setObjectName(QStringLiteral("replies"));
        thread->setStyleSheet(QStringLiteral("#replies{border-left:1px solid %1;}").arg(css(pal::white(pal::kWhite12))));
        auto* threadCol = new QVBoxLayout(thread);
        threadCol->setContentsMargins(12, 4, 0, 0);
        threadCol->setSpacing(0);
        for (const ChatRow& r : mine) threadCol->addWidget(buildReplyView(r));
        col->addWidget(thread);
    }
    return view;
}

QWidget* ChatScreen::buildReplyView(const ChatRow& row) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("chatReply"));
    view->setProperty("rowId", chat::idText(row.value(QStringLiteral("id"))));
    const QString name = row.value(QStringLiteral("user_name")).isString() ? row.value(QStringLiteral("user_name")).toString()
                                                                             : QStringLiteral("Usuario");
    const QString text = textOf(row, "mensaje");
    view->setAccessibleName(name + QStringLiteral(": ") + text);
    auto* outer = new QHBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(8);
    auto* avatar = poster(view, 28, 28, 6, getAvatarUrl(textOf(row, "avatar_url")), QString());
    avatar->setObjectName(QStringLiteral("avatar"));
    outer->addWidget(avatar, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    outer->addLayout(col, 1);
    auto* nameLabel = ui::label(name, view, 12, QFont::Bold, pal::white(pal::kWhite70));
    nameLabel->setObjectName(QStringLiteral("userName"));
    col->addWidget(nameLabel);
    auto* bubble = ui::label(text, view, 12, QFont::Normal, pal::white(pal::kWhite70));
    bubble->setObjectName(QStringLiteral("bubble"));
    bubble->setWordWrap(true);
    bubble->setMinimumHeight(24);
    bubble->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:10px;padding:6px 10px;color:%2;}")
                              .arg(css(pal::white(0x0F)), css(pal::white(pal::kWhite70))));
    col->addWidget(bubble, 0, Qt::AlignLeft);
    auto* actions = new QHBoxLayout;
    actions->addWidget(buildLikeControl(row, true));
    actions->addStretch(1);
    col->addLayout(actions);
    return view;
}

QWidget* ChatScreen::buildReferenceCard(const QString& id, const QString& type) {
    QPointer<ChatScreen> self(this);
    const auto open = [self, id, type] {
        if (self) self->openDetails(id, type);
    };
    const MoviePtr movie = chat::findTitle(id, storeLists());
    if (!movie) {
        auto* card = new Tappable;
        card->setObjectName(QStringLiteral("referenceMissing"));
        card->setAccessibleName(QStringLiteral("Ver Recomendación"));
        card->setStyleSheet(QStringLiteral("#referenceMissing{background:%1;border:1px solid %2;border-radius:12px;}")
                                .arg(css(pal::white(0x0D)), css(pal::withOpacity(pal::kRed, 0.3))));
        card->setMaximumWidth(320);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(ui::iconLabel(QStringLiteral("play_circle"), 24, pal::color(pal::kRed), card));
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        col->addWidget(ui::label(QStringLiteral("Ver Recomendación"), card, 12, QFont::Bold, Qt::white));
        auto* kind = ui::label(type.toUpper(), card, 9, QFont::Normal, pal::white(pal::kWhite54));
        kind->setObjectName(QStringLiteral("referenceType"));
        col->addWidget(kind);
        row->addLayout(col, 1);
        row->addWidget(ui::iconLabel(QStringLiteral("arrow_forward_ios"), 14, pal::white(pal::kWhite54), card));
        card->onTap = open;
        return card;
    }
    auto* card = new GradientCard;
    card->setObjectName(QStringLiteral("referenceCard"));
    const QString title = movie->titulo().value_or(QString());
    card->setAccessibleName(title);
    card->setMaximumWidth(420);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 120));
    card->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 10, 12, 10);
    row->setSpacing(12);
    auto* img = poster(card, 55, 80, 8, ImageUtils::getHighResImage(movie->imagenUrl().value_or(QString())),
                       QStringLiteral("movie"));
    img->setFit(ui::ImageFit::Cover);
    row->addWidget(img, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    row->addLayout(col, 1);
    auto* kindRow = new QHBoxLayout;
    kindRow->setSpacing(6);
    auto* kind = ui::label(chat::kindWord(chat::KindPlace::Card, movie->type().value_or(QString())), card, 10, QFont::Bold,
                           pal::color(pal::kRedAccent));
    kind->setObjectName(QStringLiteral("referenceKind"));
    kindRow->addWidget(kind);
    if (movie->anio()) {
        auto* year = ui::label(QStringLiteral("• ") + QString::number(*movie->anio()), card, 10, QFont::Normal,
                               pal::white(pal::kWhite54));
        year->setObjectName(QStringLiteral("referenceYear"));
        kindRow->addWidget(year);
    }
    kindRow->addStretch(1);
    col->addLayout(kindRow);
    auto* titleLabel = ui::label(title, card, 13, QFont::Bold, Qt::white);
    titleLabel->setObjectName(QStringLiteral("referenceTitle"));
    titleLabel->setWordWrap(true);
    titleLabel->setMaximumHeight(titleLabel->fontMetrics().lineSpacing() * 2 + 2);
    col->addWidget(titleLabel);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    auto* watch = flatButton(QStringLiteral("VER AHORA"), card);
    watch->setObjectName(QStringLiteral("watchNow"));
    watch->setIcon(QIcon(ui::iconPixmap(QStringLiteral("play_arrow"), 14, Qt::white, devicePixelRatioF())));
    watch->setFont(ui::textFont(10, QFont::Bold));
    watch->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:6px;padding:4px 10px;}")
                             .arg(css(pal::color(pal::kRed))));
    connect(watch, &QPushButton::clicked, card, open);
    chips->addWidget(watch);
    const bool favourite = _favorites.isFavorite(*movie);
    auto* mine = flatButton(favourite ? QStringLiteral("EN MI LISTA") : QStringLiteral("MI LISTA"), card);
    mine->setObjectName(QStringLiteral("myList"));
    mine->setIcon(QIcon(ui::iconPixmap(favourite ? QStringLiteral("bookmark") : QStringLiteral("bookmark_border"), 14,
                                       favourite ? pal::color(pal::kRed) : pal::white(pal::kWhite70), devicePixelRatioF())));
    mine->setFont(ui::textFont(10, QFont::Bold));
    mine->setStyleSheet(favourite ? QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:6px;"
                                                   "padding:4px 10px;}")
                                        .arg(css(pal::withOpacity(pal::kRed, 0.2)), css(pal::color(pal::kRed)),
                                             css(pal::withOpacity(pal::kRed, 0.5)))
                                  : QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:6px;"
                                                   "padding:4px 10px;}")
                                        .arg(css(pal::white(pal::kWhite10)), css(pal::white(pal::kWhite70)),
                                             css(pal::white(pal::kWhite24))));
    connect(mine, &QPushButton::clicked, card, [self, movie, favourite]() -> QCoro::Task<void> {
        if (!self) co_return;
        if (!self->_auth.user()) {
            if (ui::Navigator* nav = ui::Navigator::of(self)) nav->push(routes::auth(), ui::Transition::Slide);
            co_return;
        }
        const bool saved = co_await self->_favorites.toggleFavorite(movie);
        if (!self) co_return;
        if (saved)
            ui::showSnackBar(self, favourite ? QStringLiteral("Quitado de tu lista") : QStringLiteral("Agregado a tu lista"),
                             ui::SnackKind::Default, ui::SnackDuration::Short);
        else
            ui::showSnackBar(self, QStringLiteral("No se pudo actualizar Mi Lista"), ui::SnackKind::Error);
    });
    chips->addWidget(mine);
    chips->addStretch(1);
    col->addLayout(chips);
    card->onTap = open;
    return card;
}

void ChatScreen::refreshAttachmentBar() {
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
    auto* title = ui::label(_attachedContent->titulo().value_or(QString()), _attachmentBar, 13, QFont::Bold, Qt::white);
    title->setObjectName(QStringLiteral("attachedTitle"));
    col->addWidget(title);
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
        rowBox->onTap = [self, m] {
            if (self) self->pickSuggestion(m);
        };
        _suggestionRows->addWidget(rowBox);
    }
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
    _replyName = ui::label(QString(), _replyStrip, 12, QFont::Bold, pal::color(pal::kRedAccent));
    _replyName->setObjectName(QStringLiteral("replyName"));
    strip->addWidget(_replyName);
    _replyText = ui::label(QString(), _replyStrip, 12, QFont::Normal, pal::white(pal::kWhite54));
    _replyText->setObjectName(QStringLiteral("replyText"));
    QFont italic = _replyText->font();
    italic.setItalic(true);
    _replyText->setFont(italic);
    _replyText->setMinimumWidth(10);
    _replyText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    strip->addWidget(_replyText, 1);
    auto* cancel = ui::makeIconButton(QStringLiteral("close"), _replyStrip, 16);
    cancel->setObjectName(QStringLiteral("cancelReply"));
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
    connect(_sendButton, &QPushButton::clicked, this, [this] { sendMessage(); });
    row->addWidget(_sendButton);
    col->addWidget(rowBox);
    return box;
}

void ChatScreen::refreshInputArea() {
    const bool canWrite = _auth.user().has_value() && _auth.activeProfile().has_value();
    _inputArea->setCurrentIndex(canWrite ? 1 : 0);
    _inputArea->setFixedHeight(_inputArea->currentWidget()->sizeHint().height());
    if (_replyingTo) {
        const QString name = textOf(*_replyingTo, "user_name");
        _replyName->setText(QStringLiteral("@") + name + QLatin1Char(' '));
        const QString line = QStringLiteral(": \"") + textOf(*_replyingTo, "mensaje") + QLatin1Char('"');
        _replyText->setText(_replyText->fontMetrics().elidedText(line, Qt::ElideRight, std::max(60, _replyText->width())));
        _replyText->setToolTip(line);
        _replyText->setAccessibleName(line);
        _replyStrip->show();
        _messageField->setPlaceholderText(QStringLiteral("Escribe tu respuesta a @") + name + QStringLiteral("..."));
    } else {
        _replyStrip->hide();
        _messageField->setPlaceholderText(QStringLiteral("Escribe algo... usa @ para recomendar"));
    }
    _inputArea->setFixedHeight(_inputArea->currentWidget()->sizeHint().height());
}
