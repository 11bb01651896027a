"""The account's password changed in the account settings: the old one is
refused afterwards, the new one signs in."""

import json

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import acc_steps as acc
from reelvane_e2e import steps

NEW = "Nueva2025x"


class PasswordChange(Scenario):
    keyring = True
    def test_change_then_sign_in_with_the_new_one(self):
        app = self.launch()
        acc.sign_in_and_choose(app, "Ana")
        settings = acc.open_account_settings(app)
        settings.find(name="Cambiar Contraseña", role="label")
        button = settings.find(role="push button", name="Cambiar Contraseña")
        acc.fill(app, {"Contraseña Actual": steps.SAMPLE_PASSWORD, "Nueva Contraseña": NEW,
                       "Confirmar Nueva Contraseña": NEW})
        app.find(name="Seguridad: Fuerte")
        app.find(name_contains="Las contraseñas coinciden")
        wait_until(lambda: button.has_state("enabled"), 10, what="the change button to be enabled")
        button.press()
        app.find(name="Contraseña actualizada exitosamente", timeout=20)
        for label in ("Contraseña Actual", "Nueva Contraseña", "Confirmar Nueva Contraseña"):
            self.assertEqual(acc.field(app, label).text, "", label)
        sent, = self.control.requests(path="/web/api/user/change-password")
        self.assertEqual(json.loads(sent["body"]), {"newPassword": NEW, "currentPassword": steps.SAMPLE_PASSWORD})
        self.assertTrue(sent["headers"].get("authorization", "").startswith("Bearer "))

        # Signed out from the chooser, the old password is refused with the
        # screen's own text and the typed values stay.
        app.find(role="push button", name="Atrás").press()
        steps.menu_entry(app, "Cambiar Perfil / Cuenta").click()
        app.find(role="push button", name="Cerrar Sesión", timeout=20).press()
        app.find(role="push button", name="Iniciar Sesión", timeout=20)
        steps.sign_in(app, steps.SAMPLE_EMAIL, steps.SAMPLE_PASSWORD, profile=None)
        app.find(name="Correo o contraseña incorrectos.", timeout=20)
        self.assertEqual(acc.field(app, "Email").text, steps.SAMPLE_EMAIL)
        self.assertFalse(app.exists(name="¿Quién está viendo?"))

        steps.sign_in(app, steps.SAMPLE_EMAIL, NEW, profile=None)
        steps.profile_tile(app, "Ana", timeout=30)
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
