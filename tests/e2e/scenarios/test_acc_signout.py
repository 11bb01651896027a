"""Signing out from the side menu's account entry: back to a guest, also
after a restart."""

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import acc_steps as acc
from reelvane_e2e import steps


class SignOut(Scenario):
    keyring = True

    def test_sign_out_back_to_guest(self):
        app = self.launch()
        acc.sign_in_and_choose(app, "Ana")
        steps.menu_entry(app, "Cambiar Perfil / Cuenta").click()
        app.find(role="push button", name="Cerrar Sesión", timeout=20).press()
        app.find(role="push button", name="Iniciar Sesión", timeout=20)
        wait_until(lambda: self.control.requests(path="/catalogue/auth/v1/logout"), 15,
                   what="the session to be ended at the service")
        app.find(role="push button", name="Cancelar").press()
        app.find(name="Destacados", timeout=30)
        steps.menu_entry(app, "Iniciar Sesión / Registro")
        self.assertFalse(app.exists(name="Cambiar Perfil / Cuenta"))
        self.assertFalse(app.exists(name="Editar perfil"))
        app.key("Escape")

        # The stored session went with the sign-out: a new start is a guest's.
        app.quit()
        app = self.launch()
        app.find(name="Destacados", timeout=40)
        self.assertFalse(app.exists(name="¿Quién está viendo?"))
        steps.menu_entry(app, "Iniciar Sesión / Registro")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
