"""Starts without the backend: at the very first start the home page shows
its error view and "Reintentar" brings the catalogue once the backend is up;
at a later start the cached catalogue shows under the offline banner."""

import time

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import open_tab, wait_home
from reelvane_e2e.flt_steps import wait_cached

OFFLINE_ERROR = "Error: Modo Offline: Verificando conexión..."


class FirstStartWithoutBackend(Scenario):
    start_backend = False

    def test_error_view_then_retry_brings_home(self):
        app = self.launch()
        # No backend and nothing cached: the error view, not an empty home.
        app.find(role="label", name=OFFLINE_ERROR, timeout=60)
        retry = app.find(role="push button", name="Reintentar")
        self.assertFalse(app.exists(name="Destacados"))
        self.assertIn("PROVIDER_ERROR: API failed, trying offline cache", app.log_text())
        app.screenshot("error-view")

        self.backend.start()
        retry.press()
        wait_home(app)
        self.assertFalse(app.exists(role="label", name=OFFLINE_ERROR))
        self.assertFalse(app.exists(name_contains="Modo Offline"))
        rows = wait_until(lambda: app.find(role="list", name="Tendencias").find_all(role="list item"), 20,
                          what="the trending row")
        self.assertGreater(len(rows), 3)
        self.assertNoCrash(app)


class LaterStartWithoutBackend(Scenario):
    def grid_titles(self, app, name):
        return {n.name for n in wait_until(lambda: app.find(role="list", name=name, timeout=30).find_all(
            role="list item"), 20, what="titles in the %s grid" % name)}

    def test_offline_banner_and_every_tab_on_cached_data(self):
        app = wait_home(self.launch())
        _, cached = wait_cached(self.desktop)
        app.quit()
        self.backend.stop()

        app = self.launch()
        app.find(role="label", name="Modo Offline - Mostrando contenido guardado", timeout=60)
        wait_home(app)
        self.assertIn("PROVIDER: Loaded from cache", app.log_text())
        trending = {n.name for n in app.find(role="list", name="Tendencias").find_all(role="list item")}
        every = set(cached["movie"]) | set(cached["series"]) | set(cached["anime"])
        self.assertTrue(trending)
        self.assertLessEqual(trending, every)
        app.screenshot("home-offline")

        # The movie and anime grids list what was cached for them; the series
        # grid shows the store's offline error with "Reintentar" instead.
        for tab, kind in (("Películas", "premium_movie"), ("Anime", "anime")):
            open_tab(app, tab)
            shown = self.grid_titles(app, tab)
            self.assertTrue(shown, tab)
            self.assertLessEqual(shown, set(cached[kind]), tab)
            self.assertFalse(app.exists(role="push button", name="Reintentar"), tab)
        open_tab(app, "Series")
        app.find(role="label", name=OFFLINE_ERROR, timeout=30)
        app.find(role="push button", name="Reintentar")
        self.assertFalse(app.exists(role="list", name="Series"))

        # Live TV falls back to its built-in channels. The player it opens
        # full screen is left with Escape (it may take a second press once
        # the keyboard reaches its window).
        open_tab(app, "TV en Vivo")
        app.find(role="label", name="4 Canales", timeout=40)
        app.find(name="Telemundo Acción HD")
        for _ in range(3):
            if not app.exists(name="TV en Vivo a pantalla completa"):
                break
            app.key("Escape")
            time.sleep(1)

        # The chat shows a guest its lock card (its messages need the backend).
        open_tab(app, "Chat")
        app.find(name="Únete a la conversación", timeout=30)
        app.find(role="push button", name="Entrar")
        app.wait_gone(name="Cargando mensajes", timeout=30)

        # Search offers the cached titles.
        open_tab(app, "Buscar")
        app.find(role="label", name="Tendencias", timeout=20)
        app.find(name=sorted(trending)[0])
        self.assertTrue(app.running())
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
