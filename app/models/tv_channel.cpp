/*
 * Turns channel objects from the channel list into TvChannel records and holds the rules of the
 * live TV page. A loaded list goes through fromJson for each object, then passesChannelListFilter
 * to drop entries that cannot be listed, then sortChannels for the display order. The page narrows
 * the result with filterChannels. channelPosition, the number formatters and zapTarget all work on
 * that filtered list, matching channels by id. fallbackChannels builds a fixed list from
 * configured addresses.
 */
#include "app/models/tv_channel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "app/config/app_config.h"

namespace {

// The text form of a channel value; none for a missing or null key.
std::optional<QString> textOf(const QJsonValue& value) {
    // Every value except null or a missing key gives some text, so no channel field fails to load.
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return std::nullopt;
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers through an integer path: 42, never 42.0 or 4.2e+01.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        // Other numbers keep 17 significant digits so the text reads back as the same double, e.g.
        // 0.1 becomes 0.10000000000000001. The 9.0e15 bound keeps the integer path within doubles
        // that are exact.
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

bool isSports(const TvChannel& c) {
    // These are case-insensitive substring tests: "sport" also matches "Sports", and a category
    // holding "deporte" matches "Deportes".
    const QString name = c.name.toLower();
    return name.contains(QLatin1String("red bull")) || name.contains(QLatin1String("deporte")) ||
           name.contains(QLatin1String("sport")) || c.category.toLower().contains(QLatin1String("deporte"));
}

bool isWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

TvChannel TvChannel::fromJson(const QJsonObject& object) {
    TvChannel c;
    if (auto v = textOf(object.value(QLatin1String("id")))) c.id = *v;
    if (auto v = textOf(object.value(QLatin1String("name")))) c.name = *v;
    if (auto v = textOf(object.value(QLatin1String("logo")))) c.logo = *v;
    if (auto v = textOf(object.value(QLatin1String("category")))) c.category = *v;
    if (auto v = textOf(object.value(QLatin1String("country")))) c.country = *v;
    // The type has no default, so a missing or null key leaves it absent, and the list filter lets
    // an absent type through.
    c.type = textOf(object.value(QLatin1String("type")));
    // streamUrl wins over stream_url. With neither key, the address stays empty and the channel
    // later fails the list filter.
    if (auto v = textOf(object.value(QLatin1String("streamUrl"))))
        c.streamUrl = *v;
    else if (auto w = textOf(object.value(QLatin1String("stream_url"))))
        c.streamUrl = *w;
    return c;
}

const QStringList& tvCategories() {
    static const QStringList categories{QStringLiteral("Todos"),         QStringLiteral("Deportes"),
                                        QStringLiteral("Noticias"),      QStringLiteral("Entretenimiento"),
                                        QStringLiteral("Infantil"),      QStringLiteral("Documentales"),
                                        QStringLiteral("Premium")};
    return categories;
}

bool isHlsStreamAddress(const QString& address) { return address.toLower().contains(QLatin1String(".m3u8")); }

bool passesChannelListFilter(const TvChannel& channel) {
    const QString lower = channel.streamUrl.toLower();
    // Both address tests use the lower-cased text, so ".M3U8" and "Core.PHP" count too.
    if (!isHlsStreamAddress(channel.streamUrl) || lower.contains(QLatin1String("core.php"))) return false;
    if (channel.type && *channel.type == QLatin1String("embed")) return false;
    return isWebAddress(channel.streamUrl);
}

void sortChannels(QList<TvChannel>& channels) {
    // The comparator ranks only the two flags and returns false on ties, so the stable sort keeps
    // the response order among equals. For example, [News, Red Bull, Telemundo] becomes
    // [Telemundo, Red Bull, News].
    std::stable_sort(channels.begin(), channels.end(), [](const TvChannel& a, const TvChannel& b) {
        const bool ta = a.name.toLower().contains(QLatin1String("telemundo"));
        const bool tb = b.name.toLower().contains(QLatin1String("telemundo"));
        if (ta != tb) return ta;
        const bool sa = isSports(a), sb = isSports(b);
        if (sa != sb) return sa;
        return false;
    });
}

bool matchesChannelFilter(const TvChannel& channel, const QString& category, const QString& query) {
    if (category != kAllCategories && !channel.category.toLower().contains(category.toLower())) return false;
    if (query.isEmpty()) return true;
    const QString q = query.toLower();
    return channel.name.toLower().contains(q) || channel.category.toLower().contains(q) ||
           channel.country.toLower().contains(q);
}

QList<TvChannel> filterChannels(const QList<TvChannel>& channels, const QString& category, const QString& query) {
    QList<TvChannel> out;
    for (const TvChannel& c : channels)
        if (matchesChannelFilter(c, category, query)) out.append(c);
    return out;
}

int channelPosition(const std::optional<TvChannel>& current, const QList<TvChannel>& filtered) {
    if (!current || filtered.isEmpty()) return 0;
    // The first channel with an equal id wins.
    for (int i = 0; i < filtered.size(); ++i)
        if (filtered[i].id == current->id) return i;
    return -1;
}

// A width of 3 is only a minimum: position 0 gives "001", 41 gives "042", 999 gives "1000", and −1
// gives "000".
QString pageChannelNumber(int position) { return QStringLiteral("%1").arg(position + 1, 3, 10, QLatin1Char('0')); }

QString overlayChannelNumber(int position) {
    return position < 0 ? QStringLiteral("---") : pageChannelNumber(position);
}

std::optional<int> zapTarget(const std::optional<TvChannel>& current, const QList<TvChannel>& filtered, bool next) {
    const int n = int(filtered.size());
    if (n == 0 || !current) return std::nullopt;
    int p = -1;
    for (int i = 0; i < n; ++i)
        if (filtered[i].id == current->id) {
            p = i;
            break;
        }
    // Adding n − 1 instead of subtracting 1 keeps the sum non-negative. With n = 5, next from 4
    // gives 0 and previous from 0 gives 4. A channel that is not in the list has p = −1, so next
    // goes to 0.
    const int step = next ? p + 1 : p + n - 1;
    return ((step % n) + n) % n;
}

QList<TvChannel> fallbackChannels(const std::vector<FallbackChannel>& addresses) {
    struct Entry {
        const char* id;
        const char* name;
        const char* category;
        const char* country;
    };
    static const Entry entries[] = {
        {"telemundo-accion-hd", "Telemundo Acción HD", "Entretenimiento", "Estados Unidos"},
        {"red-bull-tv-hd", "Red Bull TV Sports HD", "Deportes", "Internacional"},
        {"sky-news-hd", "Sky News HD", "Noticias", "Reino Unido"},
        {"hbo-plus-hd", "HBO Plus HD", "Premium", "Internacional"},
    };
    QList<TvChannel> out;
    for (const Entry& e : entries) {
        const QString id = QString::fromUtf8(e.id);
        // Each built-in entry takes the first configured item with the same id. Its logo and
        // address come from that item, and the name, category and country come from the table.
        const auto it = std::find_if(addresses.begin(), addresses.end(),
                                     [&](const FallbackChannel& f) { return f.id == id; });
        // A missing item or an address that is not http(s) drops that channel, so the result holds
        // zero to four channels, in table order.
        if (it == addresses.end() || !isWebAddress(it->streamUrl)) continue;
        TvChannel c;
        c.id = id;
        c.name = QString::fromUtf8(e.name);
        c.logo = it->logo;
        c.category = QString::fromUtf8(e.category);
        c.country = QString::fromUtf8(e.country);
        c.type = QStringLiteral("hls");
        c.streamUrl = it->streamUrl;
        out.append(c);
    }
    return out;
}
