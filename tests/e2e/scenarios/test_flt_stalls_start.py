"""Requests that never get an answer while a screen waits for them: the
splash's update check, the home page's lists, a details page's seasons and
its comments. Each screen gives up within its time-out and shows its
fallback or its error."""

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import open_tab, wait_home

# A series the backend lists without its episodes: its page asks for its seasons.
SERIES = "La Serie Sin Capítulos"
NO_COMMENTS = "Sé el primero en comentar esta película."


class StallsAtStart(Scenario):
    def test_each_stall(self):
        # (stalled request, what shows once the screen gives up, what must not)
        cases = [
            ("/anime/rest/v1/app_config", dict(name="Destacados"), r"Error checking app version: "),
            ("/catalogue/rest/v1/premium_movies", dict(role="label", name="Error: Modo Offline: Verificando conexión..."),
             r"PROVIDER_ERROR: API failed, trying offline cache"),
        ]
        for path, shows, line in cases:
            with self.subTest(path=path):
                self.control.clear_requests()
                self.control.set_fault(path, "never")
                # A desktop of its own: nothing cached from the case before.
                tag = path.rsplit("/", 1)[-1]
                app = self.launch(desktop=self.new_desktop("desk-" + tag), name="app-" + tag)
                app.find(timeout=60, **shows)
                self.assertTrue(self.control.requests(path), "the stalled request was never made")
                app.wait_log(line, timeout=10)
                self.assertFalse(app.exists(name="Tu cine en casa"), "still on the splash")
                app.screenshot("stall-" + tag)
                self.assertNoCrash(app)
                app.quit()
                self.control.clear_faults()


class StallsOnDetails(Scenario):
    def open_series(self, app):
        open_tab(app, "Series")
        app.find(role="list", name="Series", timeout=20).find(role="list item", name=SERIES, timeout=15).click()
        return app.find(role="filler", name=SERIES, timeout=20)

    def comments_settled(self, app, page):
        """The comment list's end state: its rows or the empty text, and no
        spinner left on the page."""
        def settled():
            if page.find_all(name="Cargando"):
                return False
            return app.exists(role="label", name=NO_COMMENTS) or bool(page.find_all(name_re=r"^.+, .+: .+"))
        wait_until(settled, 45, interval=0.5, what="the details page to leave its busy state")

    def test_seasons_and_comments_stalled(self):
        self.control.insert_rows("catalogue", "premium_series", [{
            "titulo": SERIES, "descripcion": "Una serie nueva.", "anio": 2025, "generos": "Drama",
            "type": "series", "created_at": "2026-12-01T10:00:00Z"}])
        app = wait_home(self.launch())
        # The comments show in the narrow layout of the details page.
        app.resize(820, 960)
        for path in ("/comments/rest/v1/seasons", "/comments/rest/v1/comentarios"):
            with self.subTest(path=path):
                self.control.clear_requests()
                self.control.set_fault(path, "never")
                page = self.open_series(app)
                wait_until(lambda: self.control.requests(path), 30, what="the stalled request")
                self.comments_settled(app, page)
                if path.endswith("comentarios"):
                    app.find(role="label", name=NO_COMMENTS)
                app.screenshot("stall-" + path.rsplit("/", 1)[-1])
                self.control.clear_faults()
                app.find(role="push button", name="Atrás").press()
                app.find(role="list", name="Series", timeout=15)
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
