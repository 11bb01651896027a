/*
 * Loads the text font and the bundled icon fonts, and turns icon names into glyphs, fonts and
 * pixmaps. FontLoader::load first tries a cached copy whose name comes from a hash of the address;
 * otherwise it downloads with a size cap and a timeout. install() registers the data and puts its
 * family at the head of the application font's family list, and only then are the bytes saved to
 * the cache. Success and failure each arrive as one finished() signal, emitted from the event loop
 * even when the answer is known at once, and m_done stops fail() from emitting after an outcome is
 * reported. The icon fonts register into a function-local static that every later glyph and font
 * call reads.
 */
#include "ui/fonts.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>

#include "ui/accessibility.h"
#include "ui/log.h"
#include "ui/timing.h"

namespace ui {
namespace {

// A font larger than this is not a font we want to hold in memory.
constexpr qint64 kMaxFontBytes = 16 * 1024 * 1024;

// Set by install() and read through loadedTextFamily().
QString g_textFamily;

// The registered icon families and the name-to-codepoint table; an empty family means its file did
// not register.
struct IconFonts {
    QString materialFamily;
    QString brandsFamily;
    QString solidFamily;
    QHash<QString, char32_t> materialCodepoints;
};
// Built on first use and shared by every icon call.
IconFonts& iconFonts() {
    static IconFonts fonts;
    return fonts;
}

// Gives the first family the file registers, or an empty string when the file is missing, is not a
// font, or names no family.
QString registerFile(const QString& path) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

QPixmap glyphPixmap(const QString& glyph, const QFont& font, qreal pixelSize,
                    const QColor& color, qreal dpr) {
    // Square in device pixels, never under 1: 24 px at a ratio of 1.5 gives 36 by 36.
    const int side = qMax(1, int(std::ceil(pixelSize * dpr)));
    QPixmap pm(side, side);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    // An unknown icon name still yields a full-size transparent pixmap, so callers can lay it out
    // like any other.
    if (glyph.isEmpty()) return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(0, 0, pixelSize, pixelSize), Qt::AlignCenter, glyph);
    return pm;
}

}  // namespace

QFont textFont(qreal pixelSize, int weight) {
    // Only size and weight are set, so a widget given this font keeps taking
    // its family from the application font.
    QFont f;
    // Rounds to the nearest whole pixel, at least 1: 13.5 becomes 14 and 0.2 becomes 1.
    f.setPixelSize(qMax(1, int(std::lround(pixelSize))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QString loadedTextFamily() { return g_textFamily; }

FontLoader::FontLoader(QObject* parent, QNetworkAccessManager* network)
    : QObject(parent), m_network(network) {
    // A manager made here is parented to the loader and is destroyed with it; a given manager is
    // not parented here.
    if (!m_network) m_network = new QNetworkAccessManager(this);
}

QString FontLoader::cachePath(const QUrl& url, const QString& cacheDir) {
    // The first 16 hex digits of the SHA-1 of the fully encoded address, so the same address
    // always maps to the same file under fonts/.
    const QByteArray hash =
        QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QDir(cacheDir).filePath(QStringLiteral("fonts/%1.ttf").arg(QString::fromLatin1(hash)));
}

void FontLoader::load(const QUrl& url, const QString& cacheDir) {
    // Cleared so this load can report, since every earlier outcome set it.
    m_done = false;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // A zero timer defers the report until after load() returns, so a slot connected right
        // after the call still receives finished().
        QTimer::singleShot(0, this, [this] { fail(QStringLiteral("not an http(s) address")); });
        return;
    }
    const QString path = cachePath(url, cacheDir);
    QFile cached(path);
    if (cached.open(QIODevice::ReadOnly)) {
        // Reads one byte past the cap, so an oversized file shows up as data longer than
        // kMaxFontBytes and is rejected.
        const QByteArray data = cached.read(kMaxFontBytes + 1);
        cached.close();
        if (data.size() <= kMaxFontBytes && install(data)) {
            QTimer::singleShot(0, this, [this] {
                m_done = true;
                emit finished(true);
            });
            return;
        }
        qCDebug(lcUi) << "Cached font unusable, fetching again";
        // A cached file that is too large or will not install is deleted, and the font is fetched
        // again.
        QFile::remove(path);
    }

    QNetworkRequest request(url);
    // Redirects are followed, except one from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Kept at 1 ms or more, because a transfer timeout of 0 turns the timeout off.
    request.setTransferTimeout(qMax(1, timing::scaled(timing::kFontFetchTimeoutMs)));
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        // Aborting ends the reply with an error, which the finished handler passes to fail().
        if (received > kMaxFontBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] {
        // deleteLater lets the rest of this handler keep using the reply.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A reply without a network error but with a status outside 200 to 299 also fails, with a
        // message such as "status 404".
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            fail(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                          : QStringLiteral("status %1").arg(status));
            return;
        }
        const QByteArray data = reply->readAll();
        if (!install(data)) {
            fail(QStringLiteral("not a usable font file"));
            return;
        }
        // The cache is written only after install() succeeded, so it never holds data that failed
        // to register; a failed write is only logged and the load still succeeds.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile out(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit(), so an
        // interrupted write leaves no partial font.
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            qCDebug(lcUi) << "Could not cache the font:" << out.errorString();
        m_done = true;
        emit finished(true);
    });
}

