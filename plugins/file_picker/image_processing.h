#pragma once

#include <QSize>
#include <QString>

#include "engine/services/file_picker.h"

namespace plugins {

// The file dialog's filter for pictures.
inline constexpr const char* kImagesFilter =
    "Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)";

// Decodes the picture at `path` (whatever its name says, by its content),
// scales it down to fit `maxSize` keeping its aspect ratio (never up; an
// empty size means no limit), and encodes it again in its own format at
// `quality` (0-100; lossless formats ignore it). A picture that does not
// decode is an error.
engine::ImagePickResult processPickedImage(const QString& path, QSize maxSize, int quality);

}  // namespace plugins
