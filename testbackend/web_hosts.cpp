/*
 * Answers the requests of three hosts (the maker's site, its web backend and the media host), each
 * reached with the path below its own prefix, so site() sees "/api/channels" for
 * "/site/api/channels". Each entry point tries exact paths first, then regular expressions in a
 * fixed order, and ends in a 404. Generated images (posters, placeholders, channel logos, avatars)
 * go through picture(), which stores the drawn PNG under a key built from every input that shapes
 * it. Files on disk go through folderFile() or straight to serveBytes(). changePassword() leans on
 * the shared AuthService for token checks and stored passwords.
 */
#include "testbackend/web_hosts.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include "testbackend/auth_service.h"
#include "testbackend/byte_serving.h"
#include "testbackend/images.h"
#include "testbackend/postgrest.h"

namespace testbackend {

namespace {

// HTML answers are encoded as UTF-8, matching the charset they declare.
HttpResponse html(const QString& body) {
    return HttpResponse::text(200, body.toUtf8(), "text/html; charset=utf-8");
}

// Errors of the web backend share one shape, {"error": message}, as compact JSON.
HttpResponse jsonError(int status, const QString& message) {
    return HttpResponse::json(status, QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact));
}

// The title is HTML-escaped, but the body is inserted as it is, so callers must pass ready markup;
// links in bodies use m_base where needed.
QString page(const QString& title, const QString& body) {
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"es\"><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{background:#000;color:#fff;font-family:sans-serif;margin:0}</style></head>"
                          "<body>%2</body></html>\n")
        .arg(title.toHtmlEscaped(), body);
}

// Takes the first occurrence of name that parses as an integer and clamps it to [lo, hi]: with
// bounds 32..1280, w=5000 gives 1280. A non-numeric value is skipped, so a later valid repeat can
// still win. When the name is absent or never valid, fallback is returned without clamping.
int boundedParam(const HttpRequest& req, const char* name, int fallback, int lo, int hi) {
    for (const auto& [k, v] : decodeQuery(req.rawQuery))
        if (k == QLatin1String(name)) {
            bool ok = false;
            const int n = v.toInt(&ok);
            if (ok) return std::clamp(n, lo, hi);
        }
    return fallback;
}

// Returns the first decoded value of name. An absent name and a present but empty one both give an
// empty string, so callers treat them alike.
QString param(const HttpRequest& req, const char* name) {
    for (const auto& [k, v] : decodeQuery(req.rawQuery))
        if (k == QLatin1String(name)) return v;
    return {};
}

}  // namespace

// m_auth is a reference, so the AuthService must outlive this object. titles may be empty; site()
// checks it before calling.
WebHosts::WebHosts(AuthService& auth, TitleLookup titles) : m_auth(auth), m_titles(std::move(titles)) {}

