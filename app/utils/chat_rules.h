#pragma once

// Rules of the community chat that need no screen: how rows are compared and
// merged, which realtime rows are accepted, mention suggestions, the kind
// words, the catalogue lookup of a referenced title and where a referenced
// title is fetched from.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/models/movie.h"

namespace chat {

// A row of recomendaciones_chat, kept as the backend returned it.
using ChatRow = QJsonObject;

// The text form of an id: 5 and "5" are the same id; null or absent is "".
QString idText(const QJsonValue& value);
// A reply has a parent_id that is present and not null.
bool isReply(const ChatRow& row);
bool sameRow(const ChatRow& a, const ChatRow& b);
// likes_count, 0 when null or absent.
int likesCount(const ChatRow& row);
// The row with likes_count moved by `delta`, never below 0.
void addLikes(ChatRow& row, int delta);

// Why a realtime row cannot be merged (no id, a likes_count that is not a
// whole number or null), or nothing when it can.
std::optional<QString> realtimeRowProblem(const QJsonObject& row);

// Where `row` goes in `list`: replaced at its position when the same row is
// there, otherwise appended when `appendMissing`. Returns whether the list
// changed.
bool mergeRow(QList<ChatRow>& list, const ChatRow& row, bool replaceExisting, bool appendMissing);

// A realtime row event, as the screen got it.
struct ChatEvent {
    enum class Kind { Insert, Update };
    Kind kind = Kind::Insert;
    ChatRow row;
};
// `row` put into `list` (ordered by created_at, oldest first) after the rows
// created at or before it; at the end when either time does not read.
void insertByCreation(QList<ChatRow>& list, const ChatRow& row);
// The lists a load left, with the realtime events that arrived while it ran
// merged in by id, in their order, as the handlers merge them: a new reply
// at its creation time's place among the replies, a new top-level row there
// too when the messages are in time order (`timeOrder`, the "latest" mode)
// and at the end otherwise; an update replaces the same row (a top-level
// row only when it is there; a reply that is not there is added).
void mergeEvents(QList<ChatRow>& messages, QList<ChatRow>& replies, const QList<ChatEvent>& events, bool timeOrder);

// Mentions. The query after the last "@" (plain lower-casing, trimmed), or
// nothing when the text holds no "@".
std::optional<QString> mentionQuery(const QString& text);
// The first `limit` titles of the lists, in order, whose lower-cased title
// contains `query`.
QList<MoviePtr> mentionSuggestions(const QString& query, const QList<const QList<MoviePtr>*>& lists, int limit = 5);
// The text after a suggestion is picked: the part before the last "@",
// trimmed, and one blank; the text unchanged when it holds no "@".
QString textAfterPick(const QString& text);
// The text after the mention button: "@" appended, or nothing when the text
// already holds one.
std::optional<QString> textAfterMentionButton(const QString& text);

// What a row shows: `user_name`, "Usuario" when it is not text; `mensaje`,
// empty when it is not text.
QString displayName(const ChatRow& row);
QString messageText(const ChatRow& row);
// The accessible name of a message with `replies` replies ("Luis: hola, 3 me
// gusta, 1 respuesta") and of a reply ("Eva: sí, 0 me gusta").
QString accessibleText(const ChatRow& row, int replies);
QString accessibleReplyText(const ChatRow& row);

// The first title of the lists, in order, whose id is `id` (the type is not
// compared); null when none.
MoviePtr findTitle(const QString& id, const QList<const QList<MoviePtr>*>& lists);

enum class KindPlace { Suggestion, Attachment, Card };
// "premium_movie" takes the movie words.
QString kindWord(KindPlace place, const QString& type);

// The texts of a referenced title's card: with the title found, its kind
// word, "• <year>" when the year is known (else empty) and its title; without
// it, the referenced type in capital letters.
struct CardText {
    bool found = false;
    QString kind;
    QString year;
    QString title;
    QString missingType;
};
CardText cardText(const MoviePtr& movie, const QString& referencedType);

// Where a referenced title that the store does not hold is fetched from.
struct ReferencedSource {
    bool animeProject = false;  // the anime project, else the catalogue one
    QString table;              // "anime", "premium_movies" or "premium_series"
    QString idColumn;           // "anime_id" or "id"
    QString resultType;         // the type set on the fetched title
};
ReferencedSource referencedSource(const QString& contentType);

// `items` in consecutive pieces of at most `size`.
QList<QStringList> chunked(const QStringList& items, int size);

}  // namespace chat
