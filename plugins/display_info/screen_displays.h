#pragma once

#include "engine/services/display_info.h"

class QScreen;

namespace plugins {

// The displays as the windowing system reports them to Qt.
class ScreenDisplays : public engine::DisplayInfo {
    Q_OBJECT
public:
    explicit ScreenDisplays(QObject* parent = nullptr);

    QList<engine::Display> displays() const override;
    engine::Display primaryDisplay() const override;

    static engine::Display describe(const QScreen* screen, bool primary);

private:
    void watch(QScreen* screen);
};

}  // namespace plugins
