#pragma once

// The catalogue's content records. One `Movie` stands for a title of any kind
// (movie, series, anime); the backend's tables name the same facts in Spanish
// or English and under several keys, and Movie::fromJson reads all of them in
// one fixed order of precedence.
//
// Titles are shared by pointer: two titles are the same only when they are the
// same object. Code that looks a title up compares `id` explicitly.

#include "app/models/timestamp.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// One video server of an episode.
struct VideoIframe {
    QString server;     // display name, "" when absent
    QString iframeUrl;  // address to play, "" when absent

    // "server" and "iframe_url"; a present value that is not text fails.
    static std::optional<VideoIframe> fromJson(const QJsonObject& json, QString* error = nullptr);
};

// An episode embedded in a title.
struct Episode {
    int number = 0;  // 0 when unknown
    QString title;
    std::optional<QString> image;
    QList<VideoIframe> videoIframes;
    std::optional<int> seasonNumber;

    // "number", "title", "image"/"thumbnail_url"/"img_url" (a leading "/"
    // puts the site address in front), "season_number", "video_iframes".
    // A present text field holding another kind, or a "video_iframes" that is
    // not a list of objects, fails.
    static std::optional<Episode> fromJson(const QJsonObject& json, QString* error = nullptr);
};

class Movie;
using MoviePtr = std::shared_ptr<Movie>;

// Everything a title holds, in the order of its fields. Build one with
// designated initialisers and hand it to Movie::create.
struct MovieFields {
    std::optional<QString> id{};
    std::optional<QString> titulo{};
    std::optional<QString> imagenUrl{};
    std::optional<QString> descripcion{};
    std::optional<int> anio{};
    qint64 vistas = 0;
    std::optional<QString> iframeUrl{};
    std::optional<QStringList> generos{};
    QList<Episode> episodes{};  // empty when the title carries none
    std::optional<QString> type{};
    std::optional<QString> slug{};
    std::optional<QString> status{};
    std::optional<Timestamp> createdAt{};
};

class Movie {
public:
    explicit Movie(MovieFields fields) : _f(std::move(fields)) {}
    static MoviePtr create(MovieFields fields) { return std::make_shared<Movie>(std::move(fields)); }

    // A title has identity; copy its fields() to build a different one.
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // A title from a backend row, a cache row or a stored favourite. Returns
    // null and sets `error` when the row is unreadable: a text field
    // (titulo, imagenUrl, descripcion, iframeUrl, type, status) holding another
    // kind, an "episodes" that is not a list, or an unreadable episode.
    static MoviePtr fromJson(const QJsonObject& json, QString* error = nullptr);

    // The titles of a backend answer that is a JSON list of title rows, read
    // straight from its bytes with the rules of fromJson. Returns nothing
    // when the answer is not plain enough for that (see json::Scanner), or
    // when a row holds episodes, nested values or anything fromJson would
    // refuse: read it with QJsonDocument and fromJson then, which words the
    // errors. What it returns is what fromJson gives for each row.
    static std::optional<QList<MoviePtr>> listFromAnswer(QByteArrayView answer);

    // id, titulo, imagen_url, descripcion, anio, vistas, iframe_url, generos,
    // type, slug, status, created_at (ISO text); absent values are null. The
    // episodes are not written. The text keeps the keys in that order (the
    // object sorts them).
    QByteArray toJsonText() const;
    QJsonObject toJson() const;

    // A list gives each element as text; an empty text gives []; any other
    // text is split at every comma with each piece trimmed (empty pieces
    // stay); anything else gives nothing.
    static std::optional<QStringList> parseGeneros(const QJsonValue& value);

    const std::optional<QString>& id() const { return _f.id; }
    const std::optional<QString>& titulo() const { return _f.titulo; }
    const std::optional<QString>& imagenUrl() const { return _f.imagenUrl; }
    const std::optional<QString>& descripcion() const { return _f.descripcion; }
    const std::optional<int>& anio() const { return _f.anio; }
    qint64 vistas() const { return _f.vistas; }
    const std::optional<QString>& iframeUrl() const { return _f.iframeUrl; }
    const std::optional<QStringList>& generos() const { return _f.generos; }
    const QList<Episode>& episodes() const { return _f.episodes; }
    const std::optional<QString>& type() const { return _f.type; }
    const std::optional<QString>& slug() const { return _f.slug; }
    const std::optional<QString>& status() const { return _f.status; }
    const std::optional<Timestamp>& createdAt() const { return _f.createdAt; }

    // The type is the one field set after construction (the list loaders set
    // it on the titles they read).
    void setType(std::optional<QString> type) { _f.type = std::move(type); }

    const MovieFields& fields() const { return _f; }

private:
    MovieFields _f;
};

// A poster or thumbnail value that begins with "/" is a path on the site:
// it gets AppConfig's siteBaseUrl in front. Other values are kept.
QString siteImageAddress(const QString& value);