bool FontLoader::install(const QByteArray& data) {
    if (data.isEmpty()) return false;
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        // A font that names no family is removed from the database again instead of staying
        // registered unused.
        QFontDatabase::removeApplicationFont(id);
        return false;
    }
    m_family = families.first();
    g_textFamily = m_family;
    // The fetched family first; the previous families (the system sans) stay
    // behind it for glyphs the font lacks, such as emoji.
    QFont appFont = QApplication::font();
    QStringList chain = appFont.families();
    if (chain.isEmpty()) chain << appFont.family();
    // Removing the family first keeps it from appearing twice when the same font installs again:
    // [Sans, Fetched] becomes [Fetched, Sans].
    chain.removeAll(m_family);
    chain.prepend(m_family);
    appFont.setFamilies(chain);
    // Widgets whose font sets only size and weight, as textFont() builds, pick up the new family
    // from here.
    QApplication::setFont(appFont);
    return true;
}

void FontLoader::fail(const QString& why) {
    // At most one failure report per load; one arriving after success or after another failure is
    // dropped.
    if (m_done) return;
    m_done = true;
    qCDebug(lcUi).noquote() << "Text font not loaded, using the system font:" << why;
    emit finished(false);
}

bool loadBundledIconFonts(const QString& assetsDir) {
    IconFonts& fonts = iconFonts();
    const QDir dir(QDir(assetsDir).filePath(QStringLiteral("fonts")));
    bool ok = true;
    // Each family registers only while it is still empty, so a later call retries just the fonts
    // that failed.
    if (fonts.materialFamily.isEmpty()) {
        fonts.materialFamily = registerFile(dir.filePath(QStringLiteral("MaterialIcons-Regular.ttf")));
        QFile map(dir.filePath(QStringLiteral("MaterialIcons-Regular.codepoints")));
        if (map.open(QIODevice::ReadOnly | QIODevice::Text)) {
            while (!map.atEnd()) {
                // Each line must be a name and a hexadecimal codepoint separated by one space;
                // lines of another shape or with bad hex are skipped.
                const QList<QByteArray> parts = map.readLine().trimmed().split(' ');
                bool hexOk = false;
                if (parts.size() == 2) {
                    const uint cp = parts[1].toUInt(&hexOk, 16);
                    if (hexOk) fonts.materialCodepoints.insert(QString::fromLatin1(parts[0]), char32_t(cp));
                }
            }
        }
        // The font and a nonempty table must both come through for this font to count as loaded.
        if (fonts.materialFamily.isEmpty() || fonts.materialCodepoints.isEmpty()) ok = false;
    }
    if (fonts.brandsFamily.isEmpty())
        fonts.brandsFamily = registerFile(dir.filePath(QStringLiteral("fa-brands-400.ttf")));
    if (fonts.solidFamily.isEmpty())
        fonts.solidFamily = registerFile(dir.filePath(QStringLiteral("fa-solid-900.ttf")));
    if (fonts.brandsFamily.isEmpty() || fonts.solidFamily.isEmpty()) ok = false;
    if (!ok) qCDebug(lcUi).noquote() << "Icon fonts missing below" << dir.path();
    return ok;
}

