#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "plugins/file_picker/image_processing.h"
#include "tests/support/test_main.h"

namespace {

// A picture with detail everywhere, so that scaling and quality show.
QImage makePicture(QSize size, bool alpha = false) {
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(200, 30, 30, alpha ? 128 : 255));
    g.setColorAt(1, QColor(20, 40, 220, alpha ? 200 : 255));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    if (alpha) {  // half see-through, nothing opaque on it
        p.end();
        return image;
    }
    p.setPen(QPen(Qt::black, 3));
    for (int x = 0; x < size.width(); x += 37) p.drawLine(x, 0, size.width() - x, size.height());
    return image;
}

QString writePicture(const QTemporaryDir& dir, const QString& name, const QImage& image,
                     const char* format) {
    const QString path = dir.filePath(name);
    if (qstrcmp(format, "gif") == 0) {
        // Qt reads gif but cannot write it: ffmpeg makes it from a png.
        const QString png = dir.filePath(name + QStringLiteral(".source.png"));
        image.save(png, "png");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                                QStringLiteral("error"), QStringLiteral("-y"),
                                                QStringLiteral("-i"), png, QStringLiteral("-f"),
                                                QStringLiteral("gif"), path});
        if (!ffmpeg.waitForFinished(20000) || ffmpeg.exitCode() != 0)
            qFatal("ffmpeg could not make the fixture %s", qPrintable(name));
        return path;
    }
    QImageWriter writer(path, format);
    if (!writer.write(image)) qFatal("cannot write the fixture %s", qPrintable(name));
    return path;
}

QImage decode(const QByteArray& data, QByteArray* format) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    *format = reader.format();
    return reader.read();
}

QByteArray encode(const QImage& image, const char* format, int quality) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return data;
}

}  // namespace

class TestFilePicker : public QObject {
    Q_OBJECT
private slots:
    void scalesDownToFitInItsOwnFormat_data();
    void scalesDownToFitInItsOwnFormat();
    void lossyFormatsTakeTheQuality();
    void transparencySurvives();
    void filesThatAreNotPicturesAreErrors_data();
    void filesThatAreNotPicturesAreErrors();
};

void TestFilePicker::scalesDownToFitInItsOwnFormat_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("writtenAs");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<QByteArray>("expectedFormat");
    QTest::addColumn<QString>("expectedFileName");
    QTest::newRow("wide png") << "wide.png" << QByteArray("png") << QSize(2000, 1000) << QSize(500, 250)
                              << QByteArray("png") << "wide.png";
    QTest::newRow("tall jpeg") << "tall.jpg" << QByteArray("jpeg") << QSize(1000, 2000) << QSize(250, 500)
                               << QByteArray("jpeg") << "tall.jpg";
    QTest::newRow("small stays as it is") << "small.png" << QByteArray("png") << QSize(300, 200)
                                          << QSize(300, 200) << QByteArray("png") << "small.png";
    QTest::newRow("exactly the limit") << "square.bmp" << QByteArray("bmp") << QSize(500, 500)
                                       << QSize(500, 500) << QByteArray("bmp") << "square.bmp";
    QTest::newRow("one side over") << "strip.png" << QByteArray("png") << QSize(400, 800)
                                   << QSize(250, 500) << QByteArray("png") << "strip.png";
    QTest::newRow("named jpg, really png") << "renamed.jpg" << QByteArray("png") << QSize(2000, 1000)
                                           << QSize(500, 250) << QByteArray("png") << "renamed.png";
    QTest::newRow("gif comes back as png") << "anim.gif" << QByteArray("gif") << QSize(800, 400)
                                           << QSize(500, 250) << QByteArray("png") << "anim.png";
    QTest::newRow("apng reads as png") << "moving.apng" << QByteArray("png") << QSize(1000, 1000)
                                       << QSize(500, 500) << QByteArray("png") << "moving.png";
    if (QImageWriter::supportedImageFormats().contains("webp")) {
        QTest::newRow("webp") << "photo.webp" << QByteArray("webp") << QSize(2000, 1000)
                              << QSize(500, 250) << QByteArray("webp") << "photo.webp";
    }
    if (QImageWriter::supportedImageFormats().contains("tiff")) {
        QTest::newRow("tif") << "scan.tif" << QByteArray("tiff") << QSize(1200, 600)
                             << QSize(500, 250) << QByteArray("tiff") << "scan.tif";
    }
}

