#include "app/models/movie.h"

#include "app/config/app_config.h"
#include "app/models/json_values.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// The id of a row without an id key: the title in lower case, keeping only
// "a" to "z" and "0" to "9" ("El Niño" → "elnio").
QString idFromTitle(const QString& title) {
    QString id;
    for (const QChar c : title.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) id += c;
    }
    return id;
}

// A value that must be a list (or absent) of objects, each read by `read`.
template <typename T, typename Read>
bool readList(const QJsonObject& json, QLatin1StringView key, QList<T>* out, QString* error, Read read) {
    const QJsonValue value = json.value(key);
    if (json::isAbsent(value)) return true;
    if (!value.isArray()) {
        if (error) *error = u"%1 must be a list, not %2"_s.arg(key, json::kindName(value));
        return false;
    }
    const QJsonArray items = value.toArray();
    out->reserve(items.size());
    for (const QJsonValue& item : items) {
        if (!item.isObject()) {
            if (error) *error = u"an element of %1 must be an object, not %2"_s.arg(key, json::kindName(item));
            return false;
        }
        std::optional<T> element = read(item.toObject(), error);
        if (!element) return false;
        out->append(std::move(*element));
    }
    return true;
}

}  // namespace

QString siteImageAddress(const QString& value) {
    if (value.startsWith(u'/')) return AppConfig::current().siteBaseUrl + value;
    return value;
}

std::optional<VideoIframe> VideoIframe::fromJson(const QJsonObject& json, QString* error) {
    std::optional<QString> server, iframeUrl;
    if (!json::readText(json, {"server"_L1}, "server"_L1, &server, error) ||
        !json::readText(json, {"iframe_url"_L1}, "iframe_url"_L1, &iframeUrl, error))
        return std::nullopt;
    return VideoIframe{server.value_or(QString()), iframeUrl.value_or(QString())};
}

std::optional<Episode> Episode::fromJson(const QJsonObject& json, QString* error) {
    Episode episode;
    if (!readList(json, "video_iframes"_L1, &episode.videoIframes, error, &VideoIframe::fromJson))
        return std::nullopt;
    std::optional<QString> title;
    if (!json::readText(json, {"image"_L1, "thumbnail_url"_L1, "img_url"_L1}, "image"_L1, &episode.image, error) ||
        !json::readText(json, {"title"_L1}, "title"_L1, &title, error))
        return std::nullopt;
    if (episode.image) episode.image = siteImageAddress(*episode.image);
    episode.number = json::intOf(json.value("number"_L1)).value_or(0);
    episode.title = title.value_or(QString());
    episode.seasonNumber = json::intOf(json.value("season_number"_L1));
    return episode;
}

std::optional<QStringList> Movie::parseGeneros(const QJsonValue& value) {
    if (value.isArray()) {
        QStringList genres;
        const QJsonArray items = value.toArray();
        genres.reserve(items.size());
        for (const QJsonValue& item : items) genres.append(json::valueText(item));
        return genres;
    }
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty()) return QStringList();
        QStringList genres = text.split(u',');
        for (QString& genre : genres) genre = genre.trimmed();
        return genres;
    }
    return std::nullopt;
}

MoviePtr Movie::fromJson(const QJsonObject& json, QString* error) {
    MovieFields f;
    if (!readList(json, "episodes"_L1, &f.episodes, error, &Episode::fromJson)) return nullptr;

    if (!json::readText(json, {"titulo"_L1, "title"_L1, "name"_L1}, "titulo"_L1, &f.titulo, error) ||
        !json::readText(json,
                        {"imagen_url"_L1, "image"_L1, "image_url"_L1, "poster_url"_L1, "poster"_L1,
                         "poster_path"_L1},
                        "imagen_url"_L1, &f.imagenUrl, error) ||
        !json::readText(json, {"descripcion"_L1, "description"_L1, "synopsis"_L1, "overview"_L1},
                        "descripcion"_L1, &f.descripcion, error) ||
        !json::readText(json, {"iframe_url"_L1, "link"_L1, "url"_L1}, "iframe_url"_L1, &f.iframeUrl, error) ||
        !json::readText(json, {"type"_L1}, "type"_L1, &f.type, error) ||
        !json::readText(json, {"status"_L1}, "status"_L1, &f.status, error))
        return nullptr;

    const QJsonValue idValue =
        json::firstPresent(json, {"anime_id"_L1, "animeId"_L1, "slug"_L1, "peliculaId"_L1, "id"_L1});
    if (!idValue.isUndefined())
        f.id = json::valueText(idValue);
    else if (f.titulo)
        f.id = idFromTitle(*f.titulo);

    if (f.imagenUrl) f.imagenUrl = siteImageAddress(*f.imagenUrl);

    // An unreadable "anio" gives no year; "year" is read only when "anio" is absent.
    const QJsonValue anio = json.value("anio"_L1);
    f.anio = json::intOf(json::isAbsent(anio) ? json.value("year"_L1) : anio);

    f.vistas = json::integerOf(json::firstPresent(json, {"vistas"_L1, "views"_L1})).value_or(0);

    const QJsonValue genres = json::firstPresent(json, {"generos"_L1, "genres"_L1});
    f.generos = parseGeneros(genres);

    const QJsonValue slug = json.value("slug"_L1);
    f.slug = json::isAbsent(slug) ? f.id : std::optional<QString>(json::valueText(slug));

    const QJsonValue createdAt = json.value("created_at"_L1);
    if (!json::isAbsent(createdAt)) f.createdAt = Timestamp::parse(json::valueText(createdAt));

    return create(std::move(f));
}

QJsonObject Movie::toJson() const {
    const auto text = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); };
    QJsonObject out;
    out.insert("id"_L1, text(_f.id));
    out.insert("titulo"_L1, text(_f.titulo));
    out.insert("imagen_url"_L1, text(_f.imagenUrl));
    out.insert("descripcion"_L1, text(_f.descripcion));
    out.insert("anio"_L1, _f.anio ? QJsonValue(*_f.anio) : QJsonValue());
    out.insert("vistas"_L1, QJsonValue(_f.vistas));
    out.insert("iframe_url"_L1, text(_f.iframeUrl));
    out.insert("generos"_L1, _f.generos ? QJsonValue(QJsonArray::fromStringList(*_f.generos)) : QJsonValue());
    out.insert("type"_L1, text(_f.type));
    out.insert("slug"_L1, text(_f.slug));
    out.insert("status"_L1, text(_f.status));
    out.insert("created_at"_L1, _f.createdAt ? QJsonValue(_f.createdAt->toIsoString()) : QJsonValue());
    return out;
}
