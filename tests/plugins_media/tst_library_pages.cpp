// The web view plugin hands the resident pages of the web engine's files
// back once no view is left: only read-only pages that hold the file's own
// contents go, only of files mapped after its snapshot, and what goes comes
// back unchanged when used again.

#include <dlfcn.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <QtTest>

#include "plugins/web_view/library_pages.h"
#include "tests/support/test_main.h"

namespace {

struct Part {
    QByteArray perms;
    qint64 residentKb = 0;
    qint64 anonymousKb = 0;
};

// The mappings of the files whose path holds `fragment`.
QList<Part> partsOf(const QByteArray& fragment) {
    QList<Part> parts;
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly)) return parts;
    bool inside = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 5 && f.at(0).contains('-') && !f.at(0).endsWith(':')) {
            inside = f.size() > 5 && f.at(5).contains(fragment);
            if (inside) parts << Part{f.at(1)};
        } else if (inside && f.size() >= 2) {
            if (f.at(0) == "Rss:") parts.last().residentKb = f.at(1).toLongLong();
            if (f.at(0) == "Anonymous:") parts.last().anonymousKb = f.at(1).toLongLong();
        }
    }
    return parts;
}

qint64 residentKb(const QList<Part>& parts) {
    qint64 kb = 0;
    for (const Part& p : parts) kb += p.residentKb;
    return kb;
}

using Sum = unsigned (*)(std::size_t);
using Operation = int (*)(int);

}  // namespace

class TestLibraryPages : public QObject {
    Q_OBJECT
private slots:
    void readOnlyFilePagesGoAndComeBack() {
        // A copy of the library, mapped before the snapshot and read: its
        // pages stay.
        QTemporaryDir dir;
        const QString early = dir.filePath(QStringLiteral("early_copy.so"));
        QVERIFY(QFile::copy(QStringLiteral(REELVANE_MAPPED_PAGES_FIXTURE), early));
        void* earlyLibrary = dlopen(QFile::encodeName(early).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(earlyLibrary, dlerror());
        auto earlySum = reinterpret_cast<Sum>(dlsym(earlyLibrary, "fixture_sum"));
        QVERIFY(earlySum);
        earlySum(1);
        const qint64 earlyBefore = residentKb(partsOf("early_copy.so"));
        QVERIFY(earlyBefore >= 512);

        const web_view::FilesMappedSince since;
        void* library = dlopen(REELVANE_MAPPED_PAGES_FIXTURE, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(library, dlerror());
        auto sum = reinterpret_cast<Sum>(dlsym(library, "fixture_sum"));
        auto expected = reinterpret_cast<Sum>(dlsym(library, "fixture_expected_sum"));
        auto operations = static_cast<const Operation*>(dlsym(library, "fixture_operations"));
        QVERIFY(sum && expected && operations);
        QCOMPARE(sum(1), expected(1));  // every page of the table is read
        QCOMPARE(operations[1](5), 15);

        const QList<Part> before = partsOf("mapped_pages_fixture");
        // The table's pages, and the loader's relocated table of functions:
        // read-only, the one changed by this process.
        QVERIFY(residentKb(before) >= 512);
        QVERIFY(std::any_of(before.cbegin(), before.cend(),
                            [](const Part& p) { return p.perms == "r--p" && p.anonymousKb > 0; }));

        const qint64 released = since.releaseResidentPages();
        QVERIFY2(released >= 512 * 1024, qPrintable(QString::number(released)));

        for (const Part& p : partsOf("mapped_pages_fixture")) {
            if (p.perms.at(1) != 'w' && p.anonymousKb == 0) QCOMPARE(p.residentKb, 0);
            // Changed pages stay, else the functions' addresses would be
            // those of the file (unrelocated) and the call below would crash.
            if (p.anonymousKb > 0) QVERIFY(p.residentKb >= p.anonymousKb);
        }
        QCOMPARE(residentKb(partsOf("early_copy.so")), earlyBefore);

        // Used again, the pages read as before.
        QCOMPARE(operations[0](21), 42);
        QCOMPARE(operations[1](5), 15);
        QCOMPARE(sum(1), expected(1));
        QVERIFY(residentKb(partsOf("mapped_pages_fixture")) >= 512);
    }
};

REELVANE_TEST_APPLESS_MAIN(tst_library_pages, TestLibraryPages)
#include "tst_library_pages.moc"
