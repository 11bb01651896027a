/*
 * Reads titles, episodes, seasons, comments and the app's version entry from three REST projects
 * (catalogue, comments, anime), and writes comments and view counts. Every request passes through
 * send, which joins the project's REST root with a path and query, adds headers from baseHeaders
 * and getHeadersWithUuid, and hands the request to the shared ApiTransport. GET answers are
 * checked by readRows, and list loaders run a ListRequest through loadList, where an optional
 * RowRewrite first reshapes each backend row into what Movie::fromJson reads. The public
 * ApiService methods are thin wrappers over these coroutines. Request timeouts are file-wide
 * values that setRequestTimeouts changes for every request started afterwards.
 */
#include "app/services/api_service.h"

#include "app/config/app_config.h"
#include "app/models/json_values.h"
#include "app/services/backend_client.h"
#include "app/services/stats_service.h"
#include "backend/client.h"
#include "backend/url_encoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <algorithm>

using namespace Qt::StringLiterals;
using Project = ApiService::Project;

namespace {

// Every log line in this file goes through this category at debug level, so the logging rules for
// this category decide whether it shows.
Q_LOGGING_CATEGORY(lcApi, "reelvane.api")

void logLine(const QString& line) { qCDebug(lcApi).noquote() << line; }

// Names are compared without case, so setting "authorization" overwrites an existing
// "Authorization" entry instead of adding a second one; only a name not yet present is appended.
void setHeader(ApiHeaders& headers, const QByteArray& name, const QByteArray& value) {
    for (auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    }
    headers.append({name, value});
}

// Returns the first entry whose name matches without case, or an empty array when none does, so an
// absent header and an empty one look the same to callers.
QByteArray headerValue(const ApiHeaders& headers, const QByteArray& name) {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// A query of name=value pairs; every value is percent-encoded on the way out.
backend::QueryString query(std::initializer_list<std::pair<QString, QString>> items) {
    backend::QueryString q;
    for (const auto& [key, value] : items) q.add(key, value);
    return q;
}

// Builds an equality filter value, for example eq("42") gives "eq.42", used as the value of the
// column's query item.
QString eq(const QString& value) { return u"eq."_s + value; }

using Transport = std::shared_ptr<ApiTransport>;

// Headers are rebuilt on every call, so a session token that appears after start-up is picked up
// by the next request. The path is appended to the root's path, so "/anime" lands under
// ".../rest/v1/anime". The default timeout is read when the caller starts, and the shared_ptr
// taken by value keeps the transport alive while the coroutine is suspended.
QCoro::Task<backend::HttpResponse> send(Transport transport, Project project, QByteArray method, QString path,
                                        backend::QueryString q, QByteArray body = {},
                                        std::chrono::milliseconds timeout = ApiService::requestTimeout()) {
    backend::HttpRequest request;
    request.method = std::move(method);
    request.timeout = timeout;
    QUrl url = ApiService::restRoot(project);
    url.setPath(url.path() + path);
    request.url = q.applyTo(url);
    request.headers = ApiService::getHeadersWithUuid(ApiService::baseHeaders(project));
    request.body = std::move(body);
    co_return co_await transport->send(std::move(request));
}

// A GET answered with rows. `failure` is set when no answer came, or a 200
// answer is not a JSON list of objects; any other status is only reported.
struct RowsAnswer {
    int status = 0;
    std::optional<QString> failure;
    QList<QJsonObject> rows;

    // An empty list is not a failure, but it counts as no rows here, so callers treat "no such
    // title" and a non-200 status the same way.
    bool hasRows() const { return !failure && status == 200 && !rows.isEmpty(); }
};

// Traced cases: a transport failure gives status 0 with the transport's text; a non-200 status
// gives only that status; at 200, text that is not JSON, JSON that is not a list, or any element
// that is not an object sets failure; an empty list gives no rows and no failure.
RowsAnswer readRows(const backend::HttpResponse& response) {
    RowsAnswer answer;
    if (response.transportFailed) {
        answer.failure = response.transportError;
        return answer;
    }
    answer.status = response.status;
    if (response.status != 200) return answer;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        answer.failure = u"the answer is not JSON: "_s + parseError.errorString();
        return answer;
    }
    if (!doc.isArray()) {
        answer.failure = u"the answer is not a list"_s;
        return answer;
    }
    const QJsonArray items = doc.array();
    answer.rows.reserve(items.size());
    for (const QJsonValue& item : items) {
        if (!item.isObject()) {
            answer.failure = u"a row is not an object but %1"_s.arg(json::kindName(item));
            // Rows read before the bad element are dropped, so a failed answer never carries a
            // partial list.
            answer.rows.clear();
            return answer;
        }
        answer.rows.append(item.toObject());
    }
    return answer;
}

// A GET with no body; the transport is moved in, so each call keeps its own reference until the
// answer arrives.
QCoro::Task<backend::HttpResponse> get(Transport transport, Project project, QString path, backend::QueryString q,
                                       std::chrono::milliseconds timeout = ApiService::requestTimeout()) {
    const QByteArray method("GET");
    co_return co_await send(std::move(transport), project, method, std::move(path), std::move(q), {}, timeout);
}

// Chains get and readRows, so callers only see the RowsAnswer and never the raw bytes.
QCoro::Task<RowsAnswer> getRows(Transport transport, Project project, QString path, backend::QueryString q,
                                std::chrono::milliseconds timeout = ApiService::requestTimeout()) {
    const backend::HttpResponse response =
        co_await get(std::move(transport), project, std::move(path), std::move(q), timeout);
    co_return readRows(response);
}

// ---- list loaders -------------------------------------------------------------

// Turns a backend row into the map Movie::fromJson reads. Returns nothing to
// leave the row out, or nothing with `error` set when the row is unreadable.
using RowRewrite = std::optional<QJsonObject> (*)(const QJsonObject& row, QString* error);

// One list load: which project and table to read, the type written onto every title, the prefix
// for the failure log line, and an optional per-row rewrite.
struct ListRequest {
    Project project;
    QString path;
    backend::QueryString query;
    QString type;
    QString failureLine;
    QString successNoun;  // "movies": logs "Fetched <n> movies from premium database"; empty: no line
    // Null means rows reach Movie::fromJson as read, which also allows the direct path in
    // loadList.
    RowRewrite rewrite = nullptr;
};

// An empty noun logs nothing, which is how the premium variants stay silent on success.
void logFetched(const ListRequest& list, qsizetype count) {
    if (!list.successNoun.isEmpty())
        logLine(u"Fetched "_s + QString::number(count) + u' ' + list.successNoun + u" from premium database"_s);
}

// The result is all or nothing: either every title from the answer with its type set, or no titles
// and an error text. A non-200 status becomes "status 404"-style text without a log line; every
// other error is logged once under failureLine.
QCoro::Task<MovieListResult> loadList(Transport transport, ListRequest list) {
    MovieListResult result;
    const backend::HttpResponse response = co_await get(std::move(transport), list.project, list.path, list.query);

    // Lists read as they arrive go straight from the bytes to the titles;
    // anything out of the ordinary is read through QJsonDocument below.
    if (!list.rewrite && !response.transportFailed && response.status == 200) {
        // When Movie::listFromAnswer gives nothing, the same response is read again through
        // readRows below, which finds and reports the problem.
        if (std::optional<QList<MoviePtr>> titles = Movie::listFromAnswer(response.body)) {
            for (const MoviePtr& movie : *titles) movie->setType(list.type);
            result.movies = std::move(*titles);
            logFetched(list, result.movies.size());
            co_return result;
        }
    }

    const RowsAnswer answer = readRows(response);
    if (!answer.failure && answer.status != 200) {
        result.error = u"status %1"_s.arg(answer.status);
        co_return result;
    }
    QString error = answer.failure.value_or(QString());
    if (!answer.failure) {
        result.movies.reserve(answer.rows.size());
        for (const QJsonObject& row : answer.rows) {
            std::optional<QJsonObject> rewritten;
            if (list.rewrite) {
                rewritten = list.rewrite(row, &error);
                // A rewrite reports failure by setting error, and leaves a row out by returning
                // nothing with error still empty, so the error check must come before the skip.
                if (!error.isEmpty()) break;
                if (!rewritten) continue;
            }
            MoviePtr movie = Movie::fromJson(rewritten ? *rewritten : row, &error);
            // The loop stops at the first title Movie::fromJson cannot build.
            if (!movie) break;
            movie->setType(list.type);
            result.movies.append(std::move(movie));
        }
    }
    // Any error clears the titles gathered so far, so a caller never receives part of a list.
    if (!error.isEmpty()) {
        logLine(list.failureLine + error);
        result.movies.clear();
        result.error = error;
        co_return result;
    }
    logFetched(list, result.movies.size());
    co_return result;
}

// Every catalogue episode gets one server "Principal" holding its address.
std::optional<QJsonObject> rewriteSeriesRow(const QJsonObject& row, QString* error) {
    // A row with no episodes passes unchanged; a non-list episodes value or a non-object episode
    // fails the whole row. For example {"number":3,"url":"x"} becomes title "Episodio 3" with one
    // server {"server":"Principal","iframe_url":"x"}, and a missing url gives an empty iframe_url.
    const QJsonValue episodes = row.value("episodes"_L1);
    if (json::isAbsent(episodes)) return row;
    if (!episodes.isArray()) {
        *error = u"episodes must be a list, not %1"_s.arg(json::kindName(episodes));
        return std::nullopt;
    }
    QJsonArray rewritten;
    for (const QJsonValue& item : episodes.toArray()) {
        if (!item.isObject()) {
            *error = u"an episode is not an object but %1"_s.arg(json::kindName(item));
            return std::nullopt;
        }
        const QJsonObject e = item.toObject();
        const QJsonValue number = e.value("number"_L1);
        const QJsonValue title = e.value("title"_L1);
        const QJsonValue url = e.value("url"_L1);
        QJsonObject server{{u"server"_s, u"Principal"_s},
                           {u"iframe_url"_s, json::isAbsent(url) ? QJsonValue(QString()) : url}};
        rewritten.append(QJsonObject{
            {u"number"_s, number},
            {u"title"_s, json::isAbsent(title) ? QJsonValue(u"Episodio "_s + json::valueText(number)) : title},
            {u"season_number"_s, e.value("season_number"_L1)},
            {u"video_iframes"_s, QJsonArray{server}},
        });
    }
    // The copy keeps every other column of the series row; only episodes is replaced.
    QJsonObject copy = row;
    copy.insert("episodes"_L1, rewritten);
    return copy;
}

// True only for a value that is present and whose text is not empty, so "" and a missing key are
// treated alike.
bool isNonEmptyText(const QJsonValue& value) { return !json::isAbsent(value) && !json::valueText(value).isEmpty(); }

// Anime without any poster are left out of the list.
std::optional<QJsonObject> rewriteAnimeRow(const QJsonObject& row, QString*) {
    // Never sets an error, so an anime without a poster is skipped instead of failing the list;
    // kept rows are reshaped by animeTitleRow.
    if (!isNonEmptyText(row.value("poster_url"_L1)) && !isNonEmptyText(row.value("image_url"_L1)))
        return std::nullopt;
    return ApiService::animeTitleRow(row);
}

// Newest first by created_at; with no rewrite these lists can take the direct path in loadList.
ListRequest moviesRequest(const QString& type, const QString& failureLine, const QString& successNoun) {
    return {Project::Catalogue, u"/premium_movies"_s, query({{u"select"_s, u"*"_s}, {u"order"_s, u"created_at.desc"_s}}),
            type, failureLine, successNoun, nullptr};
}

// The select embeds each series' premium_episodes rows in the same answer, which rewriteSeriesRow
// then reshapes.
ListRequest seriesRequest(const QString& type, const QString& failureLine, const QString& successNoun) {
    return {Project::Catalogue,
            u"/premium_series"_s,
            query({{u"select"_s, u"*,episodes:premium_episodes(*)"_s}, {u"order"_s, u"created_at.desc"_s}}),
            type,
            failureLine,
            successNoun,
            &rewriteSeriesRow};
}

// Shared by getMovies and featured, so both read the same query and log the same lines.
ListRequest moviesList() {
    return moviesRequest(u"movie"_s, u"Error fetching movies from premium database: "_s, u"movies"_s);
}

// ---- anime detail ----------------------------------------------------------------

QList<VideoIframe> animeServers(const QJsonObject& row) {
    // The address is read from iframe_url, else url. Text starting with "[" is read as a JSON list
    // of servers: '[{"url":"a"},{"name":"B","url":"b"}]' gives Principal:a and B:b. A parse error
    // is logged; a non-object server is logged and stops the list, keeping the servers before it.
    const QJsonValue address = json::firstPresent(row, {"iframe_url"_L1, "url"_L1});
    const QString v = json::valueText(address);
    QList<VideoIframe> servers;
    if (v.trimmed().startsWith(u'[')) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(v.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            logLine(u"Error parsing anime iframe JSON: "_s + parseError.errorString());
        } else if (doc.isArray()) {
            for (const QJsonValue& item : doc.array()) {
                if (!item.isObject()) {
                    logLine(u"Error parsing anime iframe JSON: a server is not an object but %1"_s.arg(
                        json::kindName(item)));
                    break;
                }
                const QJsonObject s = item.toObject();
                const QJsonValue name = s.value("name"_L1);
                servers.append({json::isAbsent(name) ? u"Principal"_s : json::valueText(name),
                                json::valueText(s.value("url"_L1))});
            }
        }
    }
    // When no server came out of a list, the whole text, even an empty one, becomes the single
    // "Principal" server.
    if (servers.isEmpty()) servers.append({u"Principal"_s, v});
    return servers;
}

