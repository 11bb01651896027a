#pragma once

#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>

#include "engine/export.h"

namespace engine {

// The program's main window (the host's top-level window, not the view).
// Every call may be repeated: setting what is already so changes nothing.
class REELVANE_EXPORT WindowManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "window_manager";

    enum class TitleBarStyle {
        Normal,  // the desktop's title bar with the window buttons
        Hidden,  // no title bar (the window draws its own)
    };

    virtual void setTitleBarStyle(TitleBarStyle style) = 0;
    // Logical pixels, the window's content without the frame.
    virtual void setSize(QSize size) = 0;
    virtual QSize size() const = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual QSize minimumSize() const = 0;
    // Centres the window on the free area of the screen it is on.
    virtual void center() = 0;
    // The colour behind the content. The window is never see-through: a
    // fully transparent colour leaves the background as it is, any other is
    // used opaque.
    virtual void setBackgroundColor(const QColor& color) = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual QString title() const = 0;
    virtual void show() = 0;
    virtual bool isVisible() const = 0;
    // Raises the window and gives it the keyboard focus.
    virtual void focus() = 0;

protected:
    using QObject::QObject;
};

}  // namespace engine
