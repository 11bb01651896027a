"""The update dialog at start: optional (later, or the download page) and
forced (no way past it); an update address that is not a web address opens
nothing."""

import json

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import wait_home


class UpdateDialog(Scenario):
    def offer(self, version, force, url=None):
        url = url or self.backend.url + "/site/descargar#descargas"
        self.control.sql("anime", "UPDATE app_config SET value = ? WHERE key = 'android_version'",
                         [json.dumps({"latest_version": version, "url": url, "force_update": force})])
        return url

    def test_optional_update_opens_the_download_page_or_waits(self):
        url = self.offer("9.0.0", False)
        app = self.launch()
        dialog_title = app.find(name="Nueva Versión Disponible", timeout=30)
        self.assertTrue(dialog_title)
        app.find(name_contains="La versión 9.0.0 está lista para descargar")
        app.find(role="push button", name="Actualizar").press()
        wait_until(lambda: url in self.opener.opened(), 15, what="the download page handed to the opener")
        # "Actualizar" leaves the dialog open; "Más tarde" goes on to home.
        app.find(role="push button", name="Más tarde").press()
        wait_home(app)
        self.assertFalse(app.exists(name="Nueva Versión Disponible"))
        self.assertNoCrash(app)

    def test_forced_update_cannot_be_passed(self):
        url = self.offer("9.0.0", True)
        app = self.launch()
        app.find(name="Nueva Versión Disponible", timeout=30)
        self.assertFalse(app.exists(role="push button", name="Más tarde"))
        # Neither Escape nor a click outside closes it.
        app.key("Escape")
        x, y, w, h = app.find(name="Reel Vane Desktop", showing=False).extents
        app.click_at(x + 20, y + h - 20)
        app.find(name="Nueva Versión Disponible", timeout=5)
        self.assertFalse(app.exists(name="Destacados"))
        app.find(role="push button", name="Actualizar").press()
        wait_until(lambda: url in self.opener.opened(), 15, what="the download page handed to the opener")
        app.find(name="Nueva Versión Disponible")
        self.assertFalse(app.exists(name="Destacados"))
        self.assertNoCrash(app)

    def test_update_address_that_is_not_a_web_address_opens_nothing(self):
        self.offer("9.0.0", False, url="file:///etc/passwd")
        app = self.launch()
        app.find(name="Nueva Versión Disponible", timeout=30)
        app.find(role="push button", name="Actualizar").press()
        app.wait_log(r"Error launching update URL", timeout=15)
        self.assertEqual([], self.opener.opened())
        app.find(role="push button", name="Más tarde").press()
        wait_home(app)

    def test_no_dialog_when_up_to_date(self):
        self.offer("1.1.0", True)
        app = wait_home(self.launch())
        self.assertFalse(app.exists(name="Nueva Versión Disponible"))


if __name__ == "__main__":
    main()
