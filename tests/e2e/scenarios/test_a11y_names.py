"""Every control of the pages with search fields has a name: the magnifier
inside a search field is a picture there, not an unnamed button. The
pictures and rings inside the home page's buttons and the side menu's
entries are those buttons' looks, not unnamed objects of their own."""

import time

from reelvane_e2e import Scenario, main
from reelvane_e2e.brw_steps import open_tab, unnamed_controls, unnamed_parts, wait_home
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


if __name__ == "__main__":
    main()
