"""The help pages' tabs turn with a sideways drag and a sideways scroll of
the pointer (X's buttons 6 and 7, as a touchpad or a tilting wheel sends
them), not only with a click on the tab bar; a reader is told which tab is
the selected one."""

import time

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import wait_home
from reelvane_e2e.steps import menu_entry

# A label that shows only while its tab is the current one.
HELP = {"Contacto": "Atención al Cliente & Feedback", "Docs": "Temas de ayuda", "Redes": "Redes Sociales Oficiales"}
GUIDE = {"tv": "Instalación en Smart TV", "pc": "Instalación en PC / Computadora"}


def showing(app, landmark, timeout=10):
    return app.find(role="label", name=landmark, timeout=timeout)


def selected_tab(app, names):
    """The page tab a reader is told is the selected one (one at most)."""
    chosen = [n for n in names if app.find(role="page tab", name=n).has_state("selected")]
    assert len(chosen) <= 1, chosen
    return chosen[0] if chosen else None


def wait_selected(app, names, name):
    wait_until(lambda: selected_tab(app, names) == name, 10, what="page tab %r selected" % name)


class HelpSwipe(Scenario):
    def test_help_tabs_follow_drags_and_sideways_scrolls(self):
        app = wait_home(self.launch())
        menu_entry(app, "Soporte & Ayuda").press()
        header = showing(app, HELP["Contacto"], timeout=20)
        wait_selected(app, list(HELP), "Contacto")
        app.screenshot("contact")
        x, y, w, h = header.extents
        # A drag to the left from the form's header: the documentation.
        app.drag(x + w // 2 + 150, y + h // 2, x + w // 2 - 150, y + h // 2)
        heading = showing(app, HELP["Docs"])
        self.assertFalse(app.exists(role="label", name=HELP["Contacto"]))
        wait_selected(app, list(HELP), "Docs")
        app.screenshot("docs")
        # A sideways scroll to the right over the page: the social channels,
        # one page for the whole scroll.
        hx, hy = heading.center()
        app.desktop.xdotool("mousemove", "--sync", hx, hy + 60)
        app.desktop.xdotool("click", "--repeat", "3", "--delay", "30", 7)
        showing(app, HELP["Redes"])
        wait_selected(app, list(HELP), "Redes")
        app.screenshot("social")
        # And back to the left after a pause.
        time.sleep(0.6)
        app.desktop.xdotool("click", 6)
        showing(app, HELP["Docs"])
        self.assertNoCrash(app)

    def test_install_guide_tabs_follow_a_drag(self):
        app = wait_home(self.launch())
        menu_entry(app, "Vídeo Tutoriales").press()
        app.find(role="push button", name="Instalar en Smart TV y PC", timeout=20)
        app.screenshot("tutorials")
        app.find(role="push button", name="Instalar en Smart TV y PC").press()
        header = showing(app, GUIDE["tv"], timeout=20)
        app.screenshot("guide")
        x, y, w, h = header.extents
        app.drag(x + w + 200, y + h // 2, x, y + h // 2)
        showing(app, GUIDE["pc"])
        self.assertFalse(app.exists(role="label", name=GUIDE["tv"]))
        wait_selected(app, ["Smart TV 📺", "PC / Windows 💻"], "PC / Windows 💻")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
