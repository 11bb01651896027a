"""Browsing the catalogue as a guest: a grid with a genre and a year filter,
a search that opens a details page, a comment posted on a title."""

import re
import time

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import open_tab, rest, wait_home


def count_of(label):
    m = re.match(r"^(\d+) títulos?$", label.name)
    return int(m.group(1)) if m else None


class BrowseCatalogue(Scenario):
    def _count_label(self, app):
        return app.find(role="label", name_re=r"^\d+ títulos?$", timeout=30)

    def test_grid_with_genre_and_year_filter(self):
        movies = rest(self, "catalogue", "premium_movies", "select=titulo,generos,anio")
        app = wait_home(self.launch())
        open_tab(app, "Películas")
        self.assertEqual(count_of(self._count_label(app)), len(movies))

        def genres_of(m):
            return [g.strip() for g in (m["generos"] or "").split(",") if g.strip()]

        # A year of the filter's range (this year and the 14 before) and a
        # genre that some but not all of that year's titles have.
        this_year = int(time.strftime("%Y"))
        in_range = [m for m in movies if m["anio"] and this_year - 14 <= m["anio"] <= this_year]
        year = max({m["anio"] for m in in_range}, key=lambda y: len([m for m in in_range if m["anio"] == y]))
        of_year = [m for m in in_range if m["anio"] == year]
        genre = next(g for m in of_year for g in genres_of(m)
                     if 0 < len([x for x in of_year if g in genres_of(x)]) < len(of_year))
        expected = [m for m in movies if genre in genres_of(m)]
        both = [m for m in expected if m["anio"] == year]

        # The genre: the sheet lists the genres, choosing one filters the grid.
        app.find(name="Género: Todos").click()
        sheet = app.find(name="Seleccionar Género")
        sheet.find(role="push button", name=genre).press()
        app.find(name="Género: " + genre, timeout=10)
        wait_until(lambda: count_of(self._count_label(app)) == len(expected), 15, what="the %s count" % genre)
        shown = {n.name for n in app.find(role="list", name="Películas").find_all(role="list item")}
        self.assertTrue(shown)
        self.assertLessEqual(shown, {m["titulo"] for m in expected})

        # Then the year.
        app.find(name="Año").click()
        app.find(role="push button", name=str(year)).press()
        app.find(name_re=r"^Año.*%d" % year, timeout=10)
        wait_until(lambda: count_of(self._count_label(app)) == len(both), 15, what="the count of %d" % year)
        shown = {n.name for n in app.find(role="list", name="Películas").find_all(role="list item")}
        self.assertEqual(shown, {m["titulo"] for m in both})
        # Back to every genre: only the year filters.
        app.find(name="Género: " + genre).click()
        app.find(name="Seleccionar Género").find(role="push button", name="Todos").press()
        wait_until(lambda: count_of(self._count_label(app)) == len([m for m in movies if m["anio"] == year]), 15,
                   what="the count of %d" % year)
        app.screenshot("grid")
        self.assertNoCrash(app)

    def test_search_opens_a_details_page(self):
        app = wait_home(self.launch())
        open_tab(app, "Buscar")
        app.find(role="text", name="Buscar películas, series...").type_into("faro")
        results = app.find(role="list", name="Resultados", timeout=20)
        item = results.find(role="list item", name="El Último Faro", timeout=15)
        # The server was asked with the typed words (percent-encoded).
        item.click()
        app.find(role="label", name="Sinopsis", timeout=20)
        app.find(role="heading", name="El Último Faro")
        app.find(role="push button", name="Reproducir")
        # Back returns to the search with the results kept.
        app.find(role="push button", name="Atrás").press()
        app.find(role="list", name="Resultados").find(role="list item", name="El Último Faro")
        self.assertEqual(app.find(role="text", name="Buscar películas, series...").text, "faro")
        self.assertNoCrash(app)

    def test_comment_posted_on_a_title(self):
        app = wait_home(self.launch())
        # The comments show in the narrow layout of the details page.
        app.resize(820, 960)
        open_tab(app, "Buscar")
        app.find(role="text", name="Buscar películas, series...").type_into("faro")
        app.find(role="list", name="Resultados", timeout=20).find(role="list item", name="El Último Faro").click()
        app.find(role="label", name="Comentarios", timeout=20)
        app.find(role="push button", name="Escribir comentario").press()
        # ASCII: xdotool types other characters through a key map it changes on the fly.
        text = "Me encanto <b>el final</b> & la musica"
        app.find(role="text", name="Escribe tu comentario...").type_into(text)
        app.find(role="push button", name="Enviar comentario").press()
        app.find(name="Comentario enviado con éxito", timeout=20)
        # The comment is stored in the comments project and listed, as plain text.
        stored = wait_until(lambda: [c for c in rest(self, "comments", "comentarios", "select=*")
                                     if c.get("comentario") == text], 15, what="the stored comment")
        self.assertEqual(len(stored), 1)
        app.find(name_contains=": " + text, timeout=20)
        app.screenshot("comment")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
