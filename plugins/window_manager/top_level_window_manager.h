#pragma once

#include <QPointer>
#include <QWidget>

#include "engine/services/window_manager.h"

namespace plugins {

// Acts on the host's main window. Window flags are changed only when they
// differ, because changing them hides and recreates the native window.
class TopLevelWindowManager : public engine::WindowManager {
    Q_OBJECT
public:
    explicit TopLevelWindowManager(QWidget* window, QObject* parent = nullptr);

    void setTitleBarStyle(TitleBarStyle style) override;
    void setSize(QSize size) override;
    QSize size() const override;
    void setMinimumSize(QSize size) override;
    QSize minimumSize() const override;
    void center() override;
    void setBackgroundColor(const QColor& color) override;
    void setSkipTaskbar(bool skip) override;
    void setTitle(const QString& title) override;
    QString title() const override;
    void show() override;
    bool isVisible() const override;
    void focus() override;

private:
    void setFlags(Qt::WindowFlags flags);

    QPointer<QWidget> m_window;
};

}  // namespace plugins
