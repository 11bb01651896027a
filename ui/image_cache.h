#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <list>
#include <optional>

// The in-memory cache of decoded images: least recently used entries leave
// first once there are more than maximumSize() entries or more than
// maximumSizeBytes() bytes. ImageLoader owns one; the app sets the limits at
// start (the defaults are the ones it asks for: 50 images, 50 MiB).
//
//   loader.memoryCache().setMaximumSize(50);
//   loader.memoryCache().setMaximumSizeBytes(52'428'800);
namespace ui {

class ImageMemoryCache {
public:
    static constexpr int kDefaultMaxCount = 50;
    static constexpr qint64 kDefaultMaxBytes = 52'428'800;

    void setMaximumSize(int count);
    void setMaximumSizeBytes(qint64 bytes);
    int maximumSize() const { return m_maxCount; }
    qint64 maximumSizeBytes() const { return m_maxBytes; }

    // A hit makes the entry the most recently used.
    std::optional<QImage> get(const QString& key);
    bool contains(const QString& key) const { return m_index.contains(key); }
    // An image larger than the whole byte limit is not kept.
    void insert(const QString& key, const QImage& image);
    void remove(const QString& key);
    void clear();

    int count() const { return int(m_entries.size()); }
    qint64 bytes() const { return m_bytes; }
    // Most recently used first.
    QStringList keys() const;

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 bytes;
    };
    void trim();

    std::list<Entry> m_entries;  // front: most recently used
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_bytes = 0;
    int m_maxCount = kDefaultMaxCount;
    qint64 m_maxBytes = kDefaultMaxBytes;
};

}  // namespace ui
