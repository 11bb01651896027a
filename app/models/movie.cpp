/*
 * Turns backend title rows into Movie objects through one template, readTitle, which reads either
 * kind of row holder. ObjectRow wraps a QJsonObject, and ScannedRow holds the values that
 * listFromAnswer scanned from raw bytes. Each Key is an index into kKeyNames and a bit in
 * ScannedRow::present, so both holders answer get(Key) alike and readTitle applies one precedence
 * of keys. listFromAnswer walks the bytes with json::Scanner and takes only values the general
 * reading would accept; at the first thing it does not take, it gives up and returns nothing.
 * toJsonText writes a title back as JSON with its keys in a fixed order.
 */
#include "app/models/movie.h"

#include "app/models/stored_json.h"

#include "app/config/app_config.h"
#include "app/models/json_scanner.h"
#include "app/models/json_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The id of a row without an id key: the title in lower case, keeping only
// "a" to "z" and "0" to "9" ("El Niño" → "elnio").
QString idFromTitle(const QString& title) {
    QString id;
    // A title with no such characters gives "", which is a set id, not a missing one.
    for (const QChar c : title.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) id += c;
    }
    return id;
}

// A value that must be a list (or absent) of objects, each read by `read`.
template <typename T, typename Read>
bool readList(const QJsonValue& value, QLatin1StringView key, QList<T>* out, QString* error, Read read) {
    // An absent value succeeds and leaves `out` as it was.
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
        // `read` words its own error. The first failing element stops the list, and elements read
        // before it stay in `out`.
        std::optional<T> element = read(item.toObject(), error);
        if (!element) return false;
        out->append(std::move(*element));
    }
    return true;
}

// The keys a title row is read from, in no particular order.
enum class Key : quint8 {
    // The order must match kKeyNames: an enumerator is both the array index and the bit number in
    // ScannedRow::present.
    Episodes, Titulo, Title, Name, ImagenUrl, Image, ImageUrl, PosterUrl, Poster, PosterPath,
    Descripcion, Description, Synopsis, Overview, IframeUrl, Link, Url, Type, Status,
    AnimeId, AnimeIdCamel, Slug, PeliculaId, Id, Anio, Year, Vistas, Views, Generos, Genres, CreatedAt,
};
constexpr QLatin1StringView kKeyNames[] = {
    "episodes"_L1, "titulo"_L1, "title"_L1, "name"_L1, "imagen_url"_L1, "image"_L1, "image_url"_L1,
    "poster_url"_L1, "poster"_L1, "poster_path"_L1, "descripcion"_L1, "description"_L1, "synopsis"_L1,
    "overview"_L1, "iframe_url"_L1, "link"_L1, "url"_L1, "type"_L1, "status"_L1, "anime_id"_L1,
    "animeId"_L1, "slug"_L1, "peliculaId"_L1, "id"_L1, "anio"_L1, "year"_L1, "vistas"_L1, "views"_L1,
    "generos"_L1, "genres"_L1, "created_at"_L1,
};
constexpr int kKeyCount = int(std::size(kKeyNames));
// The 64-key limit comes from `present` being one quint64 bit set.
static_assert(kKeyCount == int(Key::CreatedAt) + 1 && kKeyCount <= 64);

// A row held as a QJsonObject.
struct ObjectRow {
    const QJsonObject& object;
    // A missing key gives Undefined, which RowValue treats as absent.
    json::RowValue get(Key key) const { return json::RowValue(object.value(kKeyNames[int(key)])); }
};

// A row read straight from an answer's bytes: the values of the keys it has.
struct ScannedRow {
    std::array<json::RowValue, kKeyCount> values;
    // listFromAnswer reuses one row, so `values` may hold entries from an earlier row; only the
    // bits set in `present` make an entry visible.
    quint64 present = 0;
    json::RowValue get(Key key) const {
        return present & (quint64(1) << int(key)) ? values[int(key)] : json::RowValue();
    }
};

template <typename Row>
json::RowValue firstPresent(const Row& row, std::initializer_list<Key> keys) {
    for (const Key key : keys) {
        json::RowValue value = row.get(key);
        if (!value.isAbsent()) return value;
    }
    return {};
}

template <typename Row>
bool readText(const Row& row, std::initializer_list<Key> keys, QLatin1StringView field,
              std::optional<QString>* out, QString* error) {
    return json::readText(firstPresent(row, keys), field, out, error);
}

std::optional<QStringList> splitGenres(const QString& text) {
    // Without this, split would give one empty genre, [""].
    if (text.isEmpty()) return QStringList();
    QStringList genres = text.split(u',');
    for (QString& genre : genres) genre = genre.trimmed();
    return genres;
}

