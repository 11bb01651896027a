"""An account whose profiles are named with markup and script: the names
show as the characters they are on the profile chooser, in the side menu's
header, in the profile editor, on the help form and as the author of a chat
message, in tool tips too; nothing is fetched for the image address a name
holds."""

import re

from reelvane_e2e import Scenario, main
from reelvane_e2e.brw_steps import wait_home
from reelvane_e2e.flt_steps import act_on, message, open_chat, post, tool_tip
from reelvane_e2e.steps import choose_profile, chooser, menu_entry, open_menu, profile_tile, settled, sign_in

EMAIL, PASSWORD = "marcas@reelvane.test", "marcas-clave-1"
BOLD, IMAGE, ENTITIES = "<b>Ana</b>", "<img src=x onerror=alert(1)>", "&lt;i&gt;"


def shows_as_written(label, text):
    """Whether a label's text is `text`, or its start cut short with an
    ellipsis (never the text with its tags taken out)."""
    name = label.name
    if name.endswith("…"):
        return len(name) > 4 and text.startswith(name[:-1])
    return name == text


class HostileProfileNames(Scenario):
    keyring = True

    def setUp(self):
        super().setUp()
        user = self.control.create_user(EMAIL, PASSWORD, {"display_name": BOLD, "full_name": BOLD})
        self.control.insert_rows("catalogue", "cuenta_perfiles", [
            {"user_id": user["id"], "nombre": name, "avatar_url": "/avatars/green.png"}
            for name in (BOLD, IMAGE, ENTITIES)])
        self.control.clear_requests()

    def signed_in(self):
        """Home, the sign-in screen from the side menu, the account: the chooser."""
        app = wait_home(self.launch())
        menu_entry(app, "Iniciar Sesión / Registro").click()
        sign_in(app, EMAIL, PASSWORD, profile=None)
        chooser(app)
        return app

    def assert_nothing_fetched_for_markup(self, app):
        for r in self.control.requests():
            where = r["path"] + "?" + r["query"]
            self.assertFalse(re.search(r"onerror|alert|<|%3C|/x$", where, re.I), r)
        self.assertEqual([], self.opener.opened())
        self.assertNoCrash(app)

    def assert_header_shows(self, app, name):
        menu = open_menu(app)
        label = settled(app.find(role="label", name_re=r"^" + re.escape(name[:4]), under=menu.handle, timeout=15))
        self.assertTrue(shows_as_written(label, name), label.name)
        return menu

    def test_chooser_menu_header_and_editor(self):
        app = self.signed_in()
        for name in (BOLD, IMAGE, ENTITIES):
            with self.subTest(tile=name):
                label = settled(profile_tile(app, name)).find(role="label", name_re=r"^" + re.escape(name[:4]))
                self.assertTrue(shows_as_written(label, name), label.name)
        app.screenshot("chooser")
        choose_profile(app, BOLD)
        wait_home(app)

        menu = self.assert_header_shows(app, BOLD)
        app.screenshot("menu-header")
        settled(app.find(name="Editar perfil", under=menu.handle)).click()
        app.find(role="filler", name="Configuración de Cuenta", timeout=20)
        self.assertEqual(app.find(role="text", name="Nombre del Perfil", timeout=20).text, BOLD)
        app.find(role="push button", name="Atrás").press()
        app.wait_gone(role="filler", name="Configuración de Cuenta", timeout=20)

        # The home page's avatar leads back to the chooser; another profile.
        settled(app.find(name="Cambiar perfil", timeout=20)).click()
        choose_profile(app, IMAGE)
        wait_home(app)
        self.assert_header_shows(app, IMAGE)
        app.screenshot("menu-header-image")
        self.assert_nothing_fetched_for_markup(app)

    def test_help_form_and_chat_author(self):
        app = self.signed_in()
        choose_profile(app, BOLD)
        wait_home(app)

        menu_entry(app, "Soporte & Ayuda").press()
        sender = "Enviando como: %s (%s)" % (BOLD, EMAIL)
        label = app.find(role="label", name=sender, timeout=20)
        self.assertEqual(tool_tip(app, label), sender)
        app.screenshot("help-sender")
        app.find(role="push button", name="Atrás").press()
        wait_home(app)

        open_chat(app)
        text = "Hola, soy un perfil con <i>marcas</i>"
        post(app, text)
        item = message(app, BOLD, text)
        stored = self.control.rows("catalogue", "recomendaciones_chat", "select=user_name,mensaje&user_name=eq." +
                                   BOLD.replace("<", "%3C").replace(">", "%3E").replace("/", "%2F"))
        self.assertEqual([(r["user_name"], r["mensaje"]) for r in stored], [(BOLD, text)])
        # Answering it names the author and quotes the message as written.
        act_on(app, item, "Responder").press()
        app.find(role="label", name="@%s " % BOLD, timeout=10)
        quote = app.find(role="label", name=': "%s"' % text)
        self.assertEqual(tool_tip(app, quote), ': "%s"' % text)
        app.screenshot("chat-reply")
        self.assert_nothing_fetched_for_markup(app)


if __name__ == "__main__":
    main()
