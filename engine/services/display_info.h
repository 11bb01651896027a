#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSizeF>
#include <QString>

#include "engine/export.h"

namespace engine {

struct Display {
    QString name;
    QRect geometry;           // logical pixels, in desktop coordinates
    QRect availableGeometry;  // without panels and docks
    qreal scaleFactor = 1.0;  // physical pixels per logical pixel
    qreal logicalDpi = 96.0;
    QSizeF physicalSizeMm;
    qreal refreshRate = 0.0;
    bool primary = false;
};

// The connected displays, their sizes and their scale.
class REELVANE_EXPORT DisplayInfo : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "display_info";

    // The primary display first.
    virtual QList<Display> displays() const = 0;
    virtual Display primaryDisplay() const = 0;

signals:
    // A display was connected or disconnected, or one changed its size,
    // scale or place, or another became the primary one.
    void displaysChanged();

protected:
    using QObject::QObject;
};

}  // namespace engine