// Builds the sample list with logo and stream addresses rooted at base. The list is rebuilt on
// every call, in table order.
QList<QJsonObject> WebHosts::channels(const QString& base) {
    struct C {
        const char* id;
        const char* name;
        const char* category;
        const char* country;
        const char* language;
        // nullptr leaves the type key out entirely (kids-fun).
        const char* type;
        // true names the stream field streamUrl, false names it stream_url, so both spellings
        // appear in one list.
        bool streamUrlKey;
    };
    // A mix that exercises the app's filter and sort: telemundo and sports
    // first, an "embed" entry and a "core.php" address that are dropped.
    static const C list[] = {
        {"noticias-24", "Noticias 24 Horas", "Noticias", "España", "es", "hls", true},
        {"red-bull-tv", "Red Bull TV", "Deportes", "Internacional", "en", "hls", true},
        {"cine-clasico", "Cine Clásico", "Entretenimiento", "México", "es", "hls", false},
        {"telemundo-internacional", "Telemundo Internacional", "Entretenimiento", "Estados Unidos", "es", "hls", true},
        {"deportes-max", "Deportes Max", "Deportes", "Argentina", "es", "hls", true},
        {"kids-fun", "Kids Fun", "Infantil", "Internacional", "es", nullptr, true},
        {"mundo-docs", "Mundo Documental", "Documentales", "Chile", "es", "hls", false},
        {"premium-cinema", "Premium Cinema HD", "Premium", "Internacional", "es", "hls", true},
        {"musica-latina", "Música Latina", "Entretenimiento", "Colombia", "es", "hls", true},
        {"sky-news", "Sky News", "Noticias", "Reino Unido", "en", "hls", true},
        {"canal-embed", "Canal Embebido", "Entretenimiento", "Perú", "es", "embed", true},
        {"canal-php", "Canal Reproductor", "Noticias", "Venezuela", "es", "hls", true},
        {"canal-mayusculas", "Canal Mayúsculas", "Entretenimiento", "Uruguay", "es", "hls", true},
        {"canal-ftp", "Canal Archivo", "Documentales", "Bolivia", "es", "hls", true},
    };
    QList<QJsonObject> out;
    for (const C& c : list) {
        QJsonObject o{{QStringLiteral("id"), QString::fromUtf8(c.id)},
                      {QStringLiteral("name"), QString::fromUtf8(c.name)},
                      {QStringLiteral("logo"), base + QStringLiteral("/site/channels/") + QString::fromUtf8(c.id) + QStringLiteral(".png")},
                      {QStringLiteral("category"), QString::fromUtf8(c.category)},
                      {QStringLiteral("country"), QString::fromUtf8(c.country)},
                      {QStringLiteral("language"), QString::fromUtf8(c.language)}};
        if (c.type) o.insert(QStringLiteral("type"), QString::fromUtf8(c.type));
        // By default a channel streams its own playlist at /site/live/<id>/index.m3u8; the four
        // ids checked below replace it with odd addresses.
        QString stream = base + QStringLiteral("/site/live/") + QString::fromUtf8(c.id) + QStringLiteral("/index.m3u8");
        // The query-bearing core.php address has a single segment after /live/, so liveRe in
        // site() does not match it and the request ends in 404.
        if (QLatin1String(c.id) == QLatin1String("canal-php")) stream = base + QStringLiteral("/site/live/core.php?id=canal-php&f=index.m3u8");
        if (QLatin1String(c.id) == QLatin1String("canal-embed")) stream = base + QStringLiteral("/media/embed/plays");
        // A playlist ending in capitals, and an address that is not a web address.
        if (QLatin1String(c.id) == QLatin1String("canal-mayusculas")) stream = base + QStringLiteral("/site/live/canal-mayusculas/INDEX.M3U8");
        // An ftp address, which no host of this backend serves.
        if (QLatin1String(c.id) == QLatin1String("canal-ftp")) stream = QStringLiteral("ftp://127.0.0.1/live/canal-ftp/index.m3u8");
        o.insert(c.streamUrlKey ? QStringLiteral("streamUrl") : QStringLiteral("stream_url"), stream);
        out.append(o);
    }
    return out;
}

// The first request for a key draws the image and stores a heap copy of the bytes in m_pictures;
// later requests with the same key reuse those bytes without drawing. Keys must include every
// input to draw, or two different images would share one entry.
HttpResponse WebHosts::picture(const QString& key, const std::function<QByteArray()>& draw) {
    if (QByteArray* cached = m_pictures.object(key)) return HttpResponse::text(200, *cached, "image/png");
    const QByteArray png = draw();
    m_pictures.insert(key, new QByteArray(png));
    HttpResponse r = HttpResponse::text(200, png, "image/png");
    r.setHeader("Cache-Control", "public, max-age=86400");
    return r;
}

// Serves one file from dir through serveBytes. It answers 404 when the folder is unset, the name
// fails the pattern, or no regular file is there. The first character may not be a dot, and '/' is
// never allowed, so "..", ".hidden" and nested paths are refused.
HttpResponse WebHosts::folderFile(const HttpRequest& req, const QString& dir, const QString& name, const QByteArray& cacheControl) {
    // One plain file name inside the folder; nothing that could leave it.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]*$"));
    if (dir.isEmpty() || !safe.match(name).hasMatch()) return HttpResponse::text(404, "Not found");
    ServedBytes what;
    what.filePath = QDir(dir).filePath(name);
    // The content type is chosen from the file name, not from the file's bytes.
    what.contentType = mimeTypeForFile(name);
    what.cacheControl = cacheControl;
    // isFile also refuses a directory whose name matches.
    if (!QFileInfo(what.filePath).isFile()) return HttpResponse::text(404, "Not found");
    return serveBytes(req, what);
}

