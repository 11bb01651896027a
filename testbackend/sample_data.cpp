/*
 * Builds a fixed Spanish sample data set for three projects (catalogue, comments and anime) and
 * writes it through a SampleSink, whose insert returns the stored rows and whose createUser
 * returns the new user's id. Every value comes from loop indices through small modular formulas
 * and from fixed UTC instants, so each run produces the same rows. seedSampleCatalogue has to
 * insert in a set order: profiles before favourites and chat, and top-level chat messages before
 * replies and likes, because later rows carry the ids read back from earlier inserts. The two
 * generate functions add bulk rows whose ids start at a caller-chosen firstId.
 */
#include "testbackend/sample_data.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimeZone>

#include "testbackend/schema.h"

namespace testbackend {

namespace {

// Order matters: genresFor and the anime rows pick genres by position, so reordering or inserting
// entries changes every derived genre string.
const char* const kGenres[] = {"Acción", "Aventura", "Animación", "Comedia", "Crimen", "Documental", "Drama", "Familia",
                               "Fantasía", "Historia", "Terror", "Música", "Misterio", "Romance", "Ciencia ficción",
                               "Suspense", "Bélica", "Western"};
// Derived from the array itself, so adding a genre needs no other edit; all genre indexing is
// taken modulo this count (18 now).
constexpr int kGenreCount = sizeof(kGenres) / sizeof(kGenres[0]);

// Pairs the genre at i with the one at i*7+3, both modulo the count, so any int index is accepted.
// For example, i = 0 gives "Acción" and index 3, "Comedia", so the result is "Acción, Comedia"; i
// = 1 gives "Aventura, Terror".
QString genresFor(int i) {
    QString a = QString::fromUtf8(kGenres[i % kGenreCount]);
    QString b = QString::fromUtf8(kGenres[(i * 7 + 3) % kGenreCount]);
    return a == b ? a : a + QStringLiteral(", ") + b;
}

// Creation times: newest first by position, a day apart, from a fixed date
// so that the catalogue is the same on every run.
QString createdAt(int daysAgo, int minutes = 0) {
    // The base is a fixed UTC instant rather than the current time, so the output does not depend
    // on the clock or the local zone.
    const QDateTime base(QDate(2026, 12, 1), QTime(12, 0), QTimeZone::utc());
    // Steps back whole days and then forward by minutes; createdAt(2, 30) is two days before the
    // base plus 30 minutes, written as an ISO string in UTC. Larger daysAgo means older, so lower
    // loop indices sort as newer.
    return base.addDays(-daysAgo).addSecs(minutes * 60).toString(Qt::ISODate);
}

// Needs at least 40 entries: the movie loop reads kMovies[i] for i below 40, and episode titles
// read kMovies[(i + e) % 40].
const char* const kMovies[] = {
    "El Último Faro", "Sombras de Medianoche", "La Ciudad Sumergida", "Viento del Norte", "Corazones de Acero",
    "El Jardín de las Horas", "Operación Tormenta", "La Casa del Acantilado", "Hasta el Amanecer", "El Código Perdido",
    "Luna de Papel", "Río Salvaje", "La Última Función", "Puerta al Infinito", "Noche de Carnaval",
    "El Guardián del Bosque", "Cenizas y Diamantes", "Camino a Santiago", "La Voz del Desierto", "Horizonte Rojo",
    "El Secreto de Marisol", "Expreso Medianoche", "La Isla de los Espejos", "Tierra de Nadie", "El Baile de las Sombras",
    "Fuego Cruzado", "Memorias de un Verano", "La Gran Estafa", "El Vuelo del Cóndor", "Amor en Tiempos Raros",
    "El Reino Olvidado", "Cazadores de Tormentas", "La Mansión Silenciosa", "Partida Final", "Al Otro Lado del Mar",
    "El Tren de las Cinco", "Dulce Venganza", "Estrellas Fugaces", "El Laberinto de Cristal", "Niño & Compañía, S.A."};

// Read by position for series ids 201 to 220, so it needs at least 20 entries.
const char* const kSeries[] = {
    "Crónicas del Valle", "Los Herederos", "Distrito Cero", "La Frontera", "Hospital Central Norte",
    "Mar de Fondo", "Código Azul", "Las Hermanas Vidal", "El Internado del Lago", "Ciudad Neón",
    "Los Forasteros", "Tiempos de Guerra", "La Academia", "Secretos de Familia", "Detective Ruiz",
    "Planeta Salvaje", "La Red", "Caminos Cruzados", "El Imperio", "Vecinos (y algo más)"};

// One title per older movie, ids 501 to 508.
const char* const kOldMovies[] = {"El Regreso del Jinete", "Campanas de Otoño", "La Senda del Lobo", "Bajo la Lluvia",
                                  "El Violinista", "Puerto Escondido", "La Carta", "Noches de Radio"};
// One title per older series, ids 801 to 806.
const char* const kOldSeries[] = {"Aventuras en el Barrio", "La Familia Roldán", "Misterios del Museo",
                                  "Escuela de Magia", "Patrulla Costera", "El Club de los Lunes"};

// Each title's slug becomes anime_id, which episodes, a favourite and a chat message refer to. Two
// titles that slugify the same would therefore share an id.
const char* const kAnime[] = {"Guardianes del Alba", "Espada de Cristal", "Academia Estelar", "El Zorro de Nueve Colas",
                              "Cazadores de Espíritus", "Mecha Rebelión", "Cocina Mágica", "Leyenda del Dragón Azul",
                              "Ninjas del Viento", "Corazón de Samurái", "Piratas del Cielo", "El Último Hechicero",
                              "Club de Astronomía", "Bestias Legendarias", "Ciudad de Robots", "Flor de Cerezo",
                              "Duelo de Cartas", "La Torre Infinita", "Héroes de Bolsillo", "Sombra Carmesí"};

// NFD normalisation splits accented letters into a base letter plus a combining mark. The ASCII
// test then keeps the base letter and drops the mark, so "Leyenda del Dragón Azul" becomes
// "leyenda-del-dragon-azul". Other punctuation is removed, and an empty title gives an empty slug.
QString slugify(const QString& title) {
    QString s = title.normalized(QString::NormalizationForm_D).toLower();
    QString out;
    for (const QChar c : s) {
        // Spaces and hyphens become hyphens; any other non-ASCII or non-alphanumeric character is
        // dropped without a replacement.
        if (c.isLetterOrNumber() && c.unicode() < 128) out += c;
        else if (c.isSpace() || c == QLatin1Char('-')) out += QLatin1Char('-');
    }
    while (out.contains(QLatin1String("--"))) out.replace(QLatin1String("--"), QLatin1String("-"));
    // Runs of hyphens have been collapsed to one by the loop above, which repeats because a single
    // replace pass turns "---" into "--". A leading or trailing hyphen is not trimmed.
    return out;
}

}  // namespace

// Built once, on the first call, and kept for the program's life. seedSampleCatalogue relies on
// the order, creating users from entries 0 and 1.
const QList<SampleAccount>& sampleAccounts() {
    static const QList<SampleAccount> accounts{{"ana@reelvane.test", "ana12345", "Ana García"},
                                               {"luis@reelvane.test", "luis12345", "Luis Romero"}};
    return accounts;
}

// All URLs below are built from base, so the data points back at whichever backend seeded it. The
// insert order is required: profiles must exist before favourites and chat can use their ids, and
// top-level messages before replies and likes.
void seedSampleCatalogue(const SampleSink& sink, const QString& base) {
    const QString mp4 = base + QStringLiteral("/media/sample_10s.mp4");
    const QString hls = base + QStringLiteral("/media/hls/index.m3u8");
    const QString plays = base + QStringLiteral("/media/embed/plays");
    const QString broken = base + QStringLiteral("/media/embed/broken");
    const QString unavailable = base + QStringLiteral("/media/embed/unavailable");
    const QString popups = base + QStringLiteral("/media/embed/popups");
    // Eight stream kinds, indexed modulo 8. The plain player and the mp4 appear more than once, so
    // they come up more often. For example, movie i = 6 gets the broken embed and i = 3 the popup
    // page.
    const QString streams[] = {mp4, plays, hls, popups, plays, mp4, broken, plays};

    // Catalogue project: current movies.
    QJsonArray movies;
    // Movie ids run from 1 to 40. Years fall between 2011 and 2025. Only the first six rows are
    // marked "Estreno", and the rest get null status.
    for (int i = 0; i < 40; ++i) {
        const int id = i + 1;
        const QString poster = QStringLiteral("/posters/movie/%1.png").arg(id);
        // The views formula stays below 900 except for i = 3, which gets (3*137)%900 + 5000 =
        // 5411, making movie 4 the clear top by views. Each row's created_at is i days before the
        // base, so id 1 is the newest.
        movies.append(QJsonObject{{QStringLiteral("id"), id},
                                  {QStringLiteral("titulo"), QString::fromUtf8(kMovies[i])},
                                  {QStringLiteral("descripcion"), QStringLiteral("Una historia de %1 que nadie esperaba.").arg(genresFor(i).toLower())},
                                  {QStringLiteral("imagen_url"), poster},
                                  {QStringLiteral("poster"), poster},
                                  {QStringLiteral("anio"), 2011 + (i * 5) % 15},
                                  {QStringLiteral("vistas"), (i * 137) % 900 + (i == 3 ? 5000 : 0)},
                                  {QStringLiteral("iframe_url"), streams[i % 8]},
                                  {QStringLiteral("generos"), genresFor(i)},
                                  {QStringLiteral("type"), QStringLiteral("movie")},
                                  {QStringLiteral("status"), i < 6 ? QJsonValue(QStringLiteral("Estreno")) : QJsonValue()},
                                  {QStringLiteral("created_at"), createdAt(i)}});
    }
    // The returned rows are not needed here, since nothing refers to movie ids other than through
    // the fixed numbers used below.
    sink.insert(QStringLiteral("catalogue"), QStringLiteral("premium_movies"), movies);

    QJsonArray series, episodes;
    // Series ids run from 201 to 220, and every third series is "En emisión". created_at falls 30
    // minutes after the movie with the same index, which keeps the series order stable against the
    // movies.
    for (int i = 0; i < 20; ++i) {
        const int id = 201 + i;
        const QString poster = QStringLiteral("/posters/series/%1.png").arg(id);
        series.append(QJsonObject{{QStringLiteral("id"), id},
                                  {QStringLiteral("titulo"), QString::fromUtf8(kSeries[i])},
                                  {QStringLiteral("descripcion"), QStringLiteral("Temporadas llenas de %1.").arg(genresFor(i + 3).toLower())},
                                  {QStringLiteral("imagen_url"), poster},
                                  {QStringLiteral("poster"), poster},
                                  {QStringLiteral("anio"), 2014 + i % 12},
                                  {QStringLiteral("vistas"), (i * 211) % 1200},
                                  {QStringLiteral("generos"), genresFor(i + 3)},
                                  {QStringLiteral("type"), QStringLiteral("series")},
                                  {QStringLiteral("status"), i % 3 == 0 ? QStringLiteral("En emisión") : QStringLiteral("Finalizada")},
                                  {QStringLiteral("created_at"), createdAt(i, 30)}});
        // One series has no episode rows yet.
        if (i == 19) continue;
        // Gives 1 to 3 seasons, and each season has 3 or 4 episodes depending on the parity of i +
        // s. For example, i = 1 has two seasons, with 3 + 0 = 3 and 3 + 1 = 4 episodes.
        const int seasons = 1 + i % 3;
        for (int s = 1; s <= seasons; ++s)
            for (int e = 1; e <= 3 + (i + s) % 2; ++e) {
                // Episode rows carry no id of their own; they point at their series through
                // series_id, season_number and number.
                QJsonObject ep{{QStringLiteral("series_id"), id}, {QStringLiteral("season_number"), s}, {QStringLiteral("number"), e},
                               {QStringLiteral("created_at"), createdAt(i, s * 10 + e)}};
                // Some episodes have no title (shown as "Episodio N") or no address.
                ep.insert(QStringLiteral("title"), (e == 2 && s == 1) ? QJsonValue() : QJsonValue(QStringLiteral("Capítulo %1: %2").arg(e).arg(QString::fromUtf8(kMovies[(i + e) % 40]))));
                // Episode 2 of season 1 has a null title in every series (the title rule above).
                // Series 205 (i = 4) has a null url on episode 3 of each of its seasons.
                ep.insert(QStringLiteral("url"), (i == 4 && e == 3) ? QJsonValue() : QJsonValue(streams[(i + s + e) % 8]));
                episodes.append(ep);
            }
    }
    // Series are inserted before their episodes, so the episode rows refer to series ids that
    // already exist.
    sink.insert(QStringLiteral("catalogue"), QStringLiteral("premium_series"), series);
    sink.insert(QStringLiteral("catalogue"), QStringLiteral("premium_episodes"), episodes);

    // Comments project: the older movies and series with their seasons.
    QJsonArray oldMovies;
    // Older movies get ids 501 to 508. Their streams are offset by one from the current movies'
    // pattern, and their dates start 100 days back.
    for (int i = 0; i < 8; ++i) {
        const int id = 501 + i;
        oldMovies.append(QJsonObject{{QStringLiteral("id"), id},
                                     {QStringLiteral("titulo"), QString::fromUtf8(kOldMovies[i])},
                                     {QStringLiteral("descripcion"), QStringLiteral("Un clásico del catálogo anterior.")},
                                     {QStringLiteral("imagen_url"), QStringLiteral("/posters/oldmovie/%1.png").arg(id)},
                                     {QStringLiteral("anio"), 1995 + i * 2},
                                     {QStringLiteral("vistas"), 40 + i * 13},
                                     {QStringLiteral("iframe_url"), streams[(i + 1) % 8]},
                                     {QStringLiteral("generos"), genresFor(i + 5)},
                                     {QStringLiteral("created_at"), createdAt(100 + i)}});
    }
    sink.insert(QStringLiteral("comments"), QStringLiteral("peliculas"), oldMovies);

    QJsonArray oldSeries, seasonRows, oldEpisodes;
    // This counter is shared across all older series and advances in the season loop header, so
    // season ids are unique across series. The 2,3,2,3,2,3 seasons give ids 9001 to 9015.
    int seasonId = 9001;
    for (int i = 0; i < 6; ++i) {
        const int id = 801 + i;
        oldSeries.append(QJsonObject{{QStringLiteral("id"), id},
                                     {QStringLiteral("titulo"), QString::fromUtf8(kOldSeries[i])},
                                     {QStringLiteral("descripcion"), QStringLiteral("Una serie del catálogo anterior.")},
                                     {QStringLiteral("imagen_url"), QStringLiteral("/posters/oldseries/%1.png").arg(id)},
                                     {QStringLiteral("anio"), 2001 + i},
                                     {QStringLiteral("vistas"), 15 + i * 7},
                                     {QStringLiteral("generos"), genresFor(i + 9)},
                                     {QStringLiteral("status"), QStringLiteral("Finalizada")},
                                     {QStringLiteral("created_at"), createdAt(120 + i)}});
        // Even-indexed series get two seasons and odd-indexed ones three. Each season has four
        // episodes, linked by season_id rather than series_id.
        for (int s = 1; s <= 2 + i % 2; ++s, ++seasonId) {
            seasonRows.append(QJsonObject{{QStringLiteral("id"), seasonId}, {QStringLiteral("series_id"), id},
                                          {QStringLiteral("season_number"), s}, {QStringLiteral("season_name"), QStringLiteral("Temporada %1").arg(s)}});
            for (int e = 1; e <= 4; ++e)
                oldEpisodes.append(QJsonObject{{QStringLiteral("season_id"), seasonId}, {QStringLiteral("episode_number"), e},
                                               {QStringLiteral("title"), QStringLiteral("Episodio %1").arg(e)},
                                               {QStringLiteral("img_url"), e == 4 ? QJsonValue() : QJsonValue(QStringLiteral("/posters/oldseries/%1.png?w=640&h=360").arg(id))},
                                               {QStringLiteral("iframe_url"), streams[(i + e) % 8]}});
        }
    }
    // Parents go in before children: series, then seasons, then episodes.
    sink.insert(QStringLiteral("comments"), QStringLiteral("series"), oldSeries);
    sink.insert(QStringLiteral("comments"), QStringLiteral("seasons"), seasonRows);
    sink.insert(QStringLiteral("comments"), QStringLiteral("episodes"), oldEpisodes);

    // Anime project.
    QJsonArray anime, animeEpisodes;
    // Anime rows use the slug as their key instead of a numeric id. Their genres are a two-element
    // JSON array, while the other projects use a comma-joined string.
    for (int i = 0; i < 20; ++i) {
        const QString title = QString::fromUtf8(kAnime[i]);
        const QString slug = slugify(title);
        const QString poster = QStringLiteral("/posters/anime/%1.png").arg(slug);
        QJsonObject row{{QStringLiteral("anime_id"), slug},
                        {QStringLiteral("title"), title},
                        {QStringLiteral("description"), QStringLiteral("Un anime de %1.").arg(genresFor(i + 2).toLower())},
                        {QStringLiteral("genres"), QJsonArray{QString::fromUtf8(kGenres[(i + 2) % kGenreCount]), QStringLiteral("Animación")}},
                        {QStringLiteral("year"), 2010 + i % 16},
                        {QStringLiteral("status"), i % 2 ? QStringLiteral("Finalizado") : QStringLiteral("En emisión")},
                        {QStringLiteral("vistas"), (i * 97) % 700},
                        {QStringLiteral("created_at"), createdAt(i, 45)}};
        // Posters in each of the forms the app reads.
        if (i % 5 == 1) row.insert(QStringLiteral("image_url"), poster);
        else if (i % 5 == 2) {
            row.insert(QStringLiteral("poster_url"), QString());
            row.insert(QStringLiteral("image_url"), poster);
        } else {
            row.insert(QStringLiteral("poster_url"), poster);
            row.insert(QStringLiteral("image_url"), poster);
        }
        anime.append(row);
        // The last anime (i = 19) gets no episode rows.
        if (i == 19) continue;  // one anime without episodes
        // Between 3 and 6 episodes per anime.
        const int count = 3 + i % 4;
        for (int e = 1; e <= count; ++e) {
            QJsonObject ep{{QStringLiteral("anime_id"), slug}, {QStringLiteral("created_at"), createdAt(i, 45 + e)}};
            // When i % 4 is 0, every episode has episode_number 0 and the real number appears only
            // in the title. Anime i = 0, which is also i % 3 == 0, therefore has zero-numbered
            // episodes that use the server list.
            if (i % 4 == 0) {
                // Numbered 0, with the number only in the title.
                ep.insert(QStringLiteral("episode_number"), 0);
                ep.insert(QStringLiteral("title"), QStringLiteral("Capítulo %1").arg(e));
            } else {
                ep.insert(QStringLiteral("episode_number"), e);
                ep.insert(QStringLiteral("title"), QStringLiteral("Episodio %1").arg(e));
            }
            // The episode address takes one of three forms, chosen by i % 3. For 0, iframe_url
            // holds a compact JSON string of three servers: the first alternates between broken
            // (odd e) and playable (even e), and the third has no name. For 1, iframe_url holds a
            // plain stream address. For 2, the address goes in url instead, and episode 2 always
            // points at the unavailable embed.
            if (i % 3 == 0) {
                // A JSON list of servers in iframe_url.
                const QJsonArray servers{QJsonObject{{QStringLiteral("name"), QStringLiteral("Servidor Rápido")}, {QStringLiteral("url"), e % 2 ? broken : plays}},
                                         QJsonObject{{QStringLiteral("name"), QStringLiteral("Servidor HD")}, {QStringLiteral("url"), plays}},
                                         QJsonObject{{QStringLiteral("url"), mp4}}};
                ep.insert(QStringLiteral("iframe_url"), QString::fromUtf8(QJsonDocument(servers).toJson(QJsonDocument::Compact)));
            } else if (i % 3 == 1) {
                ep.insert(QStringLiteral("iframe_url"), streams[(i + e) % 8]);
            } else {
                ep.insert(QStringLiteral("url"), e == 2 ? unavailable : streams[(i + e + 3) % 8]);
            }
            animeEpisodes.append(ep);
        }
    }
    sink.insert(QStringLiteral("anime"), QStringLiteral("anime"), anime);
    sink.insert(QStringLiteral("anime"), QStringLiteral("episodes"), animeEpisodes);
    // A single config row whose value is a nested object (latest version, download page, force
    // flag) rather than a scalar.
    sink.insert(QStringLiteral("anime"), QStringLiteral("app_config"),
                QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("android_version")},
                                       {QStringLiteral("value"), QJsonObject{{QStringLiteral("latest_version"), QStringLiteral("1.1.0")},
                                                                             {QStringLiteral("url"), base + QStringLiteral("/site/descargar#descargas")},
                                                                             {QStringLiteral("force_update"), false}}}}});

    // Accounts, profiles, favourites, chat.
    const auto& accounts = sampleAccounts();
    // createUser's return value is used as user_id everywhere below. Only the first account gets
    // full_name in its metadata.
    const QString ana = sink.createUser(QString::fromUtf8(accounts[0].email), QString::fromUtf8(accounts[0].password),
                                        QJsonObject{{QStringLiteral("display_name"), QString::fromUtf8(accounts[0].name)},
                                                    {QStringLiteral("full_name"), QString::fromUtf8(accounts[0].name)}});
    const QString luis = sink.createUser(QString::fromUtf8(accounts[1].email), QString::fromUtf8(accounts[1].password),
                                         QJsonObject{{QStringLiteral("display_name"), QString::fromUtf8(accounts[1].name)}});
    // The returned array holds the stored rows, and the profile ids are read from it in insertion
    // order. The first user gets two profiles and the second user one.
    const QJsonArray profiles = sink.insert(
        QStringLiteral("catalogue"), QStringLiteral("cuenta_perfiles"),
        QJsonArray{QJsonObject{{QStringLiteral("user_id"), ana}, {QStringLiteral("nombre"), QStringLiteral("Ana")}, {QStringLiteral("avatar_url"), QStringLiteral("/avatars/red.png")}, {QStringLiteral("created_at"), createdAt(30)}},
                   QJsonObject{{QStringLiteral("user_id"), ana}, {QStringLiteral("nombre"), QStringLiteral("Niños")}, {QStringLiteral("avatar_url"), QStringLiteral("/avatars/blue.png")}, {QStringLiteral("created_at"), createdAt(29)}},
                   QJsonObject{{QStringLiteral("user_id"), luis}, {QStringLiteral("nombre"), QStringLiteral("Luis")}, {QStringLiteral("avatar_url"), QStringLiteral("/avatars/green.png")}, {QStringLiteral("created_at"), createdAt(28)}}});
    // If the sink does not return exactly three rows, the function stops. Favourites, chat, likes
    // and the comments-project reviews are then not seeded, because they come after this return.
    if (profiles.size() != 3) return;
    // toInteger gives 0 when the stored row has no numeric id.
    const qint64 anaProfile = profiles[0].toObject().value(QStringLiteral("id")).toInteger();
    const qint64 kidsProfile = profiles[1].toObject().value(QStringLiteral("id")).toInteger();
    const qint64 luisProfile = profiles[2].toObject().value(QStringLiteral("id")).toInteger();
    // content_id is always a string: a movie or series number, or an anime slug. The favourite for
    // the second profile belongs to the first user but is kept separate by profile_id.
    sink.insert(QStringLiteral("catalogue"), QStringLiteral("user_favorites"),
                QJsonArray{QJsonObject{{QStringLiteral("user_id"), ana}, {QStringLiteral("profile_id"), anaProfile}, {QStringLiteral("content_id"), QStringLiteral("1")}, {QStringLiteral("content_type"), QStringLiteral("movie")}},
                           QJsonObject{{QStringLiteral("user_id"), ana}, {QStringLiteral("profile_id"), anaProfile}, {QStringLiteral("content_id"), QStringLiteral("203")}, {QStringLiteral("content_type"), QStringLiteral("series")}},
                           QJsonObject{{QStringLiteral("user_id"), ana}, {QStringLiteral("profile_id"), anaProfile}, {QStringLiteral("content_id"), anime[0].toObject().value(QStringLiteral("anime_id")).toString()}, {QStringLiteral("content_type"), QStringLiteral("anime")}},
                           QJsonObject{{QStringLiteral("user_id"), ana}, {QStringLiteral("profile_id"), kidsProfile}, {QStringLiteral("content_id"), QStringLiteral("7")}, {QStringLiteral("content_type"), QStringLiteral("movie")}},
                           QJsonObject{{QStringLiteral("user_id"), luis}, {QStringLiteral("profile_id"), luisProfile}, {QStringLiteral("content_id"), QStringLiteral("12")}, {QStringLiteral("content_type"), QStringLiteral("movie")}}});

    // Builds one chat row. created_at is minutesAgo minutes before the same fixed base, so larger
    // values sort earlier, and a null parent marks a top-level message.
    const auto message = [&](const QString& user, qint64 profile, const QString& name, const QString& avatar, const QString& text,
                             const QJsonValue& refId, const QJsonValue& refType, const QJsonValue& parent, int minutesAgo) {
        return QJsonObject{{QStringLiteral("user_id"), user}, {QStringLiteral("profile_id"), profile}, {QStringLiteral("user_name"), name},
                           {QStringLiteral("avatar_url"), avatar}, {QStringLiteral("mensaje"), text},
                           {QStringLiteral("referenced_content_id"), refId}, {QStringLiteral("referenced_content_type"), refType},
                           {QStringLiteral("parent_id"), parent},
                           {QStringLiteral("created_at"), QDateTime(QDate(2026, 12, 1), QTime(12, 0), QTimeZone::utc()).addSecs(-60 * minutesAgo).toString(Qt::ISODate)}};
    };
    // Five top-level messages, some with a content reference and some with null reference fields.
    // One text contains HTML-like tags, and two use an @title mention next to the matching
    // reference.
    const QJsonArray top = sink.insert(
        QStringLiteral("catalogue"), QStringLiteral("recomendaciones_chat"),
        QJsonArray{message(ana, anaProfile, QStringLiteral("Ana"), QStringLiteral("/avatars/red.png"), QStringLiteral("¡Tenéis que ver esta! @El Último Faro"), QStringLiteral("1"), QStringLiteral("movie"), QJsonValue(), 300),
                   message(luis, luisProfile, QStringLiteral("Luis"), QStringLiteral("/avatars/green.png"), QStringLiteral("¿Alguna serie de misterio para el finde?"), QJsonValue(), QJsonValue(), QJsonValue(), 240),
                   message(ana, kidsProfile, QStringLiteral("Niños"), QStringLiteral("/avatars/blue.png"), QStringLiteral("Este anime nos encanta"), anime[0].toObject().value(QStringLiteral("anime_id")), QStringLiteral("anime"), QJsonValue(), 180),
                   message(luis, luisProfile, QStringLiteral("Luis"), QStringLiteral("/avatars/green.png"), QStringLiteral("Recomiendo @Crónicas del Valle"), QStringLiteral("201"), QStringLiteral("series"), QJsonValue(), 120),
                   message(ana, anaProfile, QStringLiteral("Ana"), QStringLiteral("/avatars/red.png"), QStringLiteral("<b>Sin</b> spoilers, por favor"), QJsonValue(), QJsonValue(), QJsonValue(), 60)});
    // Replies and likes need the server-assigned ids of the first two messages, so they are
    // written only when all five came back.
    if (top.size() == 5) {
        const qint64 m1 = top[0].toObject().value(QStringLiteral("id")).toInteger();
        const qint64 m2 = top[1].toObject().value(QStringLiteral("id")).toInteger();
        // Replies are timed between their parent and the next top-level message: 290 minutes ago
        // against a parent at 300, and 230 and 220 against a parent at 240.
        const QJsonArray replies = sink.insert(
            QStringLiteral("catalogue"), QStringLiteral("recomendaciones_chat"),
            QJsonArray{message(luis, luisProfile, QStringLiteral("Luis"), QStringLiteral("/avatars/green.png"), QStringLiteral("La vi ayer, ¡qué final!"), QJsonValue(), QJsonValue(), m1, 290),
                       message(ana, anaProfile, QStringLiteral("Ana"), QStringLiteral("/avatars/red.png"), QStringLiteral("Prueba Detective Ruiz"), QStringLiteral("215"), QStringLiteral("series"), m2, 230),
                       message(ana, kidsProfile, QStringLiteral("Niños"), QStringLiteral("/avatars/blue.png"), QStringLiteral("¡Y Misterios del Museo!"), QJsonValue(), QJsonValue(), m2, 220)});
        QJsonArray likes;
        const auto like = [](qint64 message, qint64 profile) {
            // Both ids are stored as decimal strings, not numbers.
            return QJsonObject{{QStringLiteral("recomendacion_id"), QString::number(message)}, {QStringLiteral("profile_id"), QString::number(profile)}};
        };
        // The first message gets two likes, from different users' profiles, and the second message
        // gets one.
        likes << like(m1, luisProfile) << like(m1, kidsProfile) << like(m2, anaProfile);
        // The first reply is liked only if the reply insert returned rows.
        if (!replies.isEmpty()) likes << like(replies[0].toObject().value(QStringLiteral("id")).toInteger(), anaProfile);
        sink.insert(QStringLiteral("catalogue"), QStringLiteral("recomendaciones_likes"), likes);
    }

    QJsonArray comments;
    const char* const texts[] = {"Me encantó, muy recomendable.", "Buena, aunque el final flojea.", "Una obra maestra.",
                                 "No es para todos los públicos.", "La fotografía es preciosa."};
    // Fifteen reviews spread over pelicula_id "1" to "5". The author is null when i % 4 is 0 (i =
    // 0, 4, 8 and 12). The rating 1 + (i*3)%5 covers 1 to 5. Only i = 7 is hidden.
    for (int i = 0; i < 15; ++i)
        comments.append(QJsonObject{{QStringLiteral("pelicula_id"), QString::number(1 + i % 5)},
                                    {QStringLiteral("usuario"), i % 4 == 0 ? QJsonValue() : QJsonValue(QStringLiteral("Espectador %1").arg(i + 1))},
                                    {QStringLiteral("comentario"), QString::fromUtf8(texts[i % 5])},
                                    {QStringLiteral("calificacion"), 1 + (i * 3) % 5},
                                    {QStringLiteral("fecha"), createdAt(i % 7, i * 3)},
                                    {QStringLiteral("visible"), i != 7}});
    sink.insert(QStringLiteral("comments"), QStringLiteral("comentarios"), comments);
}

