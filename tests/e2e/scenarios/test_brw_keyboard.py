"""Keyboard-only walks, as a keyboard or screen-reader user goes: nothing but key events
(xdotool), never an accessibility action. Tab and the arrows move the focus, Return, Space
and Select (the remote's key) activate, Escape goes back. From the first start to a
title's details page through every list (a home row, the Top 10 row, the carousel, each
grid, the search), back with Escape and with "Atrás" by Return; the tab bar's tabs and the
side menu by keys, the focus coming back where it was."""

import time

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import choose_tab, tab_to, wait_home


def focused_name(app):
    node = app.focused()
    return node.name if node else None


def details_of(app, title):
    """The details page of `title` is shown (reached by a key); its node."""
    app.find(role="label", name="Sinopsis", timeout=20)
    return app.find(role="heading", name=title, timeout=10)


class KeyboardOnly(Scenario):
    def current_item(self, view):
        items = [n for n in view.find_all(role="list item") if "focused" in n.states]
        return items[0].name if items else None

    def open_from_list(self, app, view_name, back="Escape"):
        """Tab into the list `view_name`, Right to its second item, Return:
        the details page of that item; then back to the list."""
        view = tab_to(app, lambda n: n.role == "list" and n.name == view_name)
        # Entering the list makes its first item the current one, which a
        # reader hears; Right goes to the second.
        first = wait_until(lambda: self.current_item(view), 10, what="a current item in %r" % view_name)
        app.key("Right")
        second = wait_until(lambda: (lambda c: c if c and c != first else None)(self.current_item(view)), 10,
                            what="Right to move to the next item of %r" % view_name)
        app.key("Return")
        details_of(app, second)
        if back == "Escape":
            app.key("Escape")
        else:
            tab_to(app, lambda n: n.role == "push button" and n.name == "Atrás")
            app.key("Return")
        # Back on the list, which has the keyboard again.
        wait_until(lambda: focused_name(app) == view_name or
                   (app.focused() is not None and app.focused().role == "list item"), 15,
                   what="the focus back on %r" % view_name)
        return second

    def test_tab_bar_and_side_menu_by_keys(self):
        app = wait_home(self.launch())
        # The page reads from the top: the app bar, the carousel's button, then the Top 10.
        stops = []
        for _ in range(7):
            app.key("Tab")
            time.sleep(0.15)
            stops.append(focused_name(app))
        self.assertEqual(["Menú", "Buscar", "Estrenos Recientes", "Mi Lista", "Cambiar perfil"], stops[:5])
        self.assertRegex(stops[5], r"^Ver ahora: .+")
        self.assertRegex(stops[6], r"^Top 1: .+")

        # The bar's tabs are page tabs, the shown one selected; choosing one
        # by Space names the page it shows.
        tabs = app.find_all(role="page tab")
        self.assertEqual(["Inicio", "Películas", "Series", "Anime", "TV en Vivo", "Chat", "Buscar"],
                         [t.name for t in tabs])
        self.assertEqual(["Inicio"], [t.name for t in tabs if "selected" in t.states])
        self.assertEqual([], [t.name for t in tabs if "checked" in t.states or "checkable" in t.states])
        choose_tab(app, "Películas")
        self.assertNotIn("selected", app.find(role="page tab", name="Inicio").states)
        self.assertEqual("Películas", focused_name(app))
        app.find(role="notification", name="Películas", timeout=10)
        choose_tab(app, "Inicio")
        wait_home(app)

        # The side menu: Return on "Menú" opens a dialog with the focus on its
        # first entry; Tab goes round the menu only; Escape gives the focus back.
        opener = tab_to(app, lambda n: n.role == "push button" and n.name == "Menú")
        app.key("Return")
        menu = app.find(role="dialog", name="Menú", timeout=15)
        entries = {n.name for n in menu.find_all(role="push button")}
        self.assertIn("TV en Vivo (512 Canales)", entries)
        wait_until(lambda: focused_name(app) == "TV en Vivo (512 Canales)", 10, what="the menu's first entry focused")
        seen = []
        for key in ["Tab"] * (len(entries) + 2) + ["shift+Tab"] * 3:
            app.key(key)
            time.sleep(0.15)
            seen.append(focused_name(app))
        self.assertEqual([], [s for s in seen if s not in entries], "Tab left the open menu")
        self.assertGreater(len(set(seen)), 2)
        app.key("Escape")
        app.wait_gone(role="dialog", name="Menú", timeout=15)
        wait_until(lambda: focused_name(app) == opener.name and app.focused().role == "push button", 10,
                   what="the focus back on the menu button")
        self.assertNoCrash(app)

    def test_every_list_opens_a_title_by_keys(self):
        app = wait_home(self.launch())
        # The carousel's button says what it opens.
        watch = tab_to(app, lambda n: n.name.startswith("Ver ahora: "))
        featured = watch.name.split(": ", 1)[1]
        app.key("Return")
        details_of(app, featured)
        # The carousel's time to move on (5 s) passes while the page is over
        # it: the keyboard comes back to the button it left all the same.
        time.sleep(6)
        app.key("Escape")
        wait_until(lambda: focused_name(app) == watch.name, 15, what="the focus back on the carousel's button")

        # The Top 10 row: the arrows go from card to card.
        card = tab_to(app, lambda n: n.name.startswith("Top 1: "))
        app.key("Right")
        second = wait_until(lambda: (lambda n: n if n and n.startswith("Top 2: ") else None)(focused_name(app)), 10,
                            what="Right to the second Top 10 card")
        app.key("Left")
        wait_until(lambda: focused_name(app) == card.name, 10, what="Left back to the first card")
        app.key("Right")
        wait_until(lambda: focused_name(app) == second, 10, what="Right to the second card again")
        app.key("Return")
        details_of(app, second.split(": ", 1)[1])
        # Back with "Atrás", by Return.
        tab_to(app, lambda n: n.role == "push button" and n.name == "Atrás")
        app.key("Return")
        wait_until(lambda: focused_name(app) == second, 15, what="the focus back on the card")

        # A home row: named as its header reads.
        self.open_from_list(app, "Tendencias")

        # Each grid, from its tab.
        for tab, grid in (("Películas", "Películas"), ("Series", "Series"), ("Anime", "Anime")):
            choose_tab(app, tab)
            app.find(role="list", name=grid, timeout=20)
            self.open_from_list(app, grid, back="Atrás" if tab == "Series" else "Escape")

        # The search: the field is reached by Tab, typed into, and Tab goes on to the results.
        choose_tab(app, "Buscar")
        field = tab_to(app, lambda n: n.role == "text" and n.name == "Buscar películas, series...")
        self.assertIn("focused", field.states)
        app.type("a")
        app.find(role="list", name="Resultados", timeout=20)
        self.open_from_list(app, "Resultados")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
