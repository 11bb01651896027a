#include "host/top_level_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <limits>

#include "host/system_theme.h"

namespace host {

namespace {
int g_liveWindows = 0;
}

QScreen* screenNearest(QPoint point) {
    if (QScreen* s = QGuiApplication::screenAt(point)) return s;
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const qint64 dx = point.x() < g.left() ? g.left() - point.x()
                          : point.x() > g.right() ? point.x() - g.right() : 0;
        const qint64 dy = point.y() < g.top() ? g.top() - point.y()
                          : point.y() > g.bottom() ? point.y() - g.bottom() : 0;
        const qint64 d = dx * dx + dy * dy;
        if (d < bestDistance) { bestDistance = d; best = s; }
    }
    return best;
}

TopLevelWindow::TopLevelWindow() : QWidget(nullptr) {
    ++g_liveWindows;
    setAttribute(Qt::WA_DeleteOnClose, false);
    connect(SystemTheme::instance(), &SystemTheme::modeChanged, this,
            [this] { applyTitleBarTheme(); });
}

TopLevelWindow::~TopLevelWindow() {
    --g_liveWindows;
    destroyNativeWindow();
}

int TopLevelWindow::liveWindowCount() { return g_liveWindows; }

bool TopLevelWindow::createNativeWindow(const QString& title, QPoint origin, QSize size) {
    destroyNativeWindow();
    if (QScreen* screen = screenNearest(origin)) setScreen(screen);
    setWindowTitle(title);
    move(origin);
    resize(size);
    // Forces the native window into existence while it stays hidden.
    if (!winId()) return false;
    m_nativeWindow = true;
    applyTitleBarTheme();
    return onCreate();
}

void TopLevelWindow::destroyNativeWindow() {
    onWindowDestroyed();
    if (m_nativeWindow) {
        m_nativeWindow = false;
        hide();
        destroy(true, true);
    }
}

void TopLevelWindow::attachContentView(QWidget* child) {
    m_child = child;
    if (!child) return;
    child->setParent(this);
    child->setGeometry(clientRect());
    child->show();
    child->setFocus();
}

void TopLevelWindow::makeVisible() {
    if (isVisible() && !isMinimized()) return;
    showNormal();
}

void TopLevelWindow::applyTitleBarTheme() {
    if (!m_nativeWindow) return;
    SystemTheme::applyToWindow(this, SystemTheme::instance()->mode());
}

bool TopLevelWindow::event(QEvent* event) { return handleWindowEvent(event); }

bool TopLevelWindow::handleWindowEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        if (m_child) m_child->setGeometry(clientRect());
        break;
    case QEvent::WindowActivate:
        // The content gets the focus, unless a control inside it has it
        // already (the window comes back to where the keyboard was).
        if (m_child) {
            QWidget* focus = focusWidget();
            if (!focus || (focus != m_child && !m_child->isAncestorOf(focus))) m_child->setFocus(Qt::ActiveWindowFocusReason);
        }
        break;
    case QEvent::ThemeChange:
        applyTitleBarTheme();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TopLevelWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_destroyQueued) return;
    m_destroyQueued = true;
    // The close may come from code running inside the content view; tear
    // down from the event loop, after that code has returned.
    QTimer::singleShot(0, this, [this] { windowDestroyed(); });
}

void TopLevelWindow::windowDestroyed() {
    m_destroyQueued = false;
    destroyNativeWindow();
    if (m_quitOnClose) QCoreApplication::exit(0);
}

}  // namespace host
