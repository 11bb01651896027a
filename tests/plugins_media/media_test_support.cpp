#include "tests/plugins_media/media_test_support.h"

#include <QDir>
#include <QImage>

#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"
#include "testbackend/build_paths.h"

namespace mediatest {

PluginHarness::PluginHarness()
    : m_view(std::make_unique<engine::EngineView>()),
      m_engine(std::make_unique<engine::Engine>(engine::EngineProject{}, m_view.get())) {}

// The services go with the engine. QLibrary does not unload on
// destruction, so the plugin code stays mapped, as in the host.
PluginHarness::~PluginHarness() { m_engine.reset(); }

bool PluginHarness::registerPlugin(const QString& name, QString* error, const QString& folder) {
    const QString path = QDir(folder.isEmpty() ? buildpaths::bundleDir() + QStringLiteral("/plugins") : folder)
                             .absoluteFilePath(QStringLiteral("libreelvane_%1.so").arg(name));
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load()) {
        *error = library->errorString();
        return false;
    }
    const QByteArray symbol = "reelvane_register_" + name.toLatin1();
    auto fn = reinterpret_cast<engine::PluginRegisterFunction>(library->resolve(symbol.constData()));
    if (!fn) {
        *error = QStringLiteral("%1 has no %2").arg(path, QString::fromLatin1(symbol));
        return false;
    }
    fn(m_engine->registrarFor(name));
    m_libraries.push_back(std::move(library));
    return true;
}

double nonBlackShare(const QImage& image) {
    if (image.isNull()) return 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 lit = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]) > 48) ++lit;
        }
    }
    return double(lit) / double(qint64(rgb.width()) * rgb.height());
}

}  // namespace mediatest
