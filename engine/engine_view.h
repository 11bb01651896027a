#pragma once

#include <QPointer>
#include <QWidget>

#include "engine/export.h"

namespace engine {

// The engine's view: the widget the host places in its main window and the
// app module fills with its root. Installing the root is the first frame.
class REELVANE_EXPORT EngineView : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(QWidget* parent = nullptr);

    // Takes ownership of `root`, makes it fill the view and emits
    // rootInstalled() (once per view, on the first install).
    void installRoot(QWidget* root);
    QWidget* root() const { return m_root; }
    bool hasRoot() const { return m_root != nullptr; }

signals:
    void rootInstalled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_root;
    bool m_firstFrameReported = false;
};

}  // namespace engine
