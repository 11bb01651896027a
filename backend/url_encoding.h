#pragma once

// The one place where values enter a query string or a path of the hosted
// backend. Everything that goes into a URL of the REST, auth or storage
// services passes through these functions, so that a value holding '&', '+',
// '#', ',', '(' or ')' stays one value and never changes what the query means.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace backend {

// Percent-encodes every UTF-8 byte outside the RFC 3986 unreserved set
// (A-Z a-z 0-9 - . _ ~). '+' becomes %2B (the REST service reads a raw '+'
// as a space), '&' %26, '#' %23, '%' %25, ',' %2C, '*' %2A, space %20.
QString encodeQueryValue(const QString& value);

// Same encoding for one segment of a path (a table name, a storage object's
// path segment): '/' is encoded too, so a segment can never climb out.
QString encodePathSegment(const QString& segment);

// Encodes an object path segment by segment, keeping the '/' separators and
// dropping empty segments ("a//b/" → "a/b"). "." and ".." segments are refused
// (returns an empty string), so an upload can never address another folder.
QString encodeObjectPath(const QString& path);

// Where the REST service's grammar ends a value at ',' or ')' (elements of an
// in.(...) list, values inside or=(...) / and=(...) trees), a value that holds
// one of , ( ) " \ or ':' , begins with '{', is empty or has blanks at its ends
// is wrapped in double quotes with '\' and '"' escaped by a backslash.
// Anything else is returned unchanged. Top-level scalar values (eq.x) must NOT
// be quoted: the service keeps quotes there as part of the value.
QString quotePostgrestValue(const QString& value);

// "(a,b,\"c,d\")": the list form of in.(...), each element through
// quotePostgrestValue.
QString postgrestList(const QStringList& values);

// An ordered list of key=value pairs, each side through encodeQueryValue.
// Keys may repeat (a=gte.1&a=lte.5).
class QueryString {
public:
    void add(const QString& key, const QString& value);
    bool isEmpty() const { return _items.isEmpty(); }
    const QList<QPair<QString, QString>>& items() const { return _items; }

    // The encoded form without the leading '?'.
    QByteArray toEncoded() const;

    // base with this query appended (any query already in base is kept first).
    QUrl applyTo(const QUrl& base) const;

private:
    QList<QPair<QString, QString>> _items;
};

}  // namespace backend
