/*
 * Turns an address, a display size and a fit into a decoded image, which is handed to callbacks on
 * the loader's thread. load() tries the memory cache first, then joins a decode already running
 * for the same cache key. Otherwise an asset is read and decoded on a worker, and a network
 * address joins or starts one download per address, with its waiters grouped by cache key. When a
 * download finishes, each group gets its own decode, and startDecode() caches the result and hands
 * it to every waiter of that key.
 */
#include "ui/image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent>

#include "ui/log.h"

namespace ui {
namespace {

// Reverts to null if the shared loader is deleted, so shared() then makes a new one.
QPointer<ImageLoader> g_shared;

constexpr qint64 kDiskCacheBytes = 256LL * 1024 * 1024;
// Images above this many pixels are not decoded at all.
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

}  // namespace

ImageLoader::ImageLoader(QObject* parent) : QObject(parent) {}

ImageLoader::~ImageLoader() {
    // Disconnecting first keeps the finished signal that abort() causes from reaching
    // finishDownload() on a loader being destroyed.
    for (auto it = m_downloads.begin(); it != m_downloads.end(); ++it) {
        if (it->reply) {
            it->reply->disconnect(this);
            it->reply->abort();
        }
    }
}

ImageLoader* ImageLoader::shared() {
    // Parented to the application object, which deletes it at exit.
    if (!g_shared) g_shared = new ImageLoader(QCoreApplication::instance());
    return g_shared;
}

void ImageLoader::setShared(ImageLoader* loader) { g_shared = loader; }

void ImageLoader::setDiskCacheDirectory(const QString& dir) {
    m_diskDir = dir;
    // The disk cache exists only after network() has run; until then the directory is just stored
    // for it.
    if (m_diskCache) m_diskCache->setCacheDirectory(dir);
}

void ImageLoader::setAssetRoot(const QString& dir) { m_assetRoot = dir; }

QNetworkAccessManager* ImageLoader::network() {
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_diskCache = new QNetworkDiskCache(m_network);
        if (m_diskDir.isEmpty()) {
            m_diskDir = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                            .filePath(QStringLiteral("images"));
        }
        m_diskCache->setCacheDirectory(m_diskDir);
        m_diskCache->setMaximumCacheSize(kDiskCacheBytes);
        m_network->setCache(m_diskCache);
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        m_network->setTransferTimeout(kTransferTimeoutMs);
    }
    return m_network;
}

ImageLoader::Source ImageLoader::classify(const QString& address) {
    // Any address starting with assets/ counts as an asset, whether or not an asset root is set;
    // assetPath() decides later whether it resolves.
    if (address.startsWith(QLatin1String("assets/"))) return Source::Asset;
    const QUrl url(address, QUrl::StrictMode);
    // A malformed address, or one with no host, is refused before its scheme is looked at.
    if (!url.isValid() || url.host().isEmpty()) return Source::Refused;
    const QString scheme = url.scheme();  // QUrl lower-cases the scheme
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return Source::Network;
    return Source::Refused;
}

QString ImageLoader::assetPath(const QString& address) const {
    if (m_assetRoot.isEmpty() || !address.startsWith(QLatin1String("assets/"))) return {};
    const QString assetsDir = QDir::cleanPath(QDir(m_assetRoot).filePath(QStringLiteral("assets")));
    // Example: root /data and address assets/../x give /data/x, which lacks the /data/assets/
    // prefix, so the result is empty.
    const QString path = QDir::cleanPath(QDir(m_assetRoot).filePath(address));
    // "assets/../../x" must not reach files outside the bundle's assets.
    if (!path.startsWith(assetsDir + QLatin1Char('/'))) return {};
    return path;
}

QString ImageLoader::cacheKey(const QString& address, QSize size, ImageFit fit) {
    // Example: 300×450 with Cover gives "300x450c|" followed by the address, so each size and fit
    // is cached separately.
    return QStringLiteral("%1x%2%3|%4")
        .arg(size.width())
        .arg(size.height())
        .arg(fit == ImageFit::Cover ? QLatin1Char('c') : QLatin1Char('n'))
        .arg(address);
}

std::optional<QImage> ImageLoader::cached(const QString& address, QSize size, ImageFit fit) {
    return m_memory.get(cacheKey(address, size, fit));
}

void ImageLoader::deliver(std::vector<Waiter>& waiters, const QImage& image) {
    // The list is moved out before any callback runs, so the caller's vector is already empty if a
    // callback re-enters the loader; waiters whose context is gone are skipped.
    auto list = std::move(waiters);
    waiters.clear();
    for (Waiter& w : list) {
        if (w.context && w.done) w.done(image);
    }
}

