#include "plugins/file_picker/image_processing.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace plugins {

namespace {

// The format the picture is written back in: its own when Qt can write it,
// otherwise png (Qt reads gif but cannot write it; an apng reads as png).
QByteArray outputFormat(const QByteArray& readFormat) {
    const QByteArray f = readFormat.toLower();
    if (f == "jpeg" || f == "jpg") return QByteArrayLiteral("jpeg");
    if (f == "tif" || f == "tiff") return QByteArrayLiteral("tiff");
    if (QImageWriter::supportedImageFormats().contains(f) && f != "gif") return f;
    return QByteArrayLiteral("png");
}

bool isLossy(const QByteArray& format) { return format == "jpeg" || format == "webp"; }

// The file name with an extension that says what the data is; the picked
// file's own extension is kept when it already does.
QString fileNameFor(const QString& path, const QByteArray& format) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (format == "jpeg" && (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")))
        return info.fileName();
    if (format == "tiff" && (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")))
        return info.fileName();
    if (suffix == QString::fromLatin1(format)) return info.fileName();
    const QString ext = format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format);
    return info.completeBaseName() + QLatin1Char('.') + ext;
}

engine::ImagePickResult failure(const QString& error) {
    engine::ImagePickResult result;
    result.error = error;
    return result;
}

}  // namespace

engine::ImagePickResult processPickedImage(const QString& path, QSize maxSize, int quality) {
    QImageReader reader(path);
    // By content, not by name: a renamed file still reads.
    reader.setDecideFormatFromContent(true);
    // Photos taken sideways carry their turn in their metadata.
    reader.setAutoTransform(true);
    const QByteArray readFormat = reader.format();
    QImage image = reader.read();
    if (image.isNull()) {
        return failure(QStringLiteral("The file is not a picture that can be read: %1")
                           .arg(reader.errorString()));
    }
    if (maxSize.isValid() && !maxSize.isEmpty() &&
        (image.width() > maxSize.width() || image.height() > maxSize.height())) {
        image = image.scaled(maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    const QByteArray format = outputFormat(readFormat.isEmpty() ? reader.format() : readFormat);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (isLossy(format)) writer.setQuality(qBound(0, quality, 100));
    if (format == "jpeg" && image.hasAlphaChannel()) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    if (!writer.write(image)) {
        return failure(QStringLiteral("The picture could not be encoded as %1: %2")
                           .arg(QString::fromLatin1(format), writer.errorString()));
    }

    engine::PickedImage picked;
    picked.path = path;
    picked.fileName = fileNameFor(path, format);
    picked.data = std::move(data);
    picked.format = format;
    picked.size = image.size();
    engine::ImagePickResult result;
    result.image = std::move(picked);
    return result;
}

}  // namespace plugins
