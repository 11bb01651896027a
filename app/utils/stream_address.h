#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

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

// An http or https address with a host, as users and the backend write them:
// blanks around it are dropped and it is read tolerantly (a space or a "|"
// inside is percent-encoded), then only the schemes http and https with a
// host pass. None for anything else ("javascript:x", "file:///x",
// "httpx://h/x", "/x.mp4", "http:///x"). The one rule for what may reach a
// player, the web view, the downloader or the system opener.
std::optional<QUrl> webUrl(const QString& address);
bool isWebAddress(const QString& address);

// Whether `path` names a file inside `folder` (after resolving "..", and
// symbolic links of what exists).
bool isInsideFolder(const QString& path, const QString& folder);

}  // namespace streams
