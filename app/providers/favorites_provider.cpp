/*
 * Keeps the viewer's favourites in memory and either loads them from the active profile's server
 * rows or, with no session or profile, from the stored preference mirror. `loadFavorites` reads
 * the rows and turns each content id into a title through `fetchMovieMetadata`, which asks
 * `firstRow` of one or two tables chosen by type. It then reapplies pending toggles and saves the
 * mirror. `toggleFavorite` changes the list at once, records a `Toggle`, sends a delete or insert,
 * and reverses the change if that fails. One counter, `_stamp`, orders load starts and toggle
 * completions, while `_loadGeneration` lets only the newest load apply its result.
 */
#include "app/providers/favorites_provider.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <stdexcept>

#include "app/services/api_service.h"
#include "app/services/backend_client.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "backend/client.h"
#include "backend/rest.h"
#include "backend/url_encoding.h"

namespace {

const QString kFavoritesTable = QStringLiteral("user_favorites");

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Throws `runtime_error` carrying the store's error text when no store exists; each caller's catch
// block only logs it.
Preferences& requirePreferences() {
    QString error;
    Preferences* prefs = Preferences::instance(&error);
    if (!prefs) throw std::runtime_error(error.toStdString());
    return *prefs;
}

// A stored profile id together with a session of the backend client, or
// none when the store works on the local list.
struct ServerScope {
    QString profileId;
    QString userId;
};

// Gives none when there is no stored active profile, no backend client or no current session, and
// then load and toggle use the local mirror only. A missing preference store throws instead.
std::optional<ServerScope> serverScope() {
    const std::optional<QString> profileId = requirePreferences().getString(prefkeys::activeProfileId);
    if (!profileId) return std::nullopt;
    backend::Client* client = backendClient();
    if (!client) return std::nullopt;
    const auto session = client->auth().currentSession();
    if (!session) return std::nullopt;
    return ServerScope{*profileId, session->user.id};
}

// A column's value as text: ids arrive as text or as JSON numbers.
QString textOf(const QJsonValue& value) {
    // Absent or null values give an empty string, which `loadFavorites` skips as a row with no id.
    if (value.isUndefined() || value.isNull()) return {};
    return backend::FilterValue(value).text();
}

// A title with a missing or empty type is stored as "movie".
QString contentTypeOf(const Movie& movie) {
    const QString type = movie.type().value_or(QString());
    return type.isEmpty() ? QStringLiteral("movie") : type;
}

}  // namespace

// The load runs from here without being awaited, so the list is empty until its first result
// lands.
FavoritesProvider::FavoritesProvider(QObject* parent)
    : QObject(parent), _transport(networkApiTransport()) {
    loadFavorites();
}

FavoritesProvider::~FavoritesProvider() = default;

// Compares optional ids, so two titles that both lack an id count as the same favourite.
bool FavoritesProvider::isFavorite(const Movie& movie) const {
    for (const MoviePtr& item : _favoriteItems)
        if (item->id() == movie.id()) return true;
    return false;
}

void FavoritesProvider::removeById(const std::optional<QString>& id) {
    _favoriteItems.removeIf([&id](const MoviePtr& item) { return item->id() == id; });
}

// Each title is stored as one string of its JSON text, in list order.
bool FavoritesProvider::saveFavorites(QString* error) const {
    QStringList texts;
    texts.reserve(_favoriteItems.size());
    for (const MoviePtr& item : _favoriteItems)
        texts << QString::fromUtf8(item->toJsonText());
    Preferences* prefs = Preferences::instance(error);
    return prefs && prefs->setStringList(prefkeys::favorites, texts, error);
}

