#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace host {

// The program's generic top-level window: created hidden at a logical
// origin and size on the screen nearest that origin, its title bar
// following the desktop's light or dark preference, one child widget
// filling it and taking the focus on activation, and an ordered, idempotent
// destroy path. The main window derives from it and adds the engine.
class TopLevelWindow : public QWidget {
    Q_OBJECT
public:
    TopLevelWindow();
    ~TopLevelWindow() override;

    // Creates the (hidden) native window; true when it exists and onCreate()
    // returned true. A window object holds at most one native window.
    bool createNativeWindow(const QString& title, QPoint origin, QSize size);
    // Runs onWindowDestroyed() and destroys the native window if there is one.
    void destroyNativeWindow();

    void attachContentView(QWidget* child);
    QWidget* contentView() const { return m_child; }
    QRect clientRect() const { return rect(); }
    void setExitOnClose(bool exitOnClose) { m_quitOnClose = exitOnClose; }
    bool exitOnClose() const { return m_quitOnClose; }
    void makeVisible();
    bool hasNativeWindow() const { return m_nativeWindow; }
    void applyTitleBarTheme();

    // Number of window objects in existence (not native windows).
    static int liveWindowCount();

protected:
    virtual bool onCreate() { return true; }
    // Every event of the window comes here first.
    virtual bool handleWindowEvent(QEvent* event);
    virtual void onWindowDestroyed() {}

    bool event(QEvent* event) final;
    void closeEvent(QCloseEvent* event) override;

private:
    void windowDestroyed();

    bool m_quitOnClose = false;
    bool m_nativeWindow = false;
    bool m_destroyQueued = false;
    QPointer<QWidget> m_child;
};

// The screen nearest a point in logical desktop coordinates.
QScreen* screenNearest(QPoint point);

}  // namespace host