void TestFilePicker::scalesDownToFitInItsOwnFormat() {
    QFETCH(QString, name);
    QFETCH(QByteArray, writtenAs);
    QFETCH(QSize, pictureSize);
    QFETCH(QSize, expectedSize);
    QFETCH(QByteArray, expectedFormat);
    QFETCH(QString, expectedFileName);
    QTemporaryDir dir;
    const QString path = writePicture(dir, name, makePicture(pictureSize), writtenAs.constData());

    const auto result = plugins::processPickedImage(path, QSize(500, 500), 85);
    QVERIFY2(result.image, qPrintable(result.error));
    QVERIFY(!result.cancelled());
    QCOMPARE(result.image->path, path);
    QCOMPARE(result.image->format, expectedFormat);
    QCOMPARE(result.image->fileName, expectedFileName);
    QCOMPARE(result.image->size, expectedSize);
    // The data is what it says it is.
    QByteArray decodedFormat;
    const QImage decoded = decode(result.image->data, &decodedFormat);
    QCOMPARE(decoded.size(), expectedSize);
    QCOMPARE(decodedFormat, expectedFormat);
}

void TestFilePicker::lossyFormatsTakeTheQuality() {
    QTemporaryDir dir;
    const QImage picture = makePicture(QSize(2000, 1000));
    const QString path = writePicture(dir, QStringLiteral("photo.jpg"), picture, "jpeg");
    const auto at85 = plugins::processPickedImage(path, QSize(500, 500), 85);
    const auto at20 = plugins::processPickedImage(path, QSize(500, 500), 20);
    QVERIFY(at85.image && at20.image);
    QVERIFY(at20.image->data.size() < at85.image->data.size());
    // Quality 85 of the scaled picture, byte for byte.
    QByteArray format;
    const QImage scaled = decode(at85.image->data, &format);
    QCOMPARE(scaled.size(), QSize(500, 250));
    const QImage reference = QImage(path).scaled(QSize(500, 500), Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
    QCOMPARE(at85.image->data, encode(reference, "jpeg", 85));
}

void TestFilePicker::transparencySurvives() {
    QTemporaryDir dir;
    const QString path = writePicture(dir, QStringLiteral("logo.png"), makePicture(QSize(2000, 1000), true), "png");
    const auto result = plugins::processPickedImage(path, QSize(500, 500), 85);
    QVERIFY(result.image);
    QByteArray format;
    const QImage decoded = decode(result.image->data, &format);
    QVERIFY(decoded.hasAlphaChannel());
    const int alpha = qAlpha(decoded.pixel(0, 0));
    QVERIFY2(alpha > 100 && alpha < 160, qPrintable(QString::number(alpha)));
}

void TestFilePicker::filesThatAreNotPicturesAreErrors_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text named png") << "notes.png" << QByteArray("just some words, not a picture\n");
    QTest::newRow("empty file") << "empty.jpg" << QByteArray();
    QTest::newRow("cut-off png") << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("missing file") << "" << QByteArray();
}

void TestFilePicker::filesThatAreNotPicturesAreErrors() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("does-not-exist.png"));
    if (!name.isEmpty()) {
        path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const auto result = plugins::processPickedImage(path, QSize(500, 500), 85);
    QVERIFY(!result.image);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(!result.cancelled());
}

REELVANE_TEST_GUILESS_MAIN(tst_plugins_file_picker, TestFilePicker)
#include "tst_file_picker.moc"
