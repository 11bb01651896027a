"""Every control of the pages with search fields has a name: the magnifier
inside a search field is a picture there, not an unnamed button. The
pictures and rings inside the home page's buttons and the side menu's
entries are those buttons' looks, not unnamed objects of their own. On the
pages a keyboard walk goes through, nothing takes the focus without a name,
no name holds an icon glyph, no button holds another of its name and no
holder is a bare frame; live TV tells each tuning (name and number) and its
channel panel, and keeps the focus off its web view."""

import time

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import (choose_tab, icon_glyph_nodes, open_tab, repeated_controls, tab_to, unnamed_controls,
                                    unnamed_focusables, unnamed_parts, wait_home)
from reelvane_e2e.steps import open_menu, settled


class SearchFieldNames(Scenario):
    def assertAllNamed(self, app, where):
        self.assertEqual([], [repr(n) for n in unnamed_controls(app)], "unnamed controls on " + where)

    def assertNoUnnamedParts(self, app, where, under=None):
        self.assertEqual([], [repr(n) for n in unnamed_parts(app, under)], "unnamed parts of controls on " + where)

    def test_search_and_live_pages_name_every_control(self):
        app = wait_home(self.launch())
        avatar = app.find(role="push button", name="Cambiar perfil")
        self.assertEqual(0, avatar.info["childCount"], "the avatar's picture and ring")
        self.assertNoUnnamedParts(app, "the home page")
        menu = open_menu(app)
        settled(menu)
        self.assertAllNamed(app, "the side menu")
        self.assertNoUnnamedParts(app, "the side menu", under=menu.handle)
        app.screenshot("menu")
        app.key("Escape")
        app.wait_gone(name="Menú", role="dialog", timeout=15)

        open_tab(app, "Buscar")
        field = app.find(role="text", name="Buscar películas, series...", timeout=20)
        app.find(role="label", name="Tendencias", timeout=20)
        self.assertAllNamed(app, "the search page")
        # The magnifier is a picture inside the field, with no action.
        icon = field.find(role="image", timeout=5)
        self.assertEqual([], [a for a in icon.actions if a != "SetFocus"])
        # Typing shows the field's clear control, a named button.
        field.type_into("faro")
        app.find(role="push button", name="Borrar búsqueda", timeout=10)
        self.assertAllNamed(app, "the search page with a query")
        app.screenshot("search")

        open_tab(app, "TV en Vivo")
        app.find(role="label", name_re=r"^\d+ Canales$", timeout=40)
        # The page may open its full-screen player at once: its search
        # field is checked as well as the page's.
        time.sleep(2)
        self.assertAllNamed(app, "the live TV page")
        app.find(role="text", name="Buscar canal...").find(role="image", timeout=5)
        app.screenshot("live")
        self.assertNoCrash(app)

    def assertWalkable(self, app, where):
        self.assertEqual([], [repr(n) for n in unnamed_focusables(app)], "unnamed focus stops on " + where)
        self.assertEqual([], [repr(n) for n in icon_glyph_nodes(app)], "icon glyphs in names on " + where)
        self.assertEqual([], [repr(n) for n in repeated_controls(app)], "repeated controls or bare frames on " + where)

    def test_walked_pages_and_live_tv_by_keys(self):
        app = wait_home(self.launch())
        time.sleep(1)
        self.assertWalkable(app, "the home page")
        card = tab_to(app, lambda n: n.name.startswith("Top 1: "))
        app.key("Return")
        app.find(role="heading", name=card.name.split(": ", 1)[1], timeout=20)
        time.sleep(1)
        self.assertWalkable(app, "the details page")
        app.key("Escape")
        wait_home(app)
        tab_to(app, lambda n: n.role == "push button" and n.name == "Menú")
        app.key("Return")
        settled(app.find(role="dialog", name="Menú", timeout=15))
        self.assertWalkable(app, "the side menu")
        app.key("Escape")
        app.wait_gone(role="dialog", name="Menú", timeout=15)
        for tab in ("Películas", "Series", "Anime", "Chat", "Buscar"):
            choose_tab(app, tab)
            time.sleep(1.5)
            self.assertWalkable(app, "the %s tab" % tab)

        # Live TV, chosen by its tab: the first channel is tuned and said as
        # the top bar shows it; the keys zap and open the panel, each said.
        choose_tab(app, "TV en Vivo")
        app.find(role="notification", name_re=r"^.+, CH 001$", timeout=40)
        player = app.find(name="TV en Vivo a pantalla completa", timeout=20)
        # Without a window manager the web engine's windows take the X
        # keyboard from the program as the page loads; the next key gives it
        # back (the driver does so), and then the player has it.
        app.key("shift")
        wait_until(lambda: app.focused() is not None and app.focused().name == player.name, 15,
                   what="the full-screen player to hold the keyboard")
        self.assertWalkable(app, "live TV in full screen")
        app.key("Right")
        app.find(role="notification", name_re=r"^.+, CH 002$", timeout=15)
        app.key("Return")
        app.find(role="notification", name_re=r"^\d+ Canales$", timeout=15)
        # However the web engine moves, the keyboard stays with the player,
        # never in the page inside the web view.
        time.sleep(3)
        self.assertEqual(player.name, app.focused().name)
        inside_web = [n for n in app.find(name="Canal en vivo", showing=False).find_all(showing=False)
                      if "focused" in n.states and n.role != "document web"]
        self.assertEqual([], [repr(n) for n in inside_web])
        app.key("Left")
        app.find(role="notification", name_re=r"^.+, CH 001$", timeout=15)
        # Escape leaves full screen: the tab that brought it has the focus, not "Inicio".
        app.key("Escape")
        wait_until(lambda: app.focused() is not None and app.focused().role == "page tab" and
                   app.focused().name == "TV en Vivo", 15, what="the focus back on the TV en Vivo tab")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
