#include "engine/engine_view.h"

#include <QPainter>
#include <QResizeEvent>

namespace engine {

EngineView::EngineView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EngineView"));
    // A holder: the focus it is given goes to the app module's root (its
    // focus proxy); it is no Tab stop, nor a focusable object without a name
    // for assistive technology.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void EngineView::installRoot(QWidget* root) {
    if (!root || root == m_root) return;
    if (m_root) m_root->deleteLater();
    m_root = root;
    root->setParent(this);
    root->setGeometry(rect());
    root->show();
    setFocusProxy(root);
    if (hasFocus()) root->setFocus();
    if (!m_firstFrameReported) {
        m_firstFrameReported = true;
        emit rootInstalled();
    }
}

void EngineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_root) m_root->setGeometry(rect());
}

void EngineView::paintEvent(QPaintEvent*) {
    // Until the app module installs its root the view is plain black.
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

}  // namespace engine
