#pragma once

// The community chat: a page of messages with their replies, live through the
// realtime channel of recomendaciones_chat, with sending, replies, likes,
// "@" mentions that attach a catalogue title, and the cards of referenced
// titles that open their details page.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/movie.h"
#include "app/utils/chat_rules.h"
#include "app/widgets/chat_message_list.h"
#include "backend/client.h"
#include "backend/realtime.h"

class AuthProvider;
class FavoritesProvider;
class MoviesProvider;
class QLabel;
class QLineEdit;
class QPushButton;
class ChatMessageList;
class ChatMessageModel;
class QStackedWidget;
class QVBoxLayout;
namespace backend {
class Client;
class RealtimeChannel;
struct PostgresChange;
}  // namespace backend
namespace ui {
class Dialog;
class ElidedLabel;
}

class ChatScreen : public QWidget {
    Q_OBJECT
public:
    ChatScreen(MoviesProvider& movies, FavoritesProvider& favorites, AuthProvider& auth, QWidget* parent = nullptr);
    ~ChatScreen() override;

    // State, for the screen's own drawing and for tests.
    const QList<chat::ChatRow>& messages() const { return _messages; }
    const QList<chat::ChatRow>& replies() const { return _replies; }
    const QStringList& likedIds() const { return _likedIds; }
    const QString& sortMode() const { return _sortMode; }
    bool isLoading() const { return _isLoading; }
    bool isSending() const { return _isSending; }
    const std::optional<chat::ChatRow>& replyingTo() const { return _replyingTo; }
    const MoviePtr& attachedContent() const { return _attachedContent; }
    const QList<MoviePtr>& suggestions() const { return _suggestions; }
    bool showSuggestions() const { return _showSuggestions; }
    QLineEdit* messageField() const { return _messageField; }
    backend::RealtimeChannel* chatChannel() const { return _chatChannel; }
    // The message column.
    ChatMessageList* messageList() const { return _list; }

    // What the controls do.
    void changeSortMode(const QString& mode);
    void startReply(const chat::ChatRow& row);
    void cancelReply();
    void pressMentionButton();
    void pickSuggestion(const MoviePtr& movie);
    void removeAttachment();
    QCoro::Task<void> sendMessage();
    QCoro::Task<void> toggleLike(QString messageId);
    QCoro::Task<void> openDetails(QString contentId, QString contentType);
    // The referenced title: the catalogue store's, else fetched; null when
    // neither has it. Never fails.
    QCoro::Task<MoviePtr> fetchReferencedContent(QString contentId, QString contentType);

signals:
    // The menu button of the app bar (the shell's side menu answers it).
    void menuRequested();

private:
    // Loads the first page and subscribes (once).
    void start();
    QCoro::Task<void> loadPreviousMessages();
    void subscribeToChat();
    void onInsert(const backend::PostgresChange& change);
    void onUpdate(const backend::PostgresChange& change);
    void scrollToBottom();
    void onTextChanged();

    QList<const QList<MoviePtr>*> mentionLists() const;
    QList<const QList<MoviePtr>*> storeLists() const;

    // Drawing.
    void buildFrame();
    QWidget* buildSortStrip();
    QWidget* buildLockCard();
    QWidget* buildInputBox();
    void refreshSortPills();
    void refreshMessageArea();
    void onControl(int row, chatlist::Hit hit);
    QCoro::Task<void> pressMyList(MoviePtr movie, bool favourite);
    void refreshAttachmentBar();
    void refreshSuggestionPanel();
    void refreshInputArea();
    // likes_count moved by `delta` in every row of the id.
    void addLikesEverywhere(const QString& id, int delta);
    // The liked ids of `profileId` among `ids` (chunked queries).
    static QCoro::Task<QStringList> likedIdsOf(QPointer<backend::Client> client, QString profileId, QStringList ids);
    // Makes the liked ids the active profile's: cleared at once when it
    // changed, then read again for the rows shown.
    void followActiveProfile();
    QCoro::Task<void> reloadLikes(QString profileId, quint64 generation);

    MoviesProvider& _movies;
    FavoritesProvider& _favorites;
    AuthProvider& _auth;

    QPointer<backend::Client> backendClient;
    QList<chat::ChatRow> _messages;
    QList<chat::ChatRow> _replies;
    QStringList _likedIds;
    bool _isLoading = false;
    QPointer<backend::RealtimeChannel> _chatChannel;
    std::optional<chat::ChatRow> _replyingTo;
    QString _sortMode = QStringLiteral("latest");
    MoviePtr _attachedContent;
    QList<MoviePtr> _suggestions;
    bool _showSuggestions = false;

    bool _started = false;
    bool _isSending = false;
    bool _scrollScheduled = false;
    quint64 _loadGeneration = 0;
    QSet<QString> _likesInFlight;
    // Ids of likes in flight whose count the server sent meanwhile.
    QSet<QString> _countsFromServer;
    // The profile whose likes _likedIds holds ("" none), and a count bumped
    // whenever they are replaced.
    QString _likesProfileId;
    quint64 _likesGeneration = 0;
    // Realtime events that arrived while the current load runs.
    std::optional<QList<chat::ChatEvent>> _loadEvents;

    QLineEdit* _messageField = nullptr;
    ChatMessageModel* _model = nullptr;
    ChatMessageList* _list = nullptr;
    QStackedWidget* _messageArea = nullptr;
    QPushButton* _latestPill = nullptr;
    QPushButton* _popularPill = nullptr;
    QWidget* _attachmentBar = nullptr;
    QWidget* _suggestionPanel = nullptr;
    QVBoxLayout* _suggestionRows = nullptr;
    QStackedWidget* _inputArea = nullptr;
    QWidget* _replyStrip = nullptr;
    ui::ElidedLabel* _replyName = nullptr;
    ui::ElidedLabel* _replyText = nullptr;
    QPushButton* _sendButton = nullptr;
};