void ImageLoader::load(const QString& address, QSize size, ImageFit fit, QObject* context,
                       std::function<void(const QImage&)> done) {
    const QString key = cacheKey(address, size, fit);
    if (auto hit = m_memory.get(key)) {
        // A hit calls done synchronously, before load() returns.
        if (done) done(*hit);
        return;
    }
    Waiter waiter{QPointer<QObject>(context), std::move(done)};
    if (auto it = m_decoding.find(key); it != m_decoding.end()) {
        it->push_back(std::move(waiter));
        return;
    }
    switch (classify(address)) {
    case Source::Refused: {
        qCDebug(lcUi).noquote() << "Image address refused:" << address.left(80);
        std::vector<Waiter> one;
        one.push_back(std::move(waiter));
        // The null image goes out on the next turn of the event loop, so a refused address never
        // calls back from inside load().
        QTimer::singleShot(0, this, [one = std::move(one)]() mutable { deliver(one, QImage()); });
        return;
    }
    case Source::Asset: {
        const QString path = assetPath(address);
        Variant v{size, fit, {}};
        v.waiters.push_back(std::move(waiter));
        // An empty path (no asset root, or a path outside the assets folder) decodes to a null
        // image on the worker.
        startDecode(key, std::move(v), [path, size, fit]() -> QImage {
            if (path.isEmpty()) return {};
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImageBytes) return {};
            return decode(file.readAll(), size, fit);
        });
        return;
    }
    case Source::Network: break;
    }
    auto it = m_downloads.find(address);
    // The first request for an address starts the download and tries the disk copy first; later
    // requests only add waiters under their cache key.
    if (it == m_downloads.end()) {
        it = m_downloads.insert(address, Download{});
        Variant& v = it->variants[key];
        v.size = size;
        v.fit = fit;
        v.waiters.push_back(std::move(waiter));
        startDownload(address, true);
        return;
    }
    Variant& v = it->variants[key];
    v.size = size;
    v.fit = fit;
    v.waiters.push_back(std::move(waiter));
}

void ImageLoader::startDownload(const QString& address, bool fromDisk) {
    QNetworkRequest request{QUrl(address)};
    network();
    // Posters do not change once published, and image hosts rarely say how
    // long a copy stays fresh: a stored copy is used without asking the
    // server again, also after a restart. A stored copy that cannot be read
    // is fetched again.
    if (fromDisk && m_diskCache->metaData(request.url()).isValid()) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysCache);
    } else {
        fromDisk = false;
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    }
    QNetworkReply* reply = m_network->get(request);
    // A restart from the network replaces the stored reply, which is how finishDownload() tells a
    // stale reply from the current one.
    m_downloads[address].reply = reply;
    m_downloads[address].fromDisk = fromDisk;
    if (!fromDisk) emit requestStarted(request.url());
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // Aborting finishes the reply with an error, which finishDownload() handles like any other
        // failure.
        if (received > kMaxImageBytes || total > kMaxImageBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, address, reply] { finishDownload(address, reply); });
}

void ImageLoader::finishDownload(const QString& address, QNetworkReply* reply) {
    // The reply is deleted later on every path, including the stale one and the retry.
    reply->deleteLater();
    auto it = m_downloads.find(address);
    // A reply that is no longer the current one for its address is ignored.
    if (it == m_downloads.end() || it->reply != reply) return;
    if (it->fromDisk && reply->error() != QNetworkReply::NoError) {
        m_diskCache->remove(reply->url());
        startDownload(address, false);  // the same waiters, now from the network
        return;
    }
    // The job is moved out and erased before anything is delivered, so a callback that loads the
    // same address starts a fresh download.
    Download job = std::move(*it);
    m_downloads.erase(it);

    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 && job.fromDisk) status = 200;  // a stored copy has no fresh status
    QByteArray data;
    // Only a 2xx answer with no error yields data; anything else leaves data empty.
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        data = reply->readAll();
    } else {
        qCDebug(lcUi).noquote() << "Image load failed:" << address.left(120)
                                << (reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                             : QString::number(status));
    }
    for (auto v = job.variants.begin(); v != job.variants.end(); ++v) {
        // Empty data, whether from a failure or an empty body, gives every waiter of the variant a
        // null image.
        if (data.isEmpty()) {
            deliver(v->waiters, QImage());
            continue;
        }
        const QSize size = v->size;
        const ImageFit fit = v->fit;
        // Each variant decodes the same bytes again for its own size and fit.
        startDecode(v.key(), std::move(v.value()), [data, size, fit] { return decode(data, size, fit); });
    }
}

void ImageLoader::startDecode(const QString& key, Variant variant, std::function<QImage()> work) {
    // The waiters are parked under the key, so load() calls for that key join them until the
    // result arrives.
    m_decoding.insert(key, std::move(variant.waiters));
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        // Only non-null images are cached, so a failed key is tried again on the next load.
        if (!image.isNull()) m_memory.insert(key, image);
        auto it = m_decoding.find(key);
        if (it == m_decoding.end()) return;
        std::vector<Waiter> waiters = std::move(*it);
        m_decoding.erase(it);
        deliver(waiters, image);
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

QImage ImageLoader::decode(const QByteArray& data, QSize size, ImageFit fit) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // reader.size() comes from the image header, so an oversized image is refused before any
    // pixels are decoded.
    QSize original = reader.size();
    if (original.isValid()) {
        if (qint64(original.width()) * original.height() > kMaxPixels) return {};
        // Sizes are those of the stored pixels; a quarter turn swaps them.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) original.transpose();
        if (size.isValid() && !size.isEmpty()) {
            QSize scaled = original.scaled(size, fit == ImageFit::Cover ? Qt::KeepAspectRatioByExpanding
                                                                        : Qt::KeepAspectRatio);
            // The reader only shrinks, so the scaled size must be smaller in both directions.
            // Example: a 2000×3000 image shown at 300×300 becomes 300×450 for Cover and 200×300
            // for Contain.
            if (scaled.width() < original.width() && scaled.height() < original.height()) {
                // Swapped back to the orientation of the stored pixels for the reader; expandedTo
                // keeps at least 1×1 for very thin images.
                if (reader.transformation() & QImageIOHandler::TransformationRotate90) scaled.transpose();
                reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
            }
        }
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace ui
