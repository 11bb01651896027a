#pragma once

class QWidget;

namespace engine {
class Engine;
}

// The application's root: black until its pages arrive.
QWidget* createAppRoot(engine::Engine& engine);
