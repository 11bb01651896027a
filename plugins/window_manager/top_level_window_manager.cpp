#include "plugins/window_manager/top_level_window_manager.h"

#include <QGuiApplication>
#include <QScreen>

namespace plugins {

TopLevelWindowManager::TopLevelWindowManager(QWidget* window, QObject* parent)
    : engine::WindowManager(parent), m_window(window) {}

void TopLevelWindowManager::setFlags(Qt::WindowFlags flags) {
    if (!m_window || m_window->windowFlags() == flags) return;
    const bool wasVisible = m_window->isVisible();
    m_window->setWindowFlags(flags);
    // New flags hide the window; it comes back as it was.
    if (wasVisible) m_window->show();
}

void TopLevelWindowManager::setTitleBarStyle(TitleBarStyle style) {
    if (!m_window) return;
    Qt::WindowFlags flags = m_window->windowFlags();
    flags.setFlag(Qt::FramelessWindowHint, style == TitleBarStyle::Hidden);
    setFlags(flags);
}

void TopLevelWindowManager::setSize(QSize size) {
    if (m_window && size.isValid()) m_window->resize(size);
}

QSize TopLevelWindowManager::size() const { return m_window ? m_window->size() : QSize(); }

void TopLevelWindowManager::setMinimumSize(QSize size) {
    if (m_window && size.isValid()) m_window->setMinimumSize(size);
}

QSize TopLevelWindowManager::minimumSize() const {
    return m_window ? m_window->minimumSize() : QSize();
}

void TopLevelWindowManager::center() {
    if (!m_window) return;
    const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame counts once the desktop has decorated the window.
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
}

void TopLevelWindowManager::setBackgroundColor(const QColor& color) {
    if (!m_window || !color.isValid() || color.alpha() == 0) return;
    // A see-through top-level window needs a compositor and would show the
    // desktop through every unpainted pixel; the colour is used opaque.
    QPalette palette = m_window->palette();
    QColor opaque = color;
    opaque.setAlpha(255);
    palette.setColor(QPalette::Window, opaque);
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);
}

void TopLevelWindowManager::setSkipTaskbar(bool skip) {
    if (!m_window) return;
    // Taskbars list normal windows and leave tool windows out. The type is
    // a field of several bits, so it is replaced whole.
    const Qt::WindowFlags flags = m_window->windowFlags();
    const Qt::WindowType type = skip ? Qt::Tool : Qt::Window;
    setFlags((flags & ~Qt::WindowType_Mask) | type);
}

void TopLevelWindowManager::setTitle(const QString& title) {
    if (m_window) m_window->setWindowTitle(title);
}

QString TopLevelWindowManager::title() const { return m_window ? m_window->windowTitle() : QString(); }

void TopLevelWindowManager::show() {
    if (m_window && !m_window->isVisible()) m_window->show();
}

bool TopLevelWindowManager::isVisible() const { return m_window && m_window->isVisible(); }

void TopLevelWindowManager::focus() {
    if (!m_window) return;
    m_window->raise();
    m_window->activateWindow();
}

}  // namespace plugins
