#pragma once

// The REST client of the three backend projects: the catalogue (current
// titles, accounts, community), the comments project (comments and the older
// catalogue tables) and the anime project (anime, application settings).
// Projects and keys come from AppConfig::current(). An ApiService is cheap:
// make one where it is needed. Every operation runs on the UI thread; an
// operation keeps running when its ApiService is destroyed.
//
// No log line ever holds a key, a token or a request header.

#include "app/models/comment.h"
#include "app/models/movie.h"
#include "app/services/api_transport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

struct BackendProject;

// Ordered request headers (name, value).
using ApiHeaders = QList<QPair<QByteArray, QByteArray>>;

// The answer of a list loader: the titles, or the failure's text.
struct MovieListResult {
    QList<MoviePtr> movies;
    std::optional<QString> error;  // set when the request failed
    bool ok() const { return !error.has_value(); }
};

// The announced application version: the JSON object stored under
// "android_version" ("latest_version", "url", "force_update").
using UpdateInfo = QJsonObject;

class ApiService {
public:
    enum class Project { Catalogue, Comments, Anime };

    explicit ApiService(std::shared_ptr<ApiTransport> transport = networkApiTransport());

    // Every request gives up after requestTimeout() (the update check after
    // updateCheckTimeout()); a time-out fails the operation like any missing
    // answer. Tests shorten both.
    static constexpr std::chrono::milliseconds kRequestTimeout{15000};
    static constexpr std::chrono::milliseconds kUpdateCheckTimeout{6000};
    static std::chrono::milliseconds requestTimeout();
    static std::chrono::milliseconds updateCheckTimeout();
    static void setRequestTimeouts(std::chrono::milliseconds request, std::chrono::milliseconds updateCheck);

    static const BackendProject& project(Project project);
    // The project's base address followed by "/rest/v1".
    static QUrl restRoot(Project project);
    // apikey: the key; Authorization: "Bearer " + the key; Content-Type: application/json.
    static ApiHeaders baseHeaders(Project project);

    // A copy of `base` with "x-device-uuid" when the installation's UUID is
    // known, and, for the catalogue project's key while someone is signed in
    // on backendClient(), the session's access token as the bearer. Never
    // fails: without a client or a session the key stays.
    static ApiHeaders getHeadersWithUuid(const ApiHeaders& base);

    // Catalogue lists, newest first. A failed request (no answer, a status
    // other than 200, an unreadable body or row) comes back as an error.
    QCoro::Task<MovieListResult> getMovies() const;         // type "movie"
    QCoro::Task<MovieListResult> getPremiumMovies() const;  // type "premium_movie"
    QCoro::Task<MovieListResult> getSeries() const;         // type "series"
    QCoro::Task<MovieListResult> getPremiumSeries() const;  // type "premium_series"
    QCoro::Task<MovieListResult> getAnime() const;          // type "anime"
    // The five most viewed of getMovies().
    QCoro::Task<MovieListResult> getFeaturedMovies() const;

    // The anime with its numbered episodes and their servers, or null.
    QCoro::Task<MoviePtr> getAnimeDetail(QString animeId) const;
    // The last run of digits in the text, else the first Spanish number word
    // from "uno" to "diez" found in it; 0 otherwise or when the digits do not
    // fit in 64 bits.
    static qint64 extractEpisodeNumber(const QString& text);

    // An anime row with the keys Movie::fromJson reads a title from: the
    // anime_id becomes its slug (and so its id), "description" its
    // "descripcion", the poster (else the image) its "imagen_url".
    static QJsonObject animeTitleRow(const QJsonObject& row);

    // Rows of the older series tables; empty on failure.
    QCoro::Task<QList<QJsonObject>> getSeasons(QString seriesId) const;
    QCoro::Task<QList<QJsonObject>> getEpisodes(qint64 seasonId) const;

    // The visible comments of a title, newest first; empty on failure. A row
    // that does not read is left out (and logged).
    QCoro::Task<QList<Comment>> getComments(QString titleId) const;
    // True when the comment was stored (status 201 or 200).
    QCoro::Task<bool> postComment(Comment comment) const;

    // A title by id and type word, or null. "anime" looks in the anime table
    // by anime_id; "series" and "premium_series" in premium_series, then in
    // the older series; any other type in premium_movies, then in peliculas.
    QCoro::Task<MoviePtr> fetchMovieById(QString id, QString type) const;

    // Raises the view count of the first table that holds the id: for a
    // movie ("movie", "premium_movie") premium_movies then peliculas; for a
    // series ("series", "premium_series") premium_series then series; for
    // "anime" the anime table by anime_id; without a type, or with another
    // one, premium_movies, premium_series, anime, peliculas and series.
    QCoro::Task<void> incrementViews(QString id, std::optional<QString> type = std::nullopt) const;

    QCoro::Task<std::optional<UpdateInfo>> checkAppVersion() const;

private:
    std::shared_ptr<ApiTransport> _transport;
};
