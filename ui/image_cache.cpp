/*
 * Holds decoded images in a list ordered from most to least recently used, with a hash from each
 * key to its list node, so no call has to search the list. Calls that add an entry or lower a
 * limit end in trim(), which drops entries from the back until the count and the bytes are both
 * within their limits.
 */
#include "ui/image_cache.h"

#include <QStringList>

namespace ui {

void ImageMemoryCache::setMaximumSize(int count) {
    m_maxCount = qMax(0, count);
    trim();
}

void ImageMemoryCache::setMaximumSizeBytes(qint64 bytes) {
    m_maxBytes = qMax<qint64>(0, bytes);
    trim();
}

std::optional<QImage> ImageMemoryCache::get(const QString& key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return std::nullopt;
    // splice relinks the node in place, so the iterator stored in m_index stays valid.
    m_entries.splice(m_entries.begin(), m_entries, it.value());
    return m_entries.front().image;
}

void ImageMemoryCache::insert(const QString& key, const QImage& image) {
    remove(key);
    const qint64 size = image.sizeInBytes();
    // Removing first means a rejected image still drops the older image kept under that key.
    if (image.isNull() || size > m_maxBytes || m_maxCount == 0) return;
    m_entries.push_front(Entry{key, image, size});
    m_index.insert(key, m_entries.begin());
    m_bytes += size;
    trim();
}

void ImageMemoryCache::remove(const QString& key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return;
    m_bytes -= it.value()->bytes;
    m_entries.erase(it.value());
    m_index.erase(it);
}

void ImageMemoryCache::clear() {
    m_entries.clear();
    m_index.clear();
    m_bytes = 0;
}

QStringList ImageMemoryCache::keys() const {
    QStringList out;
    for (const Entry& e : m_entries) out << e.key;
    return out;
}

void ImageMemoryCache::trim() {
    while (!m_entries.empty() && (int(m_entries.size()) > m_maxCount || m_bytes > m_maxBytes)) {
        const Entry& last = m_entries.back();
        m_bytes -= last.bytes;
        m_index.remove(last.key);
        m_entries.pop_back();
    }
}

}  // namespace ui
