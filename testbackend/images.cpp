/*
 * Renders the backend's placeholder pictures (posters, rounded logos and round avatars) with
 * QPainter and returns each as PNG bytes. Poster and logo colours come from an MD5 hash of the
 * title or name, so the same text always gets the same gradient. Each public function paints into
 * a fresh QImage, ends the painter, then hands the image to png(). Lettering is drawn only when a
 * QGuiApplication exists.
 */
#include "testbackend/images.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace testbackend::images {

namespace {

// Text needs the GUI application's fonts; without one the picture is drawn
// without its lettering rather than not at all.
bool canDrawText() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The first hash byte maps 0..255 onto hue 0..359, e.g. byte 128 gives hue 180; the second colour
// is 40 degrees further round and much darker, e.g. hue 340 gives (380 % 360) = 20.
QPair<QColor, QColor> colorsFor(const QString& key) {
    const QByteArray h = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5);
    const int hue = static_cast<unsigned char>(h[0]) * 360 / 256;
    return {QColor::fromHsv(hue, 200, 170), QColor::fromHsv((hue + 40) % 360, 220, 40)};
}

// Logos and avatars start fully transparent so the corners outside the rounded square or circle
// stay see-through.
QImage transparentCanvas(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// QBuffer writes straight into out.
QByteArray png(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

}  // namespace

QByteArray poster(const QString& title, const QString& subtitle, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Colours follow the title only, so two posters with the same title and different subtitles
    // share a gradient.
    const auto [top, bottom] = colorsFor(title);
    QLinearGradient g(0, 0, width * 0.3, height);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(image.rect(), g);
    // Darkened bottom quarter (alpha 90) that the subtitle is centred in.
    p.fillRect(QRect(0, height * 3 / 4, width, height / 4), QColor(0, 0, 0, 90));
    if (canDrawText()) {
        QFont f = p.font();
        f.setBold(true);
        // Font height follows the shorter side, e.g. 300x450 gives 300/9 = 33 px, and never drops
        // below 12 px.
        f.setPixelSize(std::max(12, std::min(width, height) / 9));
        p.setFont(f);
        p.setPen(Qt::white);
        const QRect box(width / 12, height / 6, width - width / 6, height / 2);
        p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, title);
        QFont small = f;
        small.setBold(false);
        // Subtitle at half the title size but at least 9 px, e.g. 33 gives 16.
        small.setPixelSize(std::max(9, f.pixelSize() / 2));
        p.setFont(small);
        p.setPen(QColor(255, 255, 255, 200));
        p.drawText(QRect(0, height * 3 / 4, width, height / 4), Qt::AlignCenter, subtitle);
    }
    // The painter must be finished before the image is encoded.
    p.end();
    return png(image);
}

QByteArray logo(const QString& name, int size) {
    QImage image = transparentCanvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [a, b] = colorsFor(name);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    p.fillPath(rounded, g);
    if (canDrawText()) {
        QString initials;
        // Takes the first character of at most three words, skipping words that start with
        // punctuation, e.g. "the big show extra" gives "TBS" and "& co" gives "C".
        for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (initials.size() < 3 && word[0].isLetterOrNumber()) initials += word[0].toUpper();
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(size / 3);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(image.rect(), Qt::AlignCenter, initials);
    }
    p.end();
    return png(image);
}

QByteArray avatar(const QColor& color, int size) {
    QImage image = transparentCanvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QRectF(size * 0.34, size * 0.2, size * 0.32, size * 0.32));  // head
    // Angles are in sixteenths of a degree, so 180*16 draws the upper half; the rectangle reaches
    // below the canvas and that part is clipped.
    p.drawChord(QRectF(size * 0.18, size * 0.56, size * 0.64, size * 0.6), 0, 180 * 16);  // shoulders
    p.end();
    return png(image);
}

}  // namespace testbackend::images
