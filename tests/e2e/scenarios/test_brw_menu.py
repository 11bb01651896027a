"""The side menu opens every entry; the help form sends a message."""

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import private_use_names, service_rows, wait_home
from reelvane_e2e.steps import menu_entry, sign_in

# Each entry of the menu as a guest and what its page shows.
ENTRIES = [
    ("TV en Vivo (512 Canales)", dict(role="label", name_re=r"^\d+ Canales$")),
    ("Mi Cine Personal", dict(role="label", name="Tu lista está vacía")),
    ("Mis Descargas", dict(role="label", name="Sin descargas aún")),
    ("Guía de Bienvenida", dict(name="Tu Refugio Cinematográfico")),
    ("Vídeo Tutoriales", dict(role="push button", name="Cómo descargar la App")),
    ("Iniciar Sesión / Registro", dict(role="push button", name="Continuar con Google")),
    ("Soporte & Ayuda", dict(role="label", name="Atención al Cliente & Feedback")),
]


class SideMenu(Scenario):
    def test_every_entry_opens_and_closes(self):
        app = wait_home(self.launch())
        for entry, landmark in ENTRIES:
            with self.subTest(entry=entry):
                menu_entry(app, entry).press()
                app.find(timeout=20, **landmark)
                self.assertEqual([], [repr(n) for n in private_use_names(app)], "controls named by an icon glyph")
                app.screenshot(entry.split(" ")[0])
                # Back to the home page: the page's back control, or Escape
                # (the dialog; the live page's full-screen player first).
                for _ in range(3):
                    back = app.find(role="push button", name="Atrás", timeout=2, required=False)
                    if back is not None:
                        back.press()
                    else:
                        app.key("Escape")
                    if app.find(name="Destacados", timeout=3, required=False):
                        break
                app.find(name="Destacados", timeout=10)
        self.assertNoCrash(app)

    def test_help_form_sends_a_message(self):
        app = wait_home(self.launch())
        menu_entry(app, "Soporte & Ayuda").press()
        # As a guest the form asks for a session first.
        app.find(role="label", name="Sesión requerida", timeout=20)
        app.find(role="push button", name="Entrar").press()
        sign_in(app)
        # Signing in from a page leads back home; the form is open to the user now.
        wait_home(app)
        menu_entry(app, "Soporte & Ayuda").press()
        app.find(role="label", name="Atención al Cliente & Feedback", timeout=20)
        self.assertFalse(app.exists(role="label", name="Sesión requerida"))
        app.find(role="radio button", name="Queja").press()
        message = "La pelicula <i>Rio Salvaje</i> se corta a los 10 minutos & no vuelve"
        app.find(name="Tu mensaje").type_into(message)
        app.find(role="push button", name="Enviar a Soporte").press()
        app.find(role="push button", name="Enviar otro mensaje", timeout=20)
        rows = wait_until(lambda: [r for r in service_rows(self, "catalogue", "support_messages")
                                   if r.get("message") == message or message in str(r)], 15,
                          what="the support message row")
        self.assertEqual(len(rows), 1, rows)
        self.assertIn("ana@reelvane.test", str(rows[0]))
        app.screenshot("sent")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