// Picks the number from episode_number, number or episode_num, then from digits in the title, and
// finally the 1-based position. For example "Cap 12" is not a plain integer, so its last digits
// give 12; a stored 5000 is above 2000 and becomes the position.
int animeEpisodeNumber(const QJsonObject& row, int position) {
    const QJsonValue raw = json::firstPresent(row, {"episode_number"_L1, "number"_L1, "episode_num"_L1});
    qint64 n = 0;
    if (raw.isDouble()) {
        constexpr qint64 kNotWhole = std::numeric_limits<qint64>::min();
        // toInteger returns the sentinel for a value that is not a whole number fitting in qint64,
        // so 3.5 leaves n at 0 and falls through to the title.
        const qint64 whole = raw.toInteger(kNotWhole);
        if (whole != kNotWhole) n = whole;
    } else if (raw.isString() && !raw.toString().isEmpty()) {
        n = json::parseInteger(raw.toString()).value_or(ApiService::extractEpisodeNumber(raw.toString()));
    }
    if (n == 0) n = ApiService::extractEpisodeNumber(json::valueText(row.value("title"_L1)));
    // Zero, values above 2000 and values below the int range are all replaced by the position, so
    // the int cast never truncates.
    if (n == 0 || n > 2000 || n < std::numeric_limits<int>::min()) n = position;
    return int(n);
}