// The one reading of a title row, whatever holds the row.
template <typename Row>
MoviePtr readTitle(const Row& row, QString* error) {
    MovieFields f;
    // Episodes are checked before the text fields, so a bad episode is the error reported. A
    // ScannedRow only ever holds a null "episodes", so this step does nothing there.
    if (!readList(row.get(Key::Episodes).toJsonValue(), "episodes"_L1, &f.episodes, error, &Episode::fromJson))
        return nullptr;

    // The first field that fails stops the reading and names the error. Within each list, earlier
    // keys win: "titulo" over "title" over "name".
    if (!readText(row, {Key::Titulo, Key::Title, Key::Name}, "titulo"_L1, &f.titulo, error) ||
        !readText(row, {Key::ImagenUrl, Key::Image, Key::ImageUrl, Key::PosterUrl, Key::Poster, Key::PosterPath},
                  "imagen_url"_L1, &f.imagenUrl, error) ||
        !readText(row, {Key::Descripcion, Key::Description, Key::Synopsis, Key::Overview}, "descripcion"_L1,
                  &f.descripcion, error) ||
        !readText(row, {Key::IframeUrl, Key::Link, Key::Url}, "iframe_url"_L1, &f.iframeUrl, error) ||
        !readText(row, {Key::Type}, "type"_L1, &f.type, error) ||
        !readText(row, {Key::Status}, "status"_L1, &f.status, error))
        return nullptr;

    // valueText turns a numeric id such as 12 into "12". Without any id key and without a titulo,
    // id stays absent.
    const json::RowValue idValue =
        firstPresent(row, {Key::AnimeId, Key::AnimeIdCamel, Key::Slug, Key::PeliculaId, Key::Id});
    if (!idValue.isAbsent())
        f.id = idValue.valueText();
    else if (f.titulo)
        f.id = idFromTitle(*f.titulo);

    // This runs after readText, so the site address is applied whichever key supplied the image.
    if (f.imagenUrl) f.imagenUrl = siteImageAddress(*f.imagenUrl);

    // An unreadable "anio" gives no year; "year" is read only when "anio" is absent.
    const json::RowValue anio = row.get(Key::Anio);
    // Both "2020" and 2020 give 2020; 2020.5, or a value outside int, gives nothing.
    f.anio = (anio.isAbsent() ? row.get(Key::Year) : anio).toInt();

    // A missing or unreadable view count becomes 0.
    f.vistas = firstPresent(row, {Key::Vistas, Key::Views}).integer().value_or(0);

    const json::RowValue genres = firstPresent(row, {Key::Generos, Key::Genres});
    // A text is split straight away; a list, or any other kind, goes through parseGeneros, which
    // gives nothing for numbers, booleans and absent values.
    f.generos = genres.isText() ? splitGenres(genres.text()) : Movie::parseGeneros(genres.toJsonValue());

    const json::RowValue slug = row.get(Key::Slug);
    // Without a slug, the id is used, even one derived from the title.
    f.slug = slug.isAbsent() ? f.id : std::optional<QString>(slug.valueText());

    const json::RowValue createdAt = row.get(Key::CreatedAt);
    if (!createdAt.isAbsent()) f.createdAt = Timestamp::parse(createdAt.valueText());

    return Movie::create(std::move(f));
}

// The key a raw (unescaped) object key names, or -1.
int keyIndex(QByteArrayView raw) {
    // The keys grouped by length, so that a lookup compares a few at most.
    static const auto byLength = [] {
        // Groups are indexed by name length, so every name in kKeyNames must be shorter than 16
        // characters.
        std::array<QList<int>, 16> groups;
        for (int i = 0; i < kKeyCount; ++i) groups[kKeyNames[i].size()].append(i);
        return groups;
    }();
    if (raw.size() >= qsizetype(byLength.size())) return -1;
    for (const int i : byLength[raw.size()])
        if (std::memcmp(raw.data(), kKeyNames[i].data(), raw.size()) == 0) return i;
    return -1;
}

// A known key's value. Only what the general reading would accept without
// an error is taken: scalars, a null "episodes", and genres as a list of scalars.
bool scanField(json::Scanner& in, Key key, json::RowValue* out) {
    // Genres may come as a list only when every element is a scalar; a nested value refuses the
    // whole answer.
    if ((key == Key::Generos || key == Key::Genres) && in.peek() == '[') {
        QJsonArray items;
        const auto take = [&items](json::RowValue&& item) {
            // Elements are kept as JSON values, so parseGeneros later reads them exactly as it
            // would in a parsed object.
            items.append(item.toJsonValue());
            return true;
        };
        if (!in.scalarList(take)) return false;
        *out = json::RowValue(QJsonValue(items));
        return true;
    }
    if (!in.scalar(out)) return false;
    // A real episode list is refused by scalar() and a non-null scalar is refused here, so rows
    // with episodes fall back to the general path.
    return key != Key::Episodes || out->isAbsent();
}

}  // namespace

