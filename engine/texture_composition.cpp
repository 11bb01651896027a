#include "engine/texture_composition.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <QtGui/private/qwindow_p.h>
#include <QtWidgets/private/qwidget_p.h>

namespace engine {

namespace {

// Whether `widget` or a child in the same window draws into a texture.
bool holdsTextureWidget(QWidget* widget) {
    if (QWidgetPrivate::get(widget)->renderToTexture) return true;
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && holdsTextureWidget(child)) return true;
    }
    return false;
}

// Qt marks every widget on the way from a texture-based widget up to its
// window, and stops climbing at the first one already marked: each mark must
// go, or a texture widget added later under an old mark would never reach
// the window.
void clearTextureMarks(QWidget* widget) {
    QWidgetPrivate::get(widget)->textureChildSeen = 0;
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow()) clearTextureMarks(child);
    }
}

// While a window is flushed the plain way, what it paints does not reach the
// texture its compositor keeps of it. When composition comes back (a texture
// widget was added), the first composed frame would draw that stale texture
// wherever nothing was repainted since: this repaints the whole window for it.
class CompositionReturnWatch : public QObject {
public:
    explicit CompositionReturnWatch(QWidget* window) : QObject(window), m_window(window) {
        setObjectName(name());
    }

    static QString name() { return QStringLiteral("compositionReturnWatch"); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && QWidgetPrivate::get(m_window)->usesRhiFlush) {
            m_window->update();
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
};

}  // namespace

void restoreRasterFlush(QWidget* window) {
    if (!window) return;
    window = window->window();
    QWidgetPrivate* top = QWidgetPrivate::get(window);
    if (!top->usesRhiFlush && !top->textureChildSeen) return;
    if (holdsTextureWidget(window)) return;
    clearTextureMarks(window);
    top->usesRhiFlush = 0;
    if (QWindow* handle = window->windowHandle()) qt_window_private(handle)->compositing = false;
    if (!window->findChild<QObject*>(CompositionReturnWatch::name(), Qt::FindDirectChildrenOnly))
        window->installEventFilter(new CompositionReturnWatch(window));
    // What is on the screen was drawn by the compositor; the next flush is
    // the backing store's, whole.
    window->update();
}

void restoreRasterFlushLater(QWidget* widget) {
    if (!widget) return;
    QPointer<QWidget> window = widget->window();
    if (!window || window == widget) return;
    QTimer::singleShot(0, window, [window] { restoreRasterFlush(window); });
}

bool composesTextures(const QWidget* window) {
    return window && QWidgetPrivate::get(window->window())->usesRhiFlush;
}

}  // namespace engine
