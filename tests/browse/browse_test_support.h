#pragma once

// Shared by the catalogue-browsing tests: a window with a navigator, titles
// built from a few fields, and the bundled icon fonts.

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include "app/models/movie.h"
#include "ui/fonts.h"
#include "ui/navigator.h"
#include "testbackend/build_paths.h"

namespace browsetest {

inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

inline bool loadIcons() { return ui::loadBundledIconFonts(buildpaths::bundleDir() + QStringLiteral("/data/assets")); }

// A window of `size` with a navigator holding `page` (an empty page when none).
struct Stage {
    QWidget window;
    ui::Navigator* nav;
    QWidget* page;
    explicit Stage(QWidget* first = nullptr, QSize size = {800, 600}) {
        window.resize(size);
        nav = new ui::Navigator(&window);
        page = first ? first : new QWidget;
        nav->push(page, ui::Transition::None);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        nav->finishTransition();
    }
};

struct TitleSpec {
    QString id;
    QString titulo;
    QString imagenUrl = {};
    std::optional<int> anio = {};
    qint64 vistas = 0;
    std::optional<QStringList> generos = {};
    std::optional<QString> status = {};
};

inline MoviePtr title(const TitleSpec& s) {
    MovieFields f;
    if (!s.id.isEmpty()) f.id = s.id;
    if (!s.titulo.isEmpty()) f.titulo = s.titulo;
    if (!s.imagenUrl.isEmpty()) f.imagenUrl = s.imagenUrl;
    f.anio = s.anio;
    f.vistas = s.vistas;
    f.generos = s.generos;
    f.status = s.status;
    return Movie::create(std::move(f));
}

}  // namespace browsetest
