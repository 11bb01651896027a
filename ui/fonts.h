#pragma once

#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

class QLabel;
class QNetworkAccessManager;
class QPainter;
class QNetworkReply;

// Fonts and icon glyphs.
//
// Text font: the app hands the configured font address and its cache folder
// to a FontLoader once at start. The font is fetched (or read from the cache),
// registered and made the application font; until then, and for good when it
// cannot be had, the system sans font is used and nothing fails.
//
//   auto* loader = new ui::FontLoader(app);
//   loader->load(QUrl(config.fontUrls.first()), cacheDir);   // async; finished(bool)
//   widget->setFont(ui::textFont(20, QFont::Bold));      // follows the app font
//
// Icons: the build bundles the Material icon font and the brand icon fonts in
// data/assets/fonts; register them once, then ask for glyphs by name.
//
//   ui::loadBundledIconFonts(dataDir + "/assets");
//   auto* l = ui::iconLabel("play_arrow", 24, Qt::white, parent);
//   QPixmap p = ui::brandIconPixmap(ui::Brand::Telegram, 28, color);
namespace ui {

// A text font of `pixelSize` and `weight` that keeps the application font's
// family (so it switches when the fetched font arrives).
QFont textFont(qreal pixelSize, int weight = QFont::Normal);
// The family of the fetched text font, or empty while the system font stands in.
QString loadedTextFamily();

class FontLoader : public QObject {
    Q_OBJECT
public:
    // Fetches through `network` when given, else through a manager of its own.
    explicit FontLoader(QObject* parent = nullptr, QNetworkAccessManager* network = nullptr);

    // Loads the font at `url` (http or https), keeping a copy in `cacheDir`.
    // A cached copy is used without a request. Emits finished() once.
    void load(const QUrl& url, const QString& cacheDir);
    QString family() const { return m_family; }
    // Where a font from `url` is cached below `cacheDir`.
    static QString cachePath(const QUrl& url, const QString& cacheDir);

signals:
    // ok: the font is registered and is the application font.
    void finished(bool ok);

private:
    bool install(const QByteArray& data);
    void fail(const QString& why);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_family;
    bool m_done = false;
};

// Registers the icon fonts below `assetsDir`/fonts. Returns false (and logs)
// when one is missing; icons then draw as nothing rather than failing.
bool loadBundledIconFonts(const QString& assetsDir);

// Material icons, by the font's own names ("home", "arrow_back", "movie").
QString materialGlyph(const QString& name);  // empty for an unknown name
QFont materialFont(qreal pixelSize);
// A label showing the icon; assistive technology does not see it (the
// control or text beside it says what it means).
QLabel* iconLabel(const QString& name, qreal pixelSize, const QColor& color,
                  QWidget* parent = nullptr);
QPixmap iconPixmap(const QString& name, qreal pixelSize, const QColor& color, qreal dpr = 1.0);
void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, qreal pixelSize,
               const QColor& color);

// Brand logos for the social cards, and a globe for the web site.
enum class Brand { ShortVideo, WhatsApp, Telegram, Discord, Instagram, Globe };
QString brandGlyph(Brand brand);
QFont brandFont(Brand brand, qreal pixelSize);
QPixmap brandIconPixmap(Brand brand, qreal pixelSize, const QColor& color, qreal dpr = 1.0);

}  // namespace ui