// HLS sample files live in the hls subfolder of the media folder. An unset media folder passes an
// empty dir, so folderFile answers 404.
HttpResponse WebHosts::hlsFile(const HttpRequest& req, const QString& name) {
    return folderFile(req, m_mediaDir.isEmpty() ? QString() : QDir(m_mediaDir).filePath(QStringLiteral("hls")), name, {});
}

HttpResponse WebHosts::liveFile(const HttpRequest& req, const QString& channel, const QString& name) {
    // Each sample channel has a stream of its own; any other id gets the sample HLS.
    if (m_mediaDir.isEmpty()) return HttpResponse::text(404, "Not found");
    const QDir dir(QDir(m_mediaDir).filePath(QStringLiteral("live/") + channel));
    // With no folder for this channel, the sample HLS answers instead. A playlist name in any case
    // (INDEX.M3U8) becomes index.m3u8; other names pass unchanged.
    if (!dir.exists()) return hlsFile(req, name.toLower() == QLatin1String("index.m3u8") ? QStringLiteral("index.m3u8") : name);
    // Inside a channel folder the exact name wins; otherwise the lower-cased name is tried, so
    // canal-mayusculas/INDEX.M3U8 finds index.m3u8.
    const QString file = QFileInfo::exists(dir.filePath(name)) ? name : name.toLower();
    return folderFile(req, dir.path(), file, {});
}

// Every variant is derived from the same normal list; only its wrapping, encoding or status
// changes.
HttpResponse WebHosts::channelList(const HttpRequest& req) {
    Q_UNUSED(req);
    QJsonArray arr;
    for (const QJsonObject& c : channels(m_base)) arr.append(c);
    const QByteArray normal = QJsonDocument(QJsonObject{{QStringLiteral("channels"), arr}}).toJson(QJsonDocument::Compact);
    switch (m_channels) {
    case ChannelListVariant::Normal: return HttpResponse::json(200, normal);
    case ChannelListVariant::Empty: return HttpResponse::json(200, R"({"channels":[]})");
    // WrongShape sends the bare array, without the channels wrapper.
    case ChannelListVariant::WrongShape: return HttpResponse::json(200, QJsonDocument(arr).toJson(QJsonDocument::Compact));
    case ChannelListVariant::NonObjectEntry: {
        QJsonArray mixed = arr;
        // A string goes in at index 1, so the second entry is not an object while the others stay
        // valid.
        mixed.insert(1, QStringLiteral("not a channel"));
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("channels"), mixed}}).toJson(QJsonDocument::Compact));
    }
    case ChannelListVariant::Latin1: {
        // The same JSON is re-encoded so that letters such as the á in Clásico or the ñ in España
        // become single bytes, declared as iso-8859-1.
        QStringEncoder latin1(QStringEncoder::Latin1);
        const QByteArray body = latin1(QString::fromUtf8(normal));
        return HttpResponse::text(200, body, "application/json; charset=iso-8859-1");
    }
    case ChannelListVariant::AsciiWithHighByte: {
        // The same Latin-1 bytes, labelled us-ascii, so bytes above 0x7F arrive in a body that
        // claims to be pure ASCII.
        QStringEncoder latin1(QStringEncoder::Latin1);
        return HttpResponse::text(200, latin1(QString::fromUtf8(normal)), "application/json; charset=us-ascii");
    }
    case ChannelListVariant::NotFound: return HttpResponse::json(404, R"({"error":"Not found"})");
    }
    // Reached only if m_channels holds a value outside the cases above.
    return HttpResponse::json(200, normal);
}

