"""A grid and a home row scrolled by keyboard keep their place through the catalogue's own
periodic recomputation of its rows (every 180 s, for real): the current title keeps the focus
and the first card in view stays the first card in view."""

import time

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import tab_to, wait_home

RECOMPUTED = r"PROVIDER: Refreshing dynamic content \(3m cycle\)"


def place(app, view):
    """(the focused card's name, the first card in view's name) of a list
    view: its cards as the accessibility tree shows them, in reading order."""
    lx, ly, lw, lh = view.refresh().extents
    cards = []
    for n in app.find_all(role="list item", under=view.handle):
        x, y, w, h = n.extents
        # In view: its middle inside the list.
        if lx <= x + w // 2 < lx + lw and ly <= y + h // 2 < ly + lh:
            cards.append((y // max(1, h // 2), x, n))
    cards.sort(key=lambda c: (c[0], c[1]))
    focused = [n.name for n in app.find_all(role="list item", under=view.handle) if "focused" in n.states]
    return (focused[0] if focused else None, cards[0][2].name if cards else None)


def settled_place(app, view, what):
    """place() once the view has a current card and a first card in view."""
    return wait_until(lambda: (lambda p: p if p[0] and p[1] else None)(place(app, view)), 10, what=what)


def choose_tab(app, name):
    """The bottom bar's tab `name`, reached and chosen by keyboard."""
    tab_to(app, lambda n: n.role == "page tab" and n.name == name, limit=80)
    app.key("space")
    wait_until(lambda: "selected" in app.find(role="page tab", name=name).states, 10, what="the tab %r chosen" % name)


class InPlace(Scenario):
    def test_grid_and_home_row_keep_their_place(self):
        app = wait_home(self.launch())
        # The movies grid: into it by keyboard, three rows down.
        choose_tab(app, "Películas")
        grid = app.find(role="list", name="Películas", timeout=20)
        tab_to(app, lambda n: n.role == "list" and n.name == "Películas", limit=80)
        for _ in range(3):
            app.key("Down")
            time.sleep(0.3)
        grid_before = settled_place(app, grid, "a current poster in the grid")
        self.assertNotEqual(grid_before[0], grid_before[1], "the grid scrolled: its first poster in view is another")

        # Home: into the trending row by keyboard, twelve cards to the right.
        choose_tab(app, "Inicio")
        wait_home(app)
        row = app.find(role="list", name="Tendencias", timeout=20)
        tab_to(app, lambda n: n.role == "list" and n.name == "Tendencias", limit=80)
        for _ in range(12):
            app.key("Right")
            time.sleep(0.2)
        row_before = settled_place(app, row, "a current card in the row")
        self.assertNotEqual(row_before[1], app.find_all(role="list item", under=row.handle, showing=False)[0].name,
                            "the row scrolled sideways")
        app.screenshot("before")

        # The catalogue works its rows out again (a notification to every page).
        app.wait_log(RECOMPUTED, timeout=240)
        time.sleep(2)
        app.screenshot("after")
        self.assertEqual(place(app, row), row_before)
        focused = app.focused()
        self.assertEqual((focused.role, focused.name), ("list", "Tendencias"), "the keyboard focus stays in the row")

        # Back to the grid: the same poster first in view, and the focus back
        # in it lands on the same poster.
        choose_tab(app, "Películas")
        tab_to(app, lambda n: n.role == "list" and n.name == "Películas", limit=80)
        self.assertEqual(settled_place(app, grid, "the grid's current poster"), grid_before)
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