QString materialGlyph(const QString& name) {
    const auto& map = iconFonts().materialCodepoints;
    const auto it = map.constFind(name);
    if (it == map.constEnd()) return {};
    const char32_t cp = it.value();
    // A codepoint above U+FFFF becomes a surrogate pair, so the string may hold two QChars.
    return QString::fromUcs4(&cp, 1);
}

QFont materialFont(qreal pixelSize) {
    // If registration failed, a fixed family name is requested instead, which matches only a font
    // of that name already on the system.
    QFont f(iconFonts().materialFamily.isEmpty() ? QStringLiteral("Material Icons")
                                                  : iconFonts().materialFamily);
    f.setPixelSize(qMax(1, int(std::lround(pixelSize))));
    // Stops Qt from drawing a missing glyph with another font, so every glyph comes from this
    // family alone.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QLabel* iconLabel(const QString& name, qreal pixelSize, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(materialFont(pixelSize));
    l->setText(materialGlyph(name));
    l->setAlignment(Qt::AlignCenter);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    // A glyph of the private use area, which readers would spell out as its code.
    hideFromAccessibility(l);
    return l;
}

QPixmap iconPixmap(const QString& name, qreal pixelSize, const QColor& color, qreal dpr) {
    return glyphPixmap(materialGlyph(name), materialFont(pixelSize), pixelSize, color, dpr);
}

void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, qreal pixelSize,
               const QColor& color) {
    const QString glyph = materialGlyph(name);
    if (glyph.isEmpty()) return;
    // save() and restore() leave the caller's font and pen as they were.
    painter.save();
    painter.setFont(materialFont(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph);
    painter.restore();
}

QString brandGlyph(Brand brand) {
    // Stays 0 only for a value outside the enum, since every enumerator sets it below.
    char32_t cp = 0;
    switch (brand) {
    case Brand::ShortVideo: cp = 0xe07b; break;
    case Brand::WhatsApp: cp = 0xf232; break;
    case Brand::Telegram: cp = 0xf2c6; break;
    case Brand::Discord: cp = 0xf392; break;
    case Brand::Instagram: cp = 0xf16d; break;
    case Brand::Globe: cp = 0xf0ac; break;
    }
    return QString::fromUcs4(&cp, 1);
}

QFont brandFont(Brand brand, qreal pixelSize) {
    const IconFonts& fonts = iconFonts();
    // The globe comes from the solid family and every other brand from the brands family.
    QString family = brand == Brand::Globe ? fonts.solidFamily : fonts.brandsFamily;
    if (family.isEmpty())
        family = brand == Brand::Globe ? QStringLiteral("Font Awesome 6 Free")
                                       : QStringLiteral("Font Awesome 6 Brands");
    QFont f(family);
    f.setPixelSize(qMax(1, int(std::lround(pixelSize))));
    if (brand == Brand::Globe) f.setWeight(QFont::Black);  // the solid style is weight 900
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap brandIconPixmap(Brand brand, qreal pixelSize, const QColor& color, qreal dpr) {
    return glyphPixmap(brandGlyph(brand), brandFont(brand, pixelSize), pixelSize, color, dpr);
}

}  // namespace ui