// path excludes the /site prefix and the query string; query values are read with param() and
// boundedParam().
HttpResponse WebHosts::site(const HttpRequest& req, const QString& path) {
    if (path == QLatin1String("/api/channels")) return channelList(req);
    if (path == QLatin1String("/api/channels/empty")) return HttpResponse::json(200, R"({"channels":[]})");
    // The sample list in Latin-1 whatever the main list's variant (a second endpoint for tests).
    if (path == QLatin1String("/api/channels/latin1")) {
        // The variant is swapped for a single call and then restored, so the main list keeps
        // whatever variant a test has set.
        const ChannelListVariant kept = m_channels;
        m_channels = ChannelListVariant::Latin1;
        HttpResponse r = channelList(req);
        m_channels = kept;
        return r;
    }
    // An empty path and "/" both give the home page; both links are filled with m_base.
    if (path.isEmpty() || path == QLatin1String("/"))
        return html(page(QStringLiteral("Reelvane"), QStringLiteral("<h1>Reelvane</h1><p><a href=\"%1/site/docs\">Documentación</a> · <a href=\"%1/site/descargar#descargas\">Descargar</a></p>").arg(m_base)));
    if (path == QLatin1String("/docs"))
        return html(page(QStringLiteral("Centro de Ayuda Reelvane"),
                         QStringLiteral("<h1>Centro de Ayuda Reelvane</h1>"
                                        "<section id=\"empezar\"><h2>Cómo empezar</h2><p>Abre la aplicación y explora el catálogo.</p></section>"
                                        "<section id=\"perfiles\"><h2>Crear cuenta y perfiles</h2><p>Cada cuenta admite hasta cuatro perfiles.</p></section>"
                                        "<section id=\"contenido\"><h2>Ver películas y series</h2><p>Elige un título y pulsa reproducir.</p></section>"
                                        "<section id=\"descargas\"><h2>Descargas</h2><p>Descarga episodios para verlos sin conexión.</p></section>"
                                        "<section id=\"faq\"><h2>Preguntas frecuentes</h2><p>Escríbenos desde la sección de soporte.</p></section>")));
    if (path == QLatin1String("/descargar"))
        return html(page(QStringLiteral("Descargar Reelvane"),
                         QStringLiteral("<h1>Descargar Reelvane</h1><section id=\"descargas\"><h2>Descargas</h2>"
                                        "<p>Versión para Windows y para Android TV.</p></section>")));
    // The first capture is a lower-case kind and the second an id; both are handed to the title
    // lookup.
    static const QRegularExpression posterRe(QStringLiteral("^/posters/([a-z]+)/([A-Za-z0-9_-]+)\\.png$"));
    if (const auto m = posterRe.match(path); m.hasMatch()) {
        // Width and height default to 300x450 and are held within 32..1280.
        const int w = boundedParam(req, "w", 300, 32, 1280), h = boundedParam(req, "h", 450, 32, 1280);
        QString title = param(req, "title");
        // An explicit title query wins, then the lookup, then the fixed fallback text.
        if (title.isEmpty() && m_titles) title = m_titles(m.captured(1), m.captured(2));
        if (title.isEmpty()) title = QStringLiteral("Reelvane");
        // The key joins path, title and size, for example "/posters/movie/42|Dune300x450", so a
        // new title or size draws a fresh image.
        return picture(path + QLatin1Char('|') + title + QString::number(w) + QLatin1Char('x') + QString::number(h),
                       [=] { return images::poster(title, QStringLiteral("REELVANE"), w, h); });
    }
    // Each side takes two to four digits and is then clamped to 16..1920, so
    // "/placeholder/10x5000.png" is drawn at 16x1920.
    static const QRegularExpression placeholderRe(QStringLiteral("^/placeholder/(\\d{2,4})x(\\d{2,4})\\.png$"));
    if (const auto m = placeholderRe.match(path); m.hasMatch()) {
        const int w = std::clamp(m.captured(1).toInt(), 16, 1920), h = std::clamp(m.captured(2).toInt(), 16, 1920);
        QString text = param(req, "text");
        if (text.isEmpty()) text = QStringLiteral("Reelvane");
        return picture(QStringLiteral("placeholder|%1|%2x%3").arg(text, QString::number(w), QString::number(h)), [=] { return images::poster(text, QString(), w, h); });
    }
    static const QRegularExpression logoRe(QStringLiteral("^/channels/([A-Za-z0-9_-]+)\\.png$"));
    // A known id is drawn with its display name; an unknown one like "my-channel" is drawn as "my
    // channel".
    if (const auto m = logoRe.match(path); m.hasMatch()) {
        QString name = m.captured(1);
        for (const QJsonObject& c : channels(m_base))
            if (c.value(QStringLiteral("id")).toString() == name) name = c.value(QStringLiteral("name")).toString();
        // If the name still equals the captured id, no channel matched, so dashes become spaces.
        if (name == m.captured(1)) name = QString(name).replace(QLatin1Char('-'), QLatin1Char(' '));
        return picture(QStringLiteral("logo|") + name, [=] { return images::logo(name, 256); });
    }
    static const QRegularExpression liveRe(QStringLiteral("^/live/([A-Za-z0-9_-]+)/([A-Za-z0-9_.-]+)$"));
    if (const auto m = liveRe.match(path); m.hasMatch()) {
        // The channel and file name have already passed liveRe's character classes before they
        // reach the folder lookups.
        HttpResponse r = liveFile(req, m.captured(1), m.captured(2));
        // Generated player pages have an opaque origin and fetch with CORS.
        r.setHeader("Access-Control-Allow-Origin", "*");
        return r;
    }
    // Files from the folders given on the command line: fonts, and scripts a
    // page would load from a content network.
    static const QRegularExpression fileRe(QStringLiteral("^/(fonts|cdn)/([A-Za-z0-9_.-]+)$"));
    // Fonts and cdn files carry a one-year cache header. An unset fontsDir or cdnDir ends in 404
    // through folderFile.
    if (const auto m = fileRe.match(path); m.hasMatch()) {
        HttpResponse r = folderFile(req, m.captured(1) == QLatin1String("fonts") ? m_fontsDir : m_cdnDir, m.captured(2),
                                    "public, max-age=31536000");
        // Scripts load with crossorigin and an integrity value: CORS is required.
        if (m.captured(1) == QLatin1String("cdn")) r.setHeader("Access-Control-Allow-Origin", "*");
        return r;
    }
    return HttpResponse::text(404, "Not found");
}