// ---- single rows -----------------------------------------------------------------

struct TitleTable {
    // One table a title may live in, and the column its id is matched against.
    Project project;
    QString table;
    QString idColumn;
};

// The tables a title of `type` is kept in, in lookup order: anime in the anime
// table by anime_id; series in premium_series, then the older series; movies
// in premium_movies, then the older peliculas. None for another type.
std::optional<QList<TitleTable>> tablesOfType(const QString& type) {
    if (type == "anime"_L1) return QList<TitleTable>{{Project::Anime, u"anime"_s, u"anime_id"_s}};
    if (type == "series"_L1 || type == "premium_series"_L1)
        return QList<TitleTable>{{Project::Catalogue, u"premium_series"_s, u"id"_s},
                                 {Project::Comments, u"series"_s, u"id"_s}};
    if (type == "movie"_L1 || type == "premium_movie"_L1)
        return QList<TitleTable>{{Project::Catalogue, u"premium_movies"_s, u"id"_s},
                                 {Project::Comments, u"peliculas"_s, u"id"_s}};
    // Callers decide what an unknown type means: movieById uses the movie tables, raiseViews
    // searches every table.
    return std::nullopt;
}

}  // namespace

// Every request of this service goes through this one transport, shared with the coroutines
// through their own references.
ApiService::ApiService(std::shared_ptr<ApiTransport> transport) : _transport(std::move(transport)) {}