// Rows go into the same premium_movies table as the seeded movies, with ids firstId to firstId +
// count - 1. A count of zero or less inserts an empty array.
void generateTitles(const SampleSink& sink, const QString& base, int count, int firstId) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        const int id = firstId + i;
        const QString poster = QStringLiteral("/posters/movie/%1.png").arg(id);
        rows.append(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("titulo"), QStringLiteral("Título generado %1").arg(id, 5, 10, QLatin1Char('0'))},
                                {QStringLiteral("descripcion"), QStringLiteral("Descripción del título generado número %1, con algo de texto para que pese como una sinopsis real.").arg(id)},
                                {QStringLiteral("imagen_url"), poster},
                                {QStringLiteral("poster"), poster},
                                {QStringLiteral("anio"), 1990 + id % 36},
                                {QStringLiteral("vistas"), (id * 7919) % 100000},
                                {QStringLiteral("iframe_url"), base + QStringLiteral("/media/embed/plays")},
                                {QStringLiteral("generos"), genresFor(id)},
                                {QStringLiteral("type"), QStringLiteral("movie")},
                                {QStringLiteral("created_at"), QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(-60LL * id).toString(Qt::ISODate)}});
    }
    sink.insert(QStringLiteral("catalogue"), QStringLiteral("premium_movies"), rows);
}