QString siteImageAddress(const QString& value) {
    if (value.startsWith(u'/')) return AppConfig::current().siteBaseUrl + value;
    return value;
}

std::optional<VideoIframe> VideoIframe::fromJson(const QJsonObject& json, QString* error) {
    std::optional<QString> server, iframeUrl;
    // "server" is read first, so when both fields are wrong, the error names "server".
    if (!json::readText(json, {"server"_L1}, "server"_L1, &server, error) ||
        !json::readText(json, {"iframe_url"_L1}, "iframe_url"_L1, &iframeUrl, error))
        return std::nullopt;
    return VideoIframe{server.value_or(QString()), iframeUrl.value_or(QString())};
}

std::optional<Episode> Episode::fromJson(const QJsonObject& json, QString* error) {
    Episode episode;
    // A bad "video_iframes" stops the reading before the image and title are checked.
    if (!readList(json.value("video_iframes"_L1), "video_iframes"_L1, &episode.videoIframes, error,
                  &VideoIframe::fromJson))
        return std::nullopt;
    std::optional<QString> title;
    if (!json::readText(json, {"image"_L1, "thumbnail_url"_L1, "img_url"_L1}, "image"_L1, &episode.image, error) ||
        !json::readText(json, {"title"_L1}, "title"_L1, &title, error))
        return std::nullopt;
    if (episode.image) episode.image = siteImageAddress(*episode.image);
    // An unreadable or out-of-range "number" becomes 0, while "season_number" then stays absent.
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
        // Each element is read by valueText: 3 gives "3", null gives "", and a nested list gives
        // compact JSON.
        for (const QJsonValue& item : items) genres.append(json::valueText(item));
        return genres;
    }
    if (value.isString()) return splitGenres(value.toString());
    return std::nullopt;
}

MoviePtr Movie::fromJson(const QJsonObject& json, QString* error) { return readTitle(ObjectRow{json}, error); }

std::optional<QList<MoviePtr>> Movie::listFromAnswer(QByteArrayView answer) {
    using Step = json::Scanner::Step;
    json::Scanner in(answer);
    if (!in.enter('[')) return std::nullopt;
    QList<MoviePtr> titles;
    ScannedRow row;
    for (bool first = true;; first = false) {
        const Step step = in.next(']', first);
        if (step == Step::End) break;
        // Any element that is not an object refuses the whole answer.
        if (step == Step::NotTaken || !in.enter('{')) return std::nullopt;
        row.present = 0;
        for (bool firstKey = true;; firstKey = false) {
            const Step member = in.next('}', firstKey);
            if (member == Step::End) break;
            QByteArrayView raw;
            // Unknown keys still have their values checked by skip, so malformed text anywhere in
            // a row is refused.
            if (member == Step::NotTaken || !in.key(&raw)) return std::nullopt;
            const int k = keyIndex(raw);
            if (k < 0) {
                if (!in.skip()) return std::nullopt;
                continue;
            }
            // When a key repeats, the later value overwrites the earlier one.
            if (!scanField(in, Key(k), &row.values[k])) return std::nullopt;
            row.present |= quint64(1) << k;
        }
        // No error text is needed here, because one refused row makes the whole answer return
        // nothing.
        MoviePtr title = readTitle(row, nullptr);
        if (!title) return std::nullopt;
        titles.append(std::move(title));
    }
    // Anything but blanks after the closing bracket refuses the answer.
    if (!in.finish()) return std::nullopt;
    return titles;
}

QByteArray Movie::toJsonText() const {
    // An empty optional becomes QJsonValue(), which is JSON null.
    const auto text = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); };
    return storedjson::orderedObject({
        {u"id"_s, text(_f.id)},
        {u"titulo"_s, text(_f.titulo)},
        {u"imagen_url"_s, text(_f.imagenUrl)},
        {u"descripcion"_s, text(_f.descripcion)},
        {u"anio"_s, _f.anio ? QJsonValue(*_f.anio) : QJsonValue()},
        {u"vistas"_s, QJsonValue(_f.vistas)},
        {u"iframe_url"_s, text(_f.iframeUrl)},
        {u"generos"_s, _f.generos ? QJsonValue(QJsonArray::fromStringList(*_f.generos)) : QJsonValue()},
        {u"type"_s, text(_f.type)},
        {u"slug"_s, text(_f.slug)},
        {u"status"_s, text(_f.status)},
        {u"created_at"_s, _f.createdAt ? QJsonValue(_f.createdAt->toIsoString()) : QJsonValue()},
    });
}

QJsonObject Movie::toJson() const { return QJsonDocument::fromJson(toJsonText()).object(); }
