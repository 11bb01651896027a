/*
 * Percent-encodes values for URL queries and paths, and quotes values for list and tree positions
 * of the REST filter grammar. QueryString keeps key-value pairs in the order they were added.
 * toEncoded encodes each side, and applyTo appends that result after any query the base URL
 * already has.
 */
#include "backend/url_encoding.h"

namespace backend {

QString encodeQueryValue(const QString& value) {
    // toPercentEncoding leaves exactly the unreserved set alone.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString encodePathSegment(const QString& segment) {
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString encodeObjectPath(const QString& path) {
    QStringList out;
    // Example: "a//b/c d" splits into a, b and "c d" and becomes "a/b/c%20d"; "a/../b" returns
    // empty as soon as ".." is met.
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return {};
        out << encodePathSegment(segment);
    }
    return out.join(QLatin1Char('/'));
}

QString quotePostgrestValue(const QString& value) {
    // The function first decides whether quoting is needed, then builds the quoted form. Examples:
    // x,y becomes "x,y", and a"b becomes "a\"b".
    bool needsQuotes = value.isEmpty() || value.front().isSpace() || value.back().isSpace() ||
                       value.startsWith(QLatin1Char('{'));
    if (!needsQuotes) {
        for (QChar c : value) {
            if (c == QLatin1Char(',') || c == QLatin1Char('(') || c == QLatin1Char(')') ||
                c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char(':')) {
                needsQuotes = true;
                break;
            }
        }
    }
    if (!needsQuotes)
        return value;
    QString quoted;
    quoted.reserve(value.size() + 4);
    quoted += QLatin1Char('"');
    for (QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QString postgrestList(const QStringList& values) {
    QStringList quoted;
    quoted.reserve(values.size());
    for (const QString& v : values)
        quoted << quotePostgrestValue(v);
    // An empty list gives "()".
    return QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

void QueryString::add(const QString& key, const QString& value) {
    _items.append({key, value});
}

QByteArray QueryString::toEncoded() const {
    QByteArray out;
    for (const auto& [key, value] : _items) {
        // The '&' goes only between pairs, so the result never starts or ends with one.
        if (!out.isEmpty())
            out += '&';
        out += encodeQueryValue(key).toLatin1();
        out += '=';
        out += encodeQueryValue(value).toLatin1();
    }
    return out;
}

QUrl QueryString::applyTo(const QUrl& base) const {
    // With nothing to add, base is returned unchanged, its fragment included.
    if (_items.isEmpty())
        return base;
    QByteArray encoded = base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QByteArray query = base.query(QUrl::FullyEncoded).toLatin1();
    if (!query.isEmpty())
        query += '&';
    query += toEncoded();
    encoded += '?';
    encoded += query;
    // StrictMode: the bytes are already a valid encoded URL; nothing is to be
    // "repaired" or re-decoded on the way.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

}  // namespace backend
