/*
 * Rules for chat rows, which are JSON objects: reading ids, like counts and text; checking
 * realtime rows; and merging realtime events into the message and reply lists. Rows are matched by
 * id in text form, so a numeric id and the same id as text can compare equal. Replies are told
 * from top-level messages by a non-null parent_id, and each goes to its own list. Also builds
 * accessibility text, handles "@" title mentions, and provides kind wording, referenced-source
 * lookups and chunking.
 */
#include "app/utils/chat_rules.h"

#include <algorithm>
#include <cmath>

#include "app/models/timestamp.h"
#include "backend/rest.h"

namespace chat {

// Null or missing ids give "", so two rows that both lack an id compare as the same row.
QString idText(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) return {};
    return backend::FilterValue(value).text();
}

bool isReply(const ChatRow& row) {
    const QJsonValue parent = row.value(QStringLiteral("parent_id"));
    return !parent.isUndefined() && !parent.isNull();
}

bool sameRow(const ChatRow& a, const ChatRow& b) {
    return idText(a.value(QStringLiteral("id"))) == idText(b.value(QStringLiteral("id")));
}

int likesCount(const ChatRow& row) {
    const QJsonValue v = row.value(QStringLiteral("likes_count"));
    // A value that is not a JSON number counts as 0 likes.
    return v.isDouble() ? v.toInt() : 0;
}

void addLikes(ChatRow& row, int delta) {
    // The count is clamped at zero: 1 like with delta -3 stores 0.
    row.insert(QStringLiteral("likes_count"), std::max(0, likesCount(row) + delta));
}

std::optional<QString> realtimeRowProblem(const QJsonObject& row) {
    const QJsonValue id = row.value(QStringLiteral("id"));
    // The id must be either a non-empty string or a number.
    if (!(id.isString() && !id.toString().isEmpty()) && !id.isDouble()) return QStringLiteral("the row has no id");
    const QJsonValue likes = row.value(QStringLiteral("likes_count"));
    // A missing or null count is allowed; otherwise it must be a whole number within ±2e9, which
    // keeps it inside int range.
    if (!likes.isUndefined() && !likes.isNull() &&
        (!likes.isDouble() || std::floor(likes.toDouble()) != likes.toDouble() || std::abs(likes.toDouble()) > 2e9))
        return QStringLiteral("likes_count is not a whole number");
    const QJsonValue parent = row.value(QStringLiteral("parent_id"));
    if (!parent.isUndefined() && !parent.isNull() && !parent.isString() && !parent.isDouble())
        return QStringLiteral("parent_id is neither text nor a number");
    return std::nullopt;
}

// Only the first row with the same id is touched; the return value tells whether the list changed.
bool mergeRow(QList<ChatRow>& list, const ChatRow& row, bool replaceExisting, bool appendMissing) {
    for (ChatRow& existing : list) {
        if (!sameRow(existing, row)) continue;
        if (!replaceExisting) return false;
        existing = row;
        return true;
    }
    if (!appendMissing) return false;
    list.append(row);
    return true;
}

void insertByCreation(QList<ChatRow>& list, const ChatRow& row) {
    const QJsonValue created = row.value(QStringLiteral("created_at"));
    const std::optional<Timestamp> at = created.isString() ? Timestamp::parse(created.toString()) : std::nullopt;
    // A row without a parsable time cannot be placed, so it goes to the end.
    if (!at) {
        list.append(row);
        return;
    }
    qsizetype place = list.size();
    while (place > 0) {
        const QJsonValue before = list.at(place - 1).value(QStringLiteral("created_at"));
        const std::optional<Timestamp> t = before.isString() ? Timestamp::parse(before.toString()) : std::nullopt;
        // The walk back stops at an earlier-or-equal time or at a row without a time. With times
        // [1, 3, 5], a new 4 lands after 3, and a new 3 lands after the existing 3.
        if (!t || *t <= *at) break;
        --place;
    }
    list.insert(place, row);
}

void mergeEvents(QList<ChatRow>& messages, QList<ChatRow>& replies, const QList<ChatEvent>& events, bool timeOrder) {
    for (const ChatEvent& e : events) {
        const bool reply = isReply(e.row);
        QList<ChatRow>& list = reply ? replies : messages;
        if (e.kind == ChatEvent::Kind::Update) {
            // An update replaces the row in place; a missing reply is appended, but a missing
            // top-level message is not added.
            mergeRow(list, e.row, true, reply);
            continue;
        }
        const bool present = std::any_of(list.cbegin(), list.cend(), [&](const ChatRow& r) { return sameRow(r, e.row); });
        // An insert for a row already in the list is ignored, so repeated events add nothing.
        if (present) continue;
        // Replies are always placed by creation time; top-level messages are only when `timeOrder`
        // is set, otherwise they are appended.
        if (reply || timeOrder)
            insertByCreation(list, e.row);
        else
            list.append(e.row);
    }
}

QString displayName(const ChatRow& row) {
    const QJsonValue v = row.value(QStringLiteral("user_name"));
    return v.isString() ? v.toString() : QStringLiteral("Usuario");
}

