#include "app/utils/title_key.h"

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