namespace {
// File-wide, so a change through setRequestTimeouts applies to every ApiService instance, not just
// one.
std::chrono::milliseconds g_requestTimeout = ApiService::kRequestTimeout;
std::chrono::milliseconds g_updateCheckTimeout = ApiService::kUpdateCheckTimeout;
}  // namespace

std::chrono::milliseconds ApiService::requestTimeout() { return g_requestTimeout; }
std::chrono::milliseconds ApiService::updateCheckTimeout() { return g_updateCheckTimeout; }
void ApiService::setRequestTimeouts(std::chrono::milliseconds request, std::chrono::milliseconds updateCheck) {
    g_requestTimeout = request;
    g_updateCheckTimeout = updateCheck;
}

// Reads AppConfig::current() on each call, so a changed configuration is seen by the next request;
// a value outside the enum falls back to the catalogue project.
const BackendProject& ApiService::project(Project project) {
    const AppConfig& config = AppConfig::current();
    switch (project) {
    case Project::Catalogue: return config.catalogueProject;
    case Project::Comments: return config.commentsProject;
    case Project::Anime: return config.animeProject;
    }
    return config.catalogueProject;
}

// The project's base address followed by "/rest/v1", to which send appends each table path.
QUrl ApiService::restRoot(Project p) { return QUrl(project(p).baseUrl + u"/rest/v1"_s); }