// Answers only the five avatar colours and the change-password endpoint; anything else is a
// Spanish JSON 404.
HttpResponse WebHosts::web(const HttpRequest& req, const QString& path) {
    static const QRegularExpression avatarRe(QStringLiteral("^/avatars/(red|purple|blue|green|orange)\\.png$"));
    if (const auto m = avatarRe.match(path); m.hasMatch()) {
        static const QHash<QString, QColor> colors{{QStringLiteral("red"), QColor(0xFF2A2A)},
                                                   {QStringLiteral("purple"), QColor(0xE040FB)},
                                                   {QStringLiteral("blue"), QColor(0x448AFF)},
                                                   {QStringLiteral("green"), QColor(0x69F0AE)},
                                                   {QStringLiteral("orange"), QColor(0xFFAB40)}};
        // The regex admits only the five keys, so the lookup always finds a colour.
        const QColor c = colors.value(m.captured(1));
        return picture(QStringLiteral("avatar|") + m.captured(1), [=] { return images::avatar(c, 256); });
    }
    if (path == QLatin1String("/api/user/change-password")) return changePassword(req);
    return HttpResponse::json(404, R"({"error":"No encontrado"})");
}

// Checks run in order: method, bearer token, body, then password rules. Each failure returns a
// Spanish JSON error before anything is changed.
HttpResponse WebHosts::changePassword(const HttpRequest& req) {
    if (req.method != "POST") return jsonError(405, QStringLiteral("Método no permitido"));
    const QByteArray auth = req.header("Authorization");
    // The first seven bytes are compared to "bearer " case-insensitively. A shorter or different
    // header yields an empty token, which is left for verifyUserToken to judge.
    const QByteArray token = auth.size() > 7 && auth.left(7).toLower() == "bearer " ? auth.mid(7).trimmed() : QByteArray();
    QString why;
    int status = 0;
    const QJsonObject claims = m_auth.verifyUserToken(token, &why, &status);
    // Whatever reason verifyUserToken gives, an empty claim set is answered with a plain 401.
    if (claims.isEmpty()) return jsonError(401, QStringLiteral("No autorizado"));
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(req.body, &perr);
    // Invalid JSON and valid JSON that is not an object both give 400.
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) return jsonError(400, QStringLiteral("Cuerpo de la petición no válido"));
    const QJsonObject body = doc.object();
    const QJsonValue newPassword = body.value(QStringLiteral("newPassword"));
    // Length is counted in QString units, so "abcde" is refused and "abcdef" accepted; a missing
    // or non-string value is refused the same way.
    if (!newPassword.isString() || newPassword.toString().size() < 6)
        return jsonError(400, QStringLiteral("La nueva contraseña debe tener al menos 6 caracteres"));
    const QString userId = claims.value(QStringLiteral("sub")).toString();
    // The server decides from the account itself whether the current password
    // is needed: an account with a password must prove it; a Google account
    // without one may set its first password.
    if (m_auth.hasPassword(userId)) {
        const QJsonValue current = body.value(QStringLiteral("currentPassword"));
        if (!current.isString() || current.toString().isEmpty()) return jsonError(400, QStringLiteral("Debes indicar tu contraseña actual"));
        if (!m_auth.checkPassword(userId, current.toString())) return jsonError(400, QStringLiteral("La contraseña actual es incorrecta"));
    }
    // Reached either for an account without a password, where no current password is asked, or
    // after checkPassword has succeeded.
    m_auth.setPassword(userId, newPassword.toString());
    return HttpResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("success"), true},
                                                             {QStringLiteral("message"), QStringLiteral("Contraseña actualizada correctamente")}})
                                       .toJson(QJsonDocument::Compact));
}

