#pragma once

#include <QString>
#include <QStringList>

// Address tests shared by the details page and the continue-watching row.
namespace streams {

// A direct media stream: the address ends with ".mp4" or ".m3u8", or holds one
// of `hostFragments`. Case-sensitive and over the whole address, so an
// address with a query after the extension is not one.
bool isDirectStream(const QString& address, const QStringList& hostFragments);
// The same with the configured directStreamHostFragments.
bool isDirectStream(const QString& address);

// Whether an address can be fetched as a file: not when it is empty, nor when,
// lower-cased, it holds "iframe" or one of `hostFragments` (lower-case).
bool isDownloadable(const QString& address, const QStringList& hostFragments);
// The same with the configured nonDownloadableHostFragments.
bool isDownloadable(const QString& address);

// An absolute http or https address (what may reach a player, the web view or
// the downloader from the network).
bool isWebAddress(const QString& address);

// Whether `path` names a file inside `folder` (after resolving "..", and
// symbolic links of what exists).
bool isInsideFolder(const QString& path, const QString& folder);

}  // namespace streams