ApiHeaders ApiService::baseHeaders(Project p) {
    const QByteArray key = project(p).key.toUtf8();
    // The project key is sent both as apikey and as the bearer token; getHeadersWithUuid may later
    // replace the bearer token.
    return {{"apikey", key}, {"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
}

// Adds the device uuid when there is one. The bearer token is swapped for the signed-in session's
// access token only when the apikey equals the catalogue key, so requests to projects with another
// key keep their key. Any exception from the client leaves the key in place.
ApiHeaders ApiService::getHeadersWithUuid(const ApiHeaders& base) {
    ApiHeaders headers = base;
    const QString uuid = StatsService::deviceUuid();
    if (!uuid.isEmpty()) setHeader(headers, "x-device-uuid", uuid.toUtf8());

    const QByteArray apikey = headerValue(headers, "apikey");
    const QByteArray catalogueKey = project(Project::Catalogue).key.toUtf8();
    if (apikey.isEmpty() || apikey != catalogueKey) return headers;
    try {
        if (backend::Client* client = backendClient()) {
            const std::optional<backend::Session> session = client->auth().currentSession();
            if (session && !session->accessToken.isEmpty())
                setHeader(headers, "Authorization", "Bearer " + session->accessToken.toUtf8());
        }
    } catch (...) {
        // The key stays in place.
    }
    return headers;
}

QCoro::Task<MovieListResult> ApiService::getMovies() const { return loadList(_transport, moviesList()); }

// The empty noun means a successful premium load writes no log line.
QCoro::Task<MovieListResult> ApiService::getPremiumMovies() const {
    return loadList(_transport, moviesRequest(u"premium_movie"_s, u"Error fetching premium movies: "_s, {}));
}

QCoro::Task<MovieListResult> ApiService::getSeries() const {
    return loadList(_transport,
                    seriesRequest(u"series"_s, u"Error fetching series from premium database: "_s, u"series"_s));
}

QCoro::Task<MovieListResult> ApiService::getPremiumSeries() const {
    return loadList(_transport, seriesRequest(u"premium_series"_s, u"Error fetching premium series: "_s, {}));
}

// The select names only the columns the list needs plus embedded episode ids, and rewriteAnimeRow
// drops anime without a poster.
QCoro::Task<MovieListResult> ApiService::getAnime() const {
    ListRequest list{Project::Anime,
                     u"/anime"_s,
                     query({{u"select"_s,
                             u"id,title,image_url,poster_url,description,genres,anime_id,year,status,episodes!inner(id)"_s},
                            {u"order"_s, u"created_at.desc"_s}}),
                     u"anime"_s,
                     u"Error fetching anime from Supabase: "_s,
                     {},
                     &rewriteAnimeRow};
    return loadList(_transport, std::move(list));
}

namespace {

// Sorts by vistas, highest first; stable_sort keeps the query's newest-first order among equal
// counts. Eight movies give the top five, fewer are kept as they are, and an error result is
// passed on unchanged.
QCoro::Task<MovieListResult> featured(Transport transport) {
    ListRequest list = moviesList();
    MovieListResult result = co_await loadList(std::move(transport), std::move(list));
    if (!result.ok()) co_return result;
    std::stable_sort(result.movies.begin(), result.movies.end(),
                     [](const MoviePtr& a, const MoviePtr& b) { return a->vistas() > b->vistas(); });
    if (result.movies.size() > 5) result.movies.resize(5);
    co_return result;
}

// Two requests: the anime row by anime_id, then its episodes oldest first. A failure in either is
// logged and gives null, and a missing anime gives null silently. A non-200 episodes answer
// returns the title with its episodes as fromJson built them; otherwise the episodes are rebuilt
// from the episode rows.
QCoro::Task<MoviePtr> animeDetail(Transport transport, QString animeId) {
    const QString failureLine = u"Error fetching anime detail from Supabase: "_s;
    const QString animePath = u"/anime"_s;
    const backend::QueryString animeQuery = query({{u"anime_id"_s, eq(animeId)}, {u"select"_s, u"*"_s}});
    const RowsAnswer answer = co_await getRows(transport, Project::Anime, animePath, animeQuery);
    if (answer.failure) {
        logLine(failureLine + *answer.failure);
        co_return MoviePtr();
    }
    if (!answer.hasRows()) co_return MoviePtr();

    // Only the first row is used when several share the anime_id.
    const QJsonObject row = answer.rows.first();
    QString error;
    const MoviePtr title = Movie::fromJson(ApiService::animeTitleRow(row), &error);
    if (!title) {
        logLine(failureLine + error);
        co_return MoviePtr();
    }
    title->setType(u"anime"_s);

    const QString episodesPath = u"/episodes"_s;
    const backend::QueryString episodesQuery =
        query({{u"anime_id"_s, eq(animeId)}, {u"select"_s, u"*"_s}, {u"order"_s, u"created_at.asc"_s}});
    const RowsAnswer episodes = co_await getRows(transport, Project::Anime, episodesPath, episodesQuery);
    if (episodes.failure) {
        logLine(failureLine + *episodes.failure);
        co_return MoviePtr();
    }
    if (episodes.status != 200) co_return title;

    MovieFields fields = title->fields();
    fields.episodes.clear();
    for (qsizetype i = 0; i < episodes.rows.size(); ++i) {
        const QJsonObject& row = episodes.rows[i];
        Episode episode;
        episode.number = animeEpisodeNumber(row, int(i + 1));
        // The title is always "Episodio <n>" from the derived number; any title column of the
        // episode row is used only to find that number.
        episode.title = u"Episodio "_s + QString::number(episode.number);
        episode.videoIframes = animeServers(row);
        fields.episodes.append(std::move(episode));
    }
    co_return Movie::create(std::move(fields));
}

// Rows of a table of the comments project; empty on any failure.
QCoro::Task<QList<QJsonObject>> commentsProjectRows(Transport transport, QString path, backend::QueryString q,
                                                QString failureLine) {
    const RowsAnswer answer = co_await getRows(std::move(transport), Project::Comments, std::move(path), std::move(q));
    if (answer.failure) {
        logLine(failureLine + *answer.failure);
        co_return {};
    }
    if (answer.status != 200) co_return {};
    co_return answer.rows;
}

// Only visible comments for the title, newest first by fecha.
QCoro::Task<QList<Comment>> comments(Transport transport, QString titleId) {
    const QString failureLine = u"Error fetching comments: "_s;
    const QString path = u"/comentarios"_s;
    const backend::QueryString q = query({{u"pelicula_id"_s, eq(titleId)},
                                          {u"visible"_s, u"eq.true"_s},
                                          {u"select"_s, u"*"_s},
                                          {u"order"_s, u"fecha.desc"_s}});
    const QList<QJsonObject> rows = co_await commentsProjectRows(std::move(transport), path, q, failureLine);
    QList<Comment> result;
    result.reserve(rows.size());
    for (const QJsonObject& row : rows) {
        QString error;
        std::optional<Comment> comment = Comment::fromJson(row, &error);
        if (!comment) {
            // One unreadable row does not hide the others.
            logLine(u"Skipping unreadable comment: "_s + error);
            continue;
        }
        result.append(std::move(*comment));
    }
    co_return result;
}

// Success means status 200 or 201; any other status gives false without a log line, while a
// transport failure is logged.
QCoro::Task<bool> postOne(Transport transport, Comment comment) {
    const QByteArray method("POST");
    const QString path = u"/comentarios"_s;
    const backend::QueryString noQuery;
    const QByteArray body = comment.toJsonBody();
    const backend::HttpResponse response = co_await send(transport, Project::Comments, method, path, noQuery, body);
    if (response.transportFailed) {
        logLine(u"Error posting comment: "_s + response.transportError);
        co_return false;
    }
    co_return response.status == 201 || response.status == 200;
}

// Tables are tried in lookup order and the first one holding a row wins; an unknown type searches
// the movie tables. A failed request stops the search with null instead of trying the next table.
// The returned title gets the type as passed, for example "premium_movie".
QCoro::Task<MoviePtr> movieById(Transport transport, QString id, QString type) {
    const QString failureLine = u"Error fetching movie by id ("_s + id + u"): "_s;
    const QList<TitleTable> tables = tablesOfType(type).value_or(*tablesOfType(u"movie"_s));
    for (const TitleTable& t : tables) {
        const QString path = u"/"_s + t.table;
        const backend::QueryString q = query({{t.idColumn, eq(id)}, {u"select"_s, u"*"_s}, {u"limit"_s, u"1"_s}});
        const RowsAnswer answer = co_await getRows(transport, t.project, path, q);
        if (answer.failure) {
            logLine(failureLine + *answer.failure);
            co_return MoviePtr();
        }
        if (!answer.hasRows()) continue;
        QString error;
        MoviePtr movie = Movie::fromJson(answer.rows.first(), &error);
        if (!movie) {
            logLine(failureLine + error);
            co_return MoviePtr();
        }
        movie->setType(type);
        co_return movie;
    }
    co_return MoviePtr();
}

// A table to search for views, with the word naming its kind in the success log line.
struct ViewTable {
    TitleTable table;
    QString word;
};

// Reads the current vistas, then writes that number plus one with a PATCH; the count is not raised
// in a single request. Only the first table that holds the id is raised. Without a type, or with
// an unknown one, all five tables are tried in listed order; "anime" tries only the anime table.
QCoro::Task<void> raiseViews(Transport transport, QString id, std::optional<QString> type) {
    const QString failureLine = u"Error incrementing views for "_s + id + u": "_s;
    const QList<ViewTable> all = {
        {{Project::Catalogue, u"premium_movies"_s, u"id"_s}, u"movie"_s},
        {{Project::Catalogue, u"premium_series"_s, u"id"_s}, u"series"_s},
        {{Project::Anime, u"anime"_s, u"anime_id"_s}, u"anime"_s},
        {{Project::Comments, u"peliculas"_s, u"id"_s}, u"old movie"_s},
        {{Project::Comments, u"series"_s, u"id"_s}, u"old series"_s},
    };
    // A title of a known type is looked for only among the tables of its kind,
    // so a title of another kind that shares the id is not credited.
    QList<ViewTable> tables = all;
    if (const auto ofType = type ? tablesOfType(*type) : std::nullopt) {
        tables.clear();
        for (const ViewTable& v : all)
            for (const TitleTable& t : *ofType)
                if (t.table == v.table.table && t.project == v.table.project) tables.append(v);
    }
    const QByteArray patch("PATCH");
    for (const ViewTable& v : tables) {
        const TitleTable& t = v.table;
        const QString path = u"/"_s + t.table;
        const backend::QueryString readQuery = query({{t.idColumn, eq(id)}, {u"select"_s, u"id,vistas"_s}});
        const RowsAnswer answer = co_await getRows(transport, t.project, path, readQuery);
        if (answer.failure) {
            logLine(failureLine + *answer.failure);
            co_return;
        }
        if (!answer.hasRows()) continue;

        const QJsonValue views = answer.rows.first().value("vistas"_L1);
        qint64 count = 0;
        // A missing vistas column counts as 0, so the first view writes 1.
        if (!json::isAbsent(views)) {
            constexpr qint64 kNotWhole = std::numeric_limits<qint64>::min();
            count = views.isDouble() ? views.toInteger(kNotWhole) : kNotWhole;
            // The qint64 maximum is refused too, so count + 1 cannot overflow.
            if (count == kNotWhole || count == std::numeric_limits<qint64>::max()) {
                logLine(failureLine + u"vistas is not an integer but "_s + json::valueText(views));
                co_return;
            }
        }
        const qint64 raised = count + 1;
        const QByteArray body = QJsonDocument(QJsonObject{{u"vistas"_s, raised}}).toJson(QJsonDocument::Compact);
        const backend::QueryString writeQuery = query({{t.idColumn, eq(id)}});
        const backend::HttpResponse response = co_await send(transport, t.project, patch, path, writeQuery, body);
        if (response.transportFailed) {
            logLine(failureLine + response.transportError);
            co_return;
        }
        logLine(u"Incremented vistas for "_s + v.word + u' ' + id + u" to "_s + QString::number(raised));
        co_return;
    }
}

// Reads the android_version entry of app_config with the shorter update-check timeout; a missing
// row gives nothing silently, while a failure or a value that is not an object is logged and gives
// nothing.
QCoro::Task<std::optional<UpdateInfo>> appVersion(Transport transport) {
    const QString failureLine = u"Error checking app version: "_s;
    const QString path = u"/app_config"_s;
    const backend::QueryString q = query({{u"key"_s, u"eq.android_version"_s}, {u"select"_s, u"value"_s}});
    const RowsAnswer answer =
        co_await getRows(std::move(transport), Project::Anime, path, q, ApiService::updateCheckTimeout());
    if (answer.failure) {
        logLine(failureLine + *answer.failure);
        co_return std::nullopt;
    }
    if (!answer.hasRows()) co_return std::nullopt;
    const QJsonValue value = answer.rows.first().value("value"_L1);
    if (!value.isObject()) {
        logLine(failureLine + u"value is not an object but "_s + json::kindName(value));
        co_return std::nullopt;
    }
    co_return value.toObject();
}

}  // namespace

QCoro::Task<MovieListResult> ApiService::getFeaturedMovies() const { return featured(_transport); }

QCoro::Task<MoviePtr> ApiService::getAnimeDetail(QString animeId) const {
    return animeDetail(_transport, std::move(animeId));
}

// Returns the last run of ASCII digits, for example "Temporada 2 Episodio 14" gives 14, and gives
// 0 when json::parseInteger cannot read that run. Text without digits is checked, lowercased, for
// the Spanish words one to ten in table order, matching within longer words too, so "Episodio dos"
// gives 2. Returns 0 when nothing matches.
qint64 ApiService::extractEpisodeNumber(const QString& text) {
    // The last run of ASCII digits.
    qsizetype end = text.size();
    while (end > 0 && !(text[end - 1] >= u'0' && text[end - 1] <= u'9')) --end;
    if (end > 0) {
        qsizetype start = end;
        while (start > 0 && text[start - 1] >= u'0' && text[start - 1] <= u'9') --start;
        return json::parseInteger(QStringView(text).sliced(start, end - start)).value_or(0);
    }
    static const std::pair<QLatin1StringView, int> kWords[] = {
        {"uno"_L1, 1}, {"dos"_L1, 2},   {"tres"_L1, 3},  {"cuatro"_L1, 4}, {"cinco"_L1, 5},
        {"seis"_L1, 6}, {"siete"_L1, 7}, {"ocho"_L1, 8}, {"nueve"_L1, 9}, {"diez"_L1, 10},
    };
    const QString lower = text.toLower();
    for (const auto& [word, number] : kWords)
        if (lower.contains(word)) return number;
    return 0;
}

// Adds the columns Movie::fromJson reads while keeping every original column: slug from anime_id,
// descripcion from description, and imagen_url from poster_url. image_url is used only when
// poster_url is absent; an empty poster_url is still taken.
QJsonObject ApiService::animeTitleRow(const QJsonObject& row) {
    const QJsonValue poster = row.value("poster_url"_L1);
    QJsonObject copy = row;
    copy.insert("slug"_L1, row.value("anime_id"_L1));
    copy.insert("descripcion"_L1, row.value("description"_L1));
    copy.insert("imagen_url"_L1, json::isAbsent(poster) ? row.value("image_url"_L1) : poster);
    return copy;
}

// Seasons of a series from the comments project, in ascending season_number; empty on any failure.
QCoro::Task<QList<QJsonObject>> ApiService::getSeasons(QString seriesId) const {
    return commentsProjectRows(_transport, u"/seasons"_s,
                           query({{u"series_id"_s, eq(seriesId)},
                                  {u"select"_s, u"*"_s},
                                  {u"order"_s, u"season_number.asc"_s}}),
                           u"Error fetching seasons: "_s);
}

// Episodes of one season, ordered by id ascending; the numeric id is sent as text in the filter.
QCoro::Task<QList<QJsonObject>> ApiService::getEpisodes(qint64 seasonId) const {
    return commentsProjectRows(_transport, u"/episodes"_s,
                           query({{u"season_id"_s, eq(QString::number(seasonId))},
                                  {u"select"_s, u"*"_s},
                                  {u"order"_s, u"id.asc"_s}}),
                           u"Error fetching episodes: "_s);
}

QCoro::Task<QList<Comment>> ApiService::getComments(QString titleId) const {
    return comments(_transport, std::move(titleId));
}

QCoro::Task<bool> ApiService::postComment(Comment comment) const { return postOne(_transport, std::move(comment)); }

QCoro::Task<MoviePtr> ApiService::fetchMovieById(QString id, QString type) const {
    return movieById(_transport, std::move(id), std::move(type));
}

// The type narrows which tables raiseViews searches; without one, every table is tried in turn.
QCoro::Task<void> ApiService::incrementViews(QString id, std::optional<QString> type) const {
    return raiseViews(_transport, std::move(id), std::move(type));
}

QCoro::Task<std::optional<UpdateInfo>> ApiService::checkAppVersion() const { return appVersion(_transport); }
