#include "app/app_root.h"

#include <QPalette>
#include <QWidget>

#include "engine/engine.h"

QWidget* createAppRoot(engine::Engine&) {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("AppRoot"));
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, Qt::black);
    root->setPalette(pal);
    return root;
}
