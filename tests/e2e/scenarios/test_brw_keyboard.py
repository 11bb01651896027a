"""A keyboard-only walk: focus moves with Tab and the arrows, Return, Space and Select (the
remote's key) activate, Escape goes back; through home, a grid and a details page."""

import time

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import tab_to, wait_home


class KeyboardOnly(Scenario):
    def test_home_grid_and_details_by_keyboard(self):
        app = wait_home(self.launch())
        # Home: to the first Top 10 card, and Return opens its details page.
        card = tab_to(app, lambda n: n.name.startswith("Top 1: "))
        title = card.name.split(": ", 1)[1]
        self.assertIn("focused", card.states)
        app.key("Return")
        app.find(role="label", name="Sinopsis", timeout=20)
        app.find(role="label", name=title)
        # The details page's own controls take the focus; Escape goes back.
        tab_to(app, lambda n: n.name == "Reproducir")
        app.key("Escape")
        wait_home(app)

        # The bottom bar: to the "Películas" tab, Space chooses it.
        tab_to(app, lambda n: n.role == "check box" and n.name == "Películas")
        app.key("space")
        wait_until(lambda: "checked" in app.find(role="check box", name="Películas").states, 10,
                   what="the movies tab chosen")
        grid = app.find(role="list", name="Películas", timeout=20)
        # Into the grid; the arrows move between posters; Select opens one.
        tab_to(app, lambda n: n.role == "list" and n.name == "Películas")

        def current():
            items = [n for n in grid.find_all(role="list item") if "focused" in n.states]
            return items[0].name if items else None

        first = wait_until(current, 10, what="a current poster in the grid")
        app.key("Right")
        second = wait_until(lambda: current() if current() != first else None, 10,
                            what="Right to move to the next poster")
        app.key("Select")
        app.find(role="label", name="Sinopsis", timeout=20)
        app.find(role="label", name=second)
        # "Atrás" goes back on Return as on a click.
        tab_to(app, lambda n: n.name == "Atrás")
        app.key("Return")
        app.find(role="list", name="Películas", timeout=20)
        self.assertTrue(grid)
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
