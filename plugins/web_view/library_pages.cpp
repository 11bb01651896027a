#include "plugins/web_view/library_pages.h"

#include <QFile>
#include <QList>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace web_view {

namespace {

// One mapping of /proc/self/smaps: "start-end perms offset dev inode path",
// then a line per figure in kB.
struct Mapping {
    quintptr start = 0;
    quintptr end = 0;
    QByteArray perms;
    QByteArray path;
    qint64 residentKb = 0;
    qint64 anonymousKb = -1;  // unknown until its line is read
    bool locked = false;
};

// The mapping a header line starts, or none when `line` is a figure's line.
bool parseHeader(const QByteArray& line, Mapping* out) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 5 || fields.at(0).endsWith(':')) return false;
    const qsizetype dash = fields.at(0).indexOf('-');
    if (dash <= 0) return false;
    bool okStart = false, okEnd = false;
    Mapping m;
    m.start = quintptr(fields.at(0).left(dash).toULongLong(&okStart, 16));
    m.end = quintptr(fields.at(0).mid(dash + 1).toULongLong(&okEnd, 16));
    if (!okStart || !okEnd) return false;
    m.perms = fields.at(1);
    // The path may hold spaces.
    if (fields.size() > 5) m.path = fields.mid(5).join(' ');
    *out = m;
    return true;
}

qint64 figureKb(const QByteArray& line) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
}

QList<Mapping> readMappings(bool withFigures) {
    QList<Mapping> out;
    QFile file(withFigures ? QStringLiteral("/proc/self/smaps") : QStringLiteral("/proc/self/maps"));
    if (!file.open(QIODevice::ReadOnly)) return out;
    // The whole text first: the mappings change while the file is read a
    // line at a time only by what other threads map meanwhile.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        Mapping m;
        if (parseHeader(line, &m)) {
            out << m;
        } else if (!out.isEmpty()) {
            if (line.startsWith("Rss:")) out.last().residentKb = figureKb(line);
            else if (line.startsWith("Anonymous:")) out.last().anonymousKb = figureKb(line);
            else if (line.startsWith("Locked:")) out.last().locked = figureKb(line) > 0;
        }
    }
    return out;
}

// A private, read-only mapping of a file, none of whose pages this process
// has changed: each resident page is the file cache's.
bool holdsOnlyTheFilesPages(const Mapping& m) {
    return m.path.startsWith('/') && m.perms.size() >= 4 && m.perms.at(0) == 'r' && m.perms.at(1) != 'w' &&
           m.perms.at(3) == 'p' && m.anonymousKb == 0 && !m.locked;
}

}  // namespace

FilesMappedSince::FilesMappedSince() {
    for (const Mapping& m : readMappings(false))
        if (m.path.startsWith('/')) m_before.insert(m.path);
}

qint64 FilesMappedSince::releaseResidentPages() const {
    qint64 released = 0;
#ifdef Q_OS_LINUX
    for (const Mapping& m : readMappings(true)) {
        if (m.residentKb <= 0 || m_before.contains(m.path) || !holdsOnlyTheFilesPages(m)) continue;
        // On a private file mapping whose pages are all the file's, the next
        // use reads them again from the file: nothing changes but where the
        // page lives meanwhile.
        if (madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED) == 0)
            released += m.residentKb * 1024;
    }
#endif
    return released;
}

}  // namespace web_view
