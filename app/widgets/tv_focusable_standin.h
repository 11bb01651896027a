#pragma once

// Stand-in for the catalogue's focus wrapper until it is merged: a tappable
// frame around `child` with the same constructor. No focus look.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>

class TVFocusable : public QWidget {
public:
    using Action = std::function<void()>;
    TVFocusable(QWidget* child, Action onTap, Action onLongPress = {}, qreal scale = 1.05,
                std::optional<qreal> borderRadius = std::nullopt, QWidget* parent = nullptr)
        : QWidget(parent), _child(child), _onTap(std::move(onTap)) {
        Q_UNUSED(onLongPress);
        Q_UNUSED(scale);
        Q_UNUSED(borderRadius);
        setFocusPolicy(Qt::StrongFocus);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(child);
    }
    QWidget* child() const { return _child; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && _onTap) _onTap();
    }

private:
    QWidget* _child;
    Action _onTap;
};