// The media host: embed pages for an in-page player, ad pages, the sample MP4 and its HLS files.
HttpResponse WebHosts::media(const HttpRequest& req, const QString& path) {
    const QString video = m_base + QStringLiteral("/media/sample_10s.mp4");
    if (path == QLatin1String("/embed/plays"))
        return html(page(QStringLiteral("Servidor de vídeo"),
                         QStringLiteral("<video id=\"player\" src=\"%1\" autoplay muted playsinline controls "
                                        "style=\"width:100%;height:100vh\"></video>").arg(video)));
    // The broken page points at /media/missing.mp4, which matches no branch below and gets the
    // final 404.
    if (path == QLatin1String("/embed/broken"))
        return html(page(QStringLiteral("Servidor de vídeo"),
                         QStringLiteral("<video id=\"player\" src=\"%1/media/missing.mp4\" autoplay muted controls "
                                        "style=\"width:100%;height:100vh\"></video>").arg(m_base)));
    if (path == QLatin1String("/embed/unavailable"))
        return html(page(QStringLiteral("Servidor de vídeo"),
                         QStringLiteral("<div style=\"padding:40px;text-align:center\"><h2>Video no disponible</h2>"
                                        "<p>El archivo fue retirado por el propietario.</p></div>")));
    // Overlays, an iframe and window.open calls on load and on click all point under /media/ads/,
    // which the next branch answers with a plain ad page.
    if (path == QLatin1String("/embed/popups"))
        return html(page(QStringLiteral("Servidor de vídeo"),
                         QStringLiteral("<div class=\"ads-overlay\" style=\"position:fixed;inset:0;background:rgba(255,0,0,.6);z-index:9\">"
                                        "<a href=\"%1/media/ads/click\">¡Has ganado un premio!</a></div>"
                                        "<div id=\"popunder\" style=\"position:fixed;top:0;left:0\">Anuncio</div>"
                                        "<div class=\"ad-banner\">Publicidad</div><div id=\"ad-layer\">Capa</div>"
                                        "<iframe src=\"%1/media/ads/banner.html\" width=\"300\" height=\"50\"></iframe>"
                                        "<video id=\"player\" src=\"%2\" autoplay muted controls style=\"width:100%\"></video>"
                                        "<script>window.addEventListener('load',function(){try{window.open('%1/media/ads/popup.html','_blank');}catch(e){}});"
                                        "document.addEventListener('click',function(){try{window.open('%1/media/ads/popup.html');}catch(e){}});</script>")
                             .arg(m_base, video)));
    if (path.startsWith(QLatin1String("/ads/")))
        return html(page(QStringLiteral("Anuncio"), QStringLiteral("<p>Publicidad</p>")));
    // Only these two names are read from the media folder. mid(1) drops the leading slash, so each
    // file sits directly in m_mediaDir, and both are sent as video/mp4 whatever they contain.
    if (path == QLatin1String("/sample_10s.mp4") || path == QLatin1String("/not_video.mp4")) {
        if (m_mediaDir.isEmpty()) return HttpResponse::text(404, "Not found");
        ServedBytes what;
        what.filePath = QDir(m_mediaDir).filePath(path.mid(1));
        what.contentType = "video/mp4";
        if (!QFileInfo::exists(what.filePath)) return HttpResponse::text(404, "Not found");
        return serveBytes(req, what);
    }
    // mid(5) drops "/hls/", leaving the rest for folderFile's single-name check, so a nested path
    // such as /hls/a/b.ts is refused with 404.
    if (path.startsWith(QLatin1String("/hls/"))) return hlsFile(req, path.mid(5));
    return HttpResponse::text(404, "Not found");
}

}  // namespace testbackend
