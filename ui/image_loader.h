#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "ui/image_cache.h"

class QNetworkAccessManager;
class QNetworkDiskCache;
class QNetworkReply;

// Loads images for NetworkImage: http and https addresses through one shared
// QNetworkAccessManager with a disk cache, and bundled assets given as
// "assets/…". Any other address (file:, data:, qrc:, a bare path) is refused
// without a request. Images are decoded on a worker thread at the size they
// are shown, and kept in a memory cache (ImageMemoryCache). Requests for one
// address that overlap share one download.
//
//   ui::ImageLoader::shared()->setDiskCacheDirectory(cacheDir + "/images");
//   ui::ImageLoader::shared()->setAssetRoot(dataDir);    // where assets/ is
//   ui::ImageLoader::shared()->memoryCache().setMaximumSize(50);
//
// Most code uses NetworkImage and never calls the loader itself.
namespace ui {

enum class ImageFit { Cover, Contain };

class ImageLoader : public QObject {
    Q_OBJECT
public:
    enum class Source { Network, Asset, Refused };

    explicit ImageLoader(QObject* parent = nullptr);
    ~ImageLoader() override;

    // The loader NetworkImage uses unless given another one.
    static ImageLoader* shared();
    static void setShared(ImageLoader* loader);

    void setDiskCacheDirectory(const QString& dir);
    void setAssetRoot(const QString& dir);
    QString assetRoot() const { return m_assetRoot; }
    QNetworkAccessManager* network();
    ImageMemoryCache& memoryCache() { return m_memory; }

    static Source classify(const QString& address);
    // "assets/x.png" → the file below the asset root; empty when the path
    // would leave the assets folder.
    QString assetPath(const QString& address) const;
    static QString cacheKey(const QString& address, QSize size, ImageFit fit);

    // A decoded image already in memory (marks it recently used).
    std::optional<QImage> cached(const QString& address, QSize size, ImageFit fit);
    // Loads `address` for showing at `size` device pixels and calls `done` on
    // this thread with the image, or a null image on failure. `context` ends
    // the interest when it is destroyed. A memory hit calls `done` at once.
    void load(const QString& address, QSize size, ImageFit fit, QObject* context,
              std::function<void(const QImage&)> done);

    int downloadsInFlight() const { return int(m_downloads.size()); }
    // Decodes `data` for `size` (the worker's job; public for the benchmark).
    static QImage decode(const QByteArray& data, QSize size, ImageFit fit);

    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;
    static constexpr int kTransferTimeoutMs = 30000;

signals:
    // A network request left for `url` (not for copies read from the disk
    // cache, nor for assets).
    void requestStarted(const QUrl& url);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage&)> done;
    };
    struct Variant {
        QSize size;
        ImageFit fit;
        std::vector<Waiter> waiters;
    };
    struct Download {
        QPointer<QNetworkReply> reply;
        QHash<QString, Variant> variants;  // by cache key
        bool fromDisk = false;
    };

    void startDownload(const QString& address, bool fromDisk);
    void finishDownload(const QString& address, QNetworkReply* reply);
    void startDecode(const QString& key, Variant variant, std::function<QImage()> work);
    static void deliver(std::vector<Waiter>& waiters, const QImage& image);

    QNetworkAccessManager* m_network = nullptr;
    QNetworkDiskCache* m_diskCache = nullptr;
    QString m_diskDir;
    QString m_assetRoot;
    ImageMemoryCache m_memory;
    QHash<QString, Download> m_downloads;             // by address
    QHash<QString, std::vector<Waiter>> m_decoding;   // by cache key
};

}  // namespace ui
