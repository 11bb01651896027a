#pragma once

#include <QByteArray>
#include <QSet>
#include <QtGlobal>

namespace web_view {

// The files mapped into this process after a moment: the web engine's
// libraries, its data files, and what it loads as it runs (the GL driver).
class FilesMappedSince {
public:
    // The files mapped now are left out.
    FilesMappedSince();

    // Hands the resident pages of the read-only parts of those files back to
    // the system where they still hold the file's own contents, as the
    // system does itself under memory pressure: a page used again is mapped
    // again from the file cache. A part with a page this process changed
    // (the loader's relocated data) is left as it is, and so is every
    // writable or shared part. Returns the bytes handed back.
    qint64 releaseResidentPages() const;

private:
    QSet<QByteArray> m_before;
};

}  // namespace web_view
