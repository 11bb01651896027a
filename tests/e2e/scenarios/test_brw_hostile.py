"""Hostile data from the backend: markup and scripts in titles, synopses and
comments, addresses that are not web addresses for posters, streams, downloads
and updates, very long texts, and 10,000 titles of each kind. Nothing renders
as markup, nothing outside http and https is fetched, opened or played, and
the screens stay usable."""

import json
import time

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import open_tab, wait_home

MARKUP_TITLE = "<b>Negrita</b><script>alert(1)</script> & <i>co</i>"
LONG_SYNOPSIS = "<img src=x onerror=alert(1)> " + "Una sinopsis muy larga. " * 800
BAD_ADDRESSES = ["file:///etc/passwd", "javascript:alert(1)", "data:text/html,<script>alert(1)</script>"]
NOW = time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime())


class HostileData(Scenario):
    generate = 10000

    def setUp(self):
        super().setUp()
        rows = []
        for i, bad in enumerate(BAD_ADDRESSES):
            rows.append({"titulo": MARKUP_TITLE if i == 0 else "%s %d" % ("Hostil", i), "descripcion": LONG_SYNOPSIS,
                         "imagen_url": bad, "poster": bad, "anio": 2026, "vistas": 999999, "iframe_url": bad,
                         "generos": "Drama, <u>Terror</u>", "type": "movie", "status": "Estreno",
                         "created_at": NOW})
        self.inserted = self.control.insert_rows("catalogue", "premium_movies", rows)
        self.control.sql("anime", "UPDATE app_config SET value = ? WHERE key = 'android_version'",
                         [json.dumps({"latest_version": "9.9.9", "url": "javascript:alert(1)", "force_update": False})])
        self.control.clear_requests()

    def assert_only_web_requests(self, app):
        for r in self.control.requests():
            for bad in ("etc/passwd", "javascript", "alert(1)", "<script"):
                self.assertNotIn(bad, r["path"] + "?" + r["query"], r)
        self.assertEqual([], self.opener.opened())
        self.assertNoCrash(app)

    def test_markup_is_text_and_bad_addresses_go_nowhere(self):
        app = self.launch()
        # The update offer with a script address: "Actualizar" opens nothing.
        app.find(name="Nueva Versión Disponible", timeout=40)
        app.find(role="push button", name="Actualizar").press()
        app.wait_log(r"Error launching update URL", timeout=15)
        app.find(role="push button", name="Más tarde").press()
        wait_home(app, timeout=60)

        # The title reads as its characters, not as markup, in search and on
        # its details page; the long synopsis shows whole as text.
        open_tab(app, "Buscar")
        app.find(role="text", name="Buscar películas, series...").type_into("Negrita")
        item = app.find(role="list", name="Resultados", timeout=30).find(role="list item", name=MARKUP_TITLE,
                                                                          timeout=20)
        item.click()
        app.find(role="label", name="Sinopsis", timeout=20)
        app.find(role="heading", name=MARKUP_TITLE)
        synopsis = app.find(role="label", name_contains="<img src=x onerror=alert(1)>")
        self.assertEqual(synopsis.name.strip(), LONG_SYNOPSIS.strip())
        # Its stream is a script address: playing it shows an error, nothing plays.
        app.find(role="push button", name="Reproducir").press()
        app.find(name="No hay video disponible", timeout=15)
        app.screenshot("play-hostile")
        self.assertTrue(app.exists(role="label", name="Sinopsis"), "still on the details page")
        app.find(role="push button", name="Atrás").press()

        # The grid with 10,000 more titles still answers: a genre filter
        # applies within a few seconds.
        open_tab(app, "Películas")
        count = app.find(role="label", name_re=r"^\d+ títulos?$", timeout=60)
        self.assertGreaterEqual(int(count.name.split()[0]), 10000)
        app.find(name="Género: Todos").click()
        app.find(name="Seleccionar Género").find(role="push button", name="Drama").press()
        app.find(name="Género: Drama", timeout=20)
        wait_until(lambda: app.find(role="label", name_re=r"^\d+ títulos?$").name != count.name, 20,
                   what="the filtered count")
        app.screenshot("grid-10000")
        self.assert_only_web_requests(app)


if __name__ == "__main__":
    main()
