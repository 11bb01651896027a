#include "app/utils/image_utils.h"

#include <QRegularExpression>

#include "app/config/app_config.h"

namespace {

QString movieDbSize(std::optional<int> width) {
    if (!width) return QStringLiteral("w780");
    if (*width > 800) return QStringLiteral("w1280");
    if (*width > 300) return QStringLiteral("w780");
    return QStringLiteral("w342");
}

// Replaces the first match of `pattern` in `text`.
QString replaceFirst(const QString& text, const QRegularExpression& pattern, const QString& replacement) {
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return text;
    QString result = text;
    result.replace(match.capturedStart(), match.capturedLength(), replacement);
    return result;
}

}  // namespace

QString ImageUtils::getHighResImage(const QString& url, std::optional<int> width) {
    const AppConfig& config = AppConfig::current();
    if (url.isEmpty()) return config.placeholderImageUrl;

    if (!config.movieDbImageHost.isEmpty() && url.contains(config.movieDbImageHost)) {
        static const QRegularExpression sizeSegment(QStringLiteral("/w\\d+/"));
        return replaceFirst(url, sizeSegment, QLatin1Char('/') + movieDbSize(width) + QLatin1Char('/'));
    }

    if (!config.userContentImageHost.isEmpty() && url.contains(config.userContentImageHost)) {
        const QString size = QStringLiteral("=s") + QString::number(width.value_or(800));
        if (!url.contains(QLatin1Char('='))) return url + size;
        static const QRegularExpression sizeSuffix(QStringLiteral("=s\\d+"));
        return replaceFirst(url, sizeSuffix, size);
    }

    return url;
}
