"""A backend that never answers a sign-in or a password change: the screen
leaves its busy state within its time-out, says so, and keeps what was
typed, so that the same action works once the backend answers again."""

import json

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import acc_steps as acc
from reelvane_e2e import steps

# Each screen waits 15 s for an answer; the margin is for a loaded machine.
GIVE_UP = 30


class AuthStalls(Scenario):
    keyring = True

    def test_sign_in_never_answered(self):
        app = self.launch()
        acc.open_auth_from_menu(app)
        self.control.set_fault("/catalogue/auth/v1/token", "never", method="POST")
        steps.sign_in(app, steps.SAMPLE_EMAIL, steps.SAMPLE_PASSWORD, profile=None)
        button = app.find(role="push button", name="Iniciar Sesión")
        wait_until(lambda: not button.has_state("enabled"), 10, what="the sign-in to be busy")
        app.find(name="Error de conexión. Verifica tu internet e intenta de nuevo.", timeout=GIVE_UP)
        self.assertTrue(button.has_state("enabled"))
        self.assertEqual(acc.field(app, "Email").text, steps.SAMPLE_EMAIL)

        # Pressed again without typing anything: the kept password signs in.
        self.control.clear_faults()
        button.press()
        steps.profile_tile(app, "Ana", timeout=30)
        self.assertNoCrash(app)

    def test_password_change_never_answered(self):
        app = self.launch()
        acc.sign_in_and_choose(app, "Ana")
        settings = acc.open_account_settings(app)
        self.control.set_fault("/web/api/user/change-password", "never")
        acc.fill(app, {"Contraseña Actual": steps.SAMPLE_PASSWORD, "Nueva Contraseña": "Otra2025x",
                       "Confirmar Nueva Contraseña": "Otra2025x"})
        button = settings.find(role="push button", name="Cambiar Contraseña")
        wait_until(lambda: button.has_state("enabled"), 10, what="the change button to be enabled")
        button.press()
        wait_until(lambda: not button.has_state("enabled"), 10, what="the change to be busy")
        app.find(name_re=r"^Error: Network error: no answer", timeout=GIVE_UP)
        wait_until(lambda: button.has_state("enabled"), 10, what="the change button to be enabled again")

        # Pressed again without typing anything: the kept passwords are sent.
        self.control.clear_faults()
        self.control.clear_requests()
        button.press()
        app.find(name="Contraseña actualizada exitosamente", timeout=20)
        sent, = self.control.requests(path="/web/api/user/change-password")
        self.assertEqual(json.loads(sent["body"]), {"newPassword": "Otra2025x", "currentPassword": steps.SAMPLE_PASSWORD})
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
