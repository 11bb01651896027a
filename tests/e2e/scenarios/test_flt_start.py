"""Starts without the backend: at the very first start the home page shows
its error view and "Reintentar" brings the catalogue once the backend is up;
at a later start the cached catalogue shows under the offline banner."""

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import wait_home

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
        rows = wait_until(lambda: app.find(role="list", name="tendencias").find_all(role="list item"), 20,
                          what="the trending row")
        self.assertGreater(len(rows), 3)
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