QCoro::Task<void> FavoritesProvider::loadFavorites() {
    QPointer<FavoritesProvider> self(this);
    // `generation` counts loads only, while `loadStamp` shares `_stamp` with toggle completions,
    // so `reapplyToggles` can tell which toggles finished before this load read its rows.
    const quint64 generation = ++_loadGeneration;
    const quint64 loadStamp = ++_stamp;
    emit changed();
    try {
        if (const auto scope = serverScope()) {
            const QString profileColumn = QStringLiteral("profile_id");
            const QJsonArray rows =
                co_await backendClient()->from(kFavoritesTable).select().eq(profileColumn, scope->profileId).rows();
            // Either the provider was destroyed or a newer load started during the request, and
            // this result is then dropped.
            if (!self || generation != _loadGeneration) co_return;
            QList<MoviePtr> loaded;
            for (const QJsonValue& value : rows) {
                const QJsonObject row = value.toObject();
                const QString id = textOf(row.value(QStringLiteral("content_id")));
                QString type = textOf(row.value(QStringLiteral("content_type")));
                // A null or absent `content_type` reads as "movie". An empty string stays empty,
                // and `fetchMovieMetadata` then finds no table and returns null.
                if (row.value(QStringLiteral("content_type")).isNull() ||
                    row.value(QStringLiteral("content_type")).isUndefined())
                    type = QStringLiteral("movie");
                if (id.isEmpty()) continue;
                // Rows are looked up one after another, one request or more per row.
                MoviePtr movie = co_await fetchMovieMetadata(id, type);
                // A later load has started: its result is the one to show.
                if (!self || generation != _loadGeneration) co_return;
                if (movie) loaded.append(movie);
            }
            // The server list replaces the old one whole before toggles are reapplied. If saving
            // the mirror then fails, the error is only logged and the new list stays.
            _favoriteItems = loaded;
            reapplyToggles(loadStamp);
            QString error;
            if (!saveFavorites(&error)) throw std::runtime_error(error.toStdString());
        } else {
            QList<MoviePtr> loaded;
            // A missing key gives an empty list. One entry that does not parse aborts the load,
            // and `_favoriteItems` keeps its old contents because it is assigned only after the
            // loop.
            const QStringList texts = requirePreferences().getStringList(prefkeys::favorites).value_or(QStringList());
            for (const QString& text : texts) {
                QJsonParseError parseError{};
                const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
                if (!doc.isObject())
                    throw std::runtime_error("a stored favourite is not a JSON object: " +
                                             parseError.errorString().toStdString());
                QString error;
                MoviePtr movie = Movie::fromJson(doc.object(), &error);
                if (!movie) throw std::runtime_error(error.toStdString());
                loaded.append(movie);
            }
            _favoriteItems = loaded;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error loading favorites: " + errorText(e);
    }
    // Listeners heard `changed` at the start too; the closing one comes only from the newest load.
    if (self && generation == _loadGeneration) emit changed();
}

// Sends GET <rest root>/<table>?<column>=eq.<value>&select=* and returns the first element. A
// transport failure throws, while a status other than 200, a body that is not an array or an empty
// array give none.
QCoro::Task<std::optional<QJsonObject>> FavoritesProvider::firstRow(ApiService::Project project, QString table,
                                                                    QString column, QString value) {
    backend::QueryString query;
    query.add(column, QStringLiteral("eq.") + value);
    query.add(QStringLiteral("select"), QStringLiteral("*"));
    QUrl url = ApiService::restRoot(project);
    url.setPath(url.path() + QLatin1Char('/') + backend::encodePathSegment(table), QUrl::StrictMode);
    backend::HttpRequest request;
    request.url = query.applyTo(url);
    request.headers = ApiService::getHeadersWithUuid(ApiService::baseHeaders(project));
    request.timeout = ApiService::requestTimeout();
    const backend::HttpResponse response = co_await _transport->send(request);
    if (response.transportFailed) throw std::runtime_error(response.transportError.toStdString());
    if (response.status != 200) co_return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (!doc.isArray() || doc.array().isEmpty()) co_return std::nullopt;
    co_return doc.array().first().toObject();
}

QCoro::Task<MoviePtr> FavoritesProvider::fetchMovieMetadata(QString id, QString type) {
    using Project = ApiService::Project;
    struct Source {
        Project project;
        QString table;
        QString resultType;
    };
    const QString idColumn = QStringLiteral("id");
    try {
        // Anime titles are matched on `anime_id` and converted through `animeTitleRow` before
        // parsing.
        if (type == QLatin1String("anime")) {
            const auto row = co_await firstRow(Project::Anime, QStringLiteral("anime"), QStringLiteral("anime_id"), id);
            if (!row) co_return MoviePtr();
            QString error;
            MoviePtr movie = Movie::fromJson(ApiService::animeTitleRow(*row), &error);
            if (!movie) throw std::runtime_error(error.toStdString());
            movie->setType(QStringLiteral("anime"));
            co_return movie;
        }
        QList<Source> sources;
        // The premium table is tried before the Comments project's table, and the first one with a
        // row wins, with `resultType` recording which. For any other type `sources` stays empty
        // and the result is null.
        if (type == QLatin1String("movie") || type == QLatin1String("premium_movie")) {
            sources = {{Project::Catalogue, QStringLiteral("premium_movies"), QStringLiteral("premium_movie")},
                       {Project::Comments, QStringLiteral("peliculas"), QStringLiteral("movie")}};
        } else if (type == QLatin1String("series") || type == QLatin1String("premium_series")) {
            sources = {{Project::Catalogue, QStringLiteral("premium_series"), QStringLiteral("premium_series")},
                       {Project::Comments, QStringLiteral("series"), QStringLiteral("series")}};
        }
        for (const Source& source : sources) {
            const auto row = co_await firstRow(source.project, source.table, idColumn, id);
            if (!row) continue;
            QString error;
            MoviePtr movie = Movie::fromJson(*row, &error);
            // A row that fails to parse throws, so the second table is not tried and null is
            // returned.
            if (!movie) throw std::runtime_error(error.toStdString());
            movie->setType(source.resultType);
            co_return movie;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error fetching favorite metadata: " + errorText(e);
    }
    co_return MoviePtr();
}

// Example: a toggle done at stamp 5 with a load that started at stamp 7 is dropped, because the
// rows already hold it. One done at 9, or still running (0), is applied again and kept for a later
// load.
void FavoritesProvider::reapplyToggles(quint64 loadStamp) {
    // A toggle that reached the server before this load read its rows is in
    // them; every other one is applied again.
    std::erase_if(_toggles, [loadStamp](const Toggle& t) { return t.doneStamp != 0 && t.doneStamp < loadStamp; });
    for (const Toggle& t : _toggles) {
        const bool present = isFavorite(*t.movie);
        if (t.added && !present)
            _favoriteItems.append(t.movie);
        else if (!t.added && present)
            removeById(t.movie->id());
    }
}

QCoro::Task<bool> FavoritesProvider::toggleFavorite(MoviePtr movie) {
    if (!movie) co_return false;
    QPointer<FavoritesProvider> self(this);
    // The list changes before any request, so the screen shows it at once.
    const bool wasFavorite = isFavorite(*movie);
    if (wasFavorite)
        removeById(movie->id());
    else
        _favoriteItems.append(movie);
    // `seq` comes from the shared counter and later finds this toggle again, both on completion
    // and on rollback.
    const quint64 seq = ++_stamp;
    _toggles.push_back({seq, movie, !wasFavorite});
    emit changed();
    try {
        if (const auto scope = serverScope()) {
            const QString contentId = movie->id().value_or(QString());
            if (wasFavorite) {
                const QString profileColumn = QStringLiteral("profile_id");
                const QString contentColumn = QStringLiteral("content_id");
                co_await backendClient()
                    ->from(kFavoritesTable)
                    .remove()
                    .eq(profileColumn, scope->profileId)
                    .eq(contentColumn, contentId)
                    .execute();
            } else {
                const QJsonObject row{{QStringLiteral("user_id"), scope->userId},
                                      {QStringLiteral("profile_id"), scope->profileId},
                                      {QStringLiteral("content_id"), contentId},
                                      {QStringLiteral("content_type"), contentTypeOf(*movie)}};
                co_await backendClient()->from(kFavoritesTable).insert(row).execute();
            }
            // If the provider was destroyed during the request, it returns without touching any
            // member.
            if (!self) co_return false;
        }
        // Without a session no request is made, and the toggle is marked done here at once.
        for (Toggle& t : _toggles)
            if (t.id == seq) t.doneStamp = ++_stamp;
        QString error;
        // A failed mirror save also takes the rollback below, even after the server request
        // succeeded.
        if (!saveFavorites(&error)) throw std::runtime_error(error.toStdString());
        co_return true;
    } catch (const std::exception& e) {
        if (!self) co_return false;
        qDebug().noquote() << "Error toggling favorite: " + errorText(e);
        // The rollback appends a removed title at the end, so it does not regain its old place in
        // the list.
        std::erase_if(_toggles, [seq](const Toggle& t) { return t.id == seq; });
        if (wasFavorite)
            _favoriteItems.append(movie);
        else
            removeById(movie->id());
        emit changed();
    }
    co_return false;
}