// One loop index drives three outputs: a series in the catalogue project with two season-1
// episodes, an anime in the anime project with one episode, and the two share the same numeric id.
void generateSeriesAndAnime(const SampleSink& sink, const QString& base, int count, int firstId) {
    // Every generated series and anime gets this same created_at, so their relative order by date
    // is undefined.
    const QString created = QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()).toString(Qt::ISODate);
    QJsonArray series, episodes, anime, animeEpisodes;
    for (int i = 0; i < count; ++i) {
        const int id = firstId + i;
        const QString poster = QStringLiteral("/posters/series/%1.png").arg(id);
        series.append(QJsonObject{{QStringLiteral("id"), id},
                                  {QStringLiteral("titulo"), QStringLiteral("Serie generada %1").arg(id, 5, 10, QLatin1Char('0'))},
                                  {QStringLiteral("descripcion"), QStringLiteral("Serie generada número %1.").arg(id)},
                                  {QStringLiteral("imagen_url"), poster},
                                  {QStringLiteral("anio"), 1990 + id % 36},
                                  {QStringLiteral("vistas"), (id * 104729) % 100000},
                                  {QStringLiteral("generos"), genresFor(id)},
                                  {QStringLiteral("type"), QStringLiteral("series")},
                                  {QStringLiteral("created_at"), created}});
        for (int n = 1; n <= 2; ++n)
            episodes.append(QJsonObject{{QStringLiteral("series_id"), id},
                                        {QStringLiteral("season_number"), 1},
                                        {QStringLiteral("number"), n},
                                        {QStringLiteral("title"), QStringLiteral("Episodio %1").arg(n)},
                                        {QStringLiteral("url"), base + QStringLiteral("/media/embed/plays")}});
        // The anime key is a fixed prefix plus the number. It does not go through slugify, so it
        // cannot clash with the seeded slugs.
        const QString animeId = QStringLiteral("anime-generado-%1").arg(id);
        anime.append(QJsonObject{{QStringLiteral("anime_id"), animeId},
                                 {QStringLiteral("title"), QStringLiteral("Anime generado %1").arg(id, 5, 10, QLatin1Char('0'))},
                                 {QStringLiteral("description"), QStringLiteral("Anime generado número %1.").arg(id)},
                                 {QStringLiteral("image_url"), QStringLiteral("/posters/anime/%1.png").arg(id)},
                                 {QStringLiteral("year"), 1990 + id % 36},
                                 {QStringLiteral("vistas"), (id * 7907) % 100000},
                                 {QStringLiteral("created_at"), created}});
        animeEpisodes.append(QJsonObject{{QStringLiteral("anime_id"), animeId},
                                         {QStringLiteral("episode_number"), 1},
                                         {QStringLiteral("title"), QStringLiteral("Capítulo 1")},
                                         {QStringLiteral("iframe_url"), base + QStringLiteral("/media/embed/plays")}});
    }
    // Parents are inserted before children in each project: series before episodes, and anime
    // before anime episodes.
    sink.insert(QStringLiteral("catalogue"), QStringLiteral("premium_series"), series);
    sink.insert(QStringLiteral("catalogue"), QStringLiteral("premium_episodes"), episodes);
    sink.insert(QStringLiteral("anime"), QStringLiteral("anime"), anime);
    sink.insert(QStringLiteral("anime"), QStringLiteral("episodes"), animeEpisodes);
}

}  // namespace testbackend