QString messageText(const ChatRow& row) {
    const QJsonValue v = row.value(QStringLiteral("mensaje"));
    return v.isString() ? v.toString() : QString();
}

namespace {
QString likesPart(const ChatRow& row) { return QString::number(likesCount(row)) + QStringLiteral(" me gusta"); }
}  // namespace

// A row with no user_name, message "hola", 2 likes and 1 reply reads "Usuario: hola, 2 me gusta, 1
// respuesta".
QString accessibleText(const ChatRow& row, int replies) {
    return accessibleReplyText(row) + QStringLiteral(", ") + QString::number(replies) +
           (replies == 1 ? QStringLiteral(" respuesta") : QStringLiteral(" respuestas"));
}

QString accessibleReplyText(const ChatRow& row) {
    return displayName(row) + QStringLiteral(": ") + messageText(row) + QStringLiteral(", ") + likesPart(row);
}

std::optional<QString> mentionQuery(const QString& text) {
    // Only the text after the last "@" is used: "ver @Fri " gives "fri". A trailing "@" gives an
    // empty query, not nullopt.
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0) return std::nullopt;
    return text.mid(at + 1).toLower().trimmed();
}

QList<MoviePtr> mentionSuggestions(const QString& query, const QList<const QList<MoviePtr>*>& lists, int limit) {
    QList<MoviePtr> out;
    for (const QList<MoviePtr>* list : lists) {
        for (const MoviePtr& m : *list) {
            // The limit is checked before each title, so a limit of 0 returns nothing. The lists
            // are searched in the given order.
            if (out.size() >= limit) return out;
            // The query is not folded here; it must already be lower case, as mentionQuery returns
            // it. An empty query matches every title.
            if (m && m->titulo().value_or(QString()).toLower().contains(query)) out.append(m);
        }
    }
    return out;
}

QString textAfterPick(const QString& text) {
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0) return text;
    // Everything from the last "@" on is dropped, and one space is added: "mira @fri" gives "mira
    // ".
    return text.left(at).trimmed() + QLatin1Char(' ');
}

std::optional<QString> textAfterMentionButton(const QString& text) {
    // A second "@" is never added; nullopt tells the caller to leave the text as it is.
    if (text.contains(QLatin1Char('@'))) return std::nullopt;
    return text + QLatin1Char('@');
}

MoviePtr findTitle(const QString& id, const QList<const QList<MoviePtr>*>& lists) {
    for (const QList<MoviePtr>* list : lists)
        for (const MoviePtr& m : *list)
            if (m && m->id().value_or(QString()) == id) return m;
    return nullptr;
}

QString kindWord(KindPlace place, const QString& type) {
    // premium_movie counts as a movie, and any type other than movie or anime gets the series
    // wording.
    const bool movie = type == QLatin1String("movie") || type == QLatin1String("premium_movie");
    const bool anime = type == QLatin1String("anime");
    switch (place) {
    case KindPlace::Suggestion:
        return movie ? QStringLiteral("Película") : anime ? QStringLiteral("Anime") : QStringLiteral("Serie");
    case KindPlace::Attachment:
        return movie ? QStringLiteral("Película adjunta")
               : anime ? QStringLiteral("Anime adjunto")
                       : QStringLiteral("Serie adjunta");
    case KindPlace::Card:
        return movie ? QStringLiteral("🎬 Película") : anime ? QStringLiteral("🎌 Anime") : QStringLiteral("📺 Serie");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

ReferencedSource referencedSource(const QString& contentType) {
    // Only anime uses the "anime" table keyed by "anime_id" and sets the first flag.
    // premium_series and series share "premium_series" and keep the given type. Every other type,
    // including unknown ones, falls back to premium_movies as "movie".
    if (contentType == QLatin1String("anime"))
        return {true, QStringLiteral("anime"), QStringLiteral("anime_id"), QStringLiteral("anime")};
    if (contentType == QLatin1String("premium_movie"))
        return {false, QStringLiteral("premium_movies"), QStringLiteral("id"), QStringLiteral("premium_movie")};
    if (contentType == QLatin1String("premium_series") || contentType == QLatin1String("series"))
        return {false, QStringLiteral("premium_series"), QStringLiteral("id"), contentType};
    return {false, QStringLiteral("premium_movies"), QStringLiteral("id"), QStringLiteral("movie")};
}

CardText cardText(const MoviePtr& movie, const QString& referencedType) {
    CardText out;
    if (!movie) {
        // The title was not found, so only the upper-cased referenced type is filled; `found`
        // stays false.
        out.missingType = referencedType.toUpper();
        return out;
    }
    out.found = true;
    out.kind = kindWord(KindPlace::Card, movie->type().value_or(QString()));
    // The year part, with its bullet, is set only when the title has a year.
    if (movie->anio()) out.year = QStringLiteral("• ") + QString::number(*movie->anio());
    out.title = movie->titulo().value_or(QString());
    return out;
}

QList<QStringList> chunked(const QStringList& items, int size) {
    QList<QStringList> out;
    // Expects a positive size; the last chunk holds what remains, so five items with size 3 give
    // chunks of 3 and 2.
    for (qsizetype i = 0; i < items.size(); i += size) out.append(items.mid(i, size));
    return out;
}

}  // namespace chat
