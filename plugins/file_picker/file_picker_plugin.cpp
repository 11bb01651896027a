/*
 * Registers a picture picker service: pickImage shows the platform's open dialog limited to
 * picture types and hands the chosen path to processPickedImage for decoding, scaling and encoding
 * again.
 */
#include <QFileDialog>

#include "engine/plugin_registrar.h"
#include "engine/service_registry.h"
#include "engine/services/file_picker.h"
#include "plugins/file_picker/image_processing.h"

namespace plugins {

class FilePickerService : public engine::FilePicker {
public:
    engine::ImagePickResult pickImage(QWidget* parent, QSize maxSize, int quality) override {
        const QString path = QFileDialog::getOpenFileName(
            parent, QString(), QString(), QString::fromLatin1(kImagesFilter));
        // A cancelled dialog gives an empty path and so an empty result, not an error.
        if (path.isEmpty()) return {};
        return processPickedImage(path, maxSize, quality);
    }
};

}  // namespace plugins

REELVANE_PLUGIN_EXPORT void reelvane_register_file_picker(engine::PluginRegistrar* registrar) {
    registrar->services().provide<engine::FilePicker>(new plugins::FilePickerService());
}
