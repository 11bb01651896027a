#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <optional>

#include "engine/export.h"

class QWidget;

namespace engine {

// A picture the user picked, decoded and made ready to upload.
struct PickedImage {
    QString path;        // the file the user picked
    QString fileName;    // its base name with the extension of `format`
    QByteArray data;     // the encoded picture
    QByteArray format;   // "jpeg", "png", "webp", "bmp" or "tiff"
    QSize size;          // of the encoded picture
};

struct ImagePickResult {
    std::optional<PickedImage> image;  // none: cancelled, or failed
    QString error;                     // set when the pick failed
    bool cancelled() const { return !image && error.isEmpty(); }
};

// The system's open-file dialog for a picture.
class REELVANE_EXPORT FilePicker : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "file_picker";

    // Shows the dialog (modal to `parent`, which may be null) filtered to
    // "Images"; the chosen file is decoded, scaled down to fit `maxSize`
    // (never up; the aspect ratio kept) and encoded again in its own format
    // at `quality` (0-100, for the lossy formats). A format Qt cannot write
    // (gif) comes back as png. Runs the dialog's own event loop: a caller
    // that can be deleted meanwhile must guard itself.
    virtual ImagePickResult pickImage(QWidget* parent, QSize maxSize, int quality) = 0;

protected:
    using QObject::QObject;
};

}  // namespace engine
