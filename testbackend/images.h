#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

namespace testbackend::images {

// Pictures the backend draws itself, so that the app shows real images
// without the network: posters (the title on a gradient), channel logos,
// placeholders and the preset avatars. All PNG.
QByteArray poster(const QString& title, const QString& subtitle, int width, int height);
QByteArray logo(const QString& name, int size);
QByteArray avatar(const QColor& color, int size);

}  // namespace testbackend::images
