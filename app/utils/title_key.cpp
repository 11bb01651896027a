#include "app/utils/title_key.h"

#include "app/models/movie.h"

QString titleKindName(TitleKind kind) {
    switch (kind) {
    case TitleKind::Movie: return QStringLiteral("movie");
    case TitleKind::Series: return QStringLiteral("series");
    case TitleKind::Anime: return QStringLiteral("anime");
    }
    return QStringLiteral("movie");
}

std::optional<TitleKind> titleKindFromName(QStringView name) {
    if (name == u"movie") return TitleKind::Movie;
    if (name == u"series") return TitleKind::Series;
    if (name == u"anime") return TitleKind::Anime;
    return std::nullopt;
}

QString TitleKey::toString() const { return titleKindName(kind) + QLatin1Char('/') + id; }

bool sameListTitle(const Movie& a, const Movie& b) {
    if (a.type() != b.type() || a.id().has_value() != b.id().has_value()) return false;
    return a.id() ? *a.id() == *b.id() : a.titulo() == b.titulo();
}

QString listTitleKey(const Movie& movie) {
    QString key = movie.type().value_or(QString());
    if (movie.id()) {
        key += QLatin1Char('/');
        key += *movie.id();
    } else {
        key += QLatin1Char('|');
        key += movie.titulo().value_or(QString());
    }
    return key;
}

bool sameTitleFacts(const Movie& a, const Movie& b) {
    if (&a == &b) return true;
    const MovieFields& x = a.fields();
    const MovieFields& y = b.fields();
    return x.id == y.id && x.titulo == y.titulo && x.imagenUrl == y.imagenUrl && x.anio == y.anio &&
           x.vistas == y.vistas && x.type == y.type && x.status == y.status && x.createdAt == y.createdAt &&
           x.generos == y.generos && x.descripcion == y.descripcion && x.iframeUrl == y.iframeUrl && x.slug == y.slug;
}
