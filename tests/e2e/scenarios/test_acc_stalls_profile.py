"""A backend that never answers a profile's save or its picture's upload:
the editor leaves its busy state within its time-out, says so, and keeps the
name and the picture, so that saving again works once the backend answers."""

import os

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import acc_steps as acc
from reelvane_e2e import steps

# The editor waits 15 s for each answer; the margin is for a loaded machine.
GIVE_UP = 30


class ProfileStalls(Scenario):
    keyring = True

    def _new_profile_form(self, app, picture=None):
        acc.sign_in_and_choose(app, "Ana")
        steps.menu_entry(app, "Configurar Perfil").click()
        app.find(role="filler", name="Crear Perfil", timeout=20)
        if picture:
            acc.write_png(picture)
            steps.settled(app.find(name="Cambiar foto de perfil")).click()
            acc.pick_file(app, picture)
        acc.field(app, "Nombre del Perfil").set_text("Invitados")
        return app.find(role="push button", name="Crear Perfil")

    def _stalls_then_saves(self, app, button):
        button.press()
        wait_until(lambda: not button.has_state("enabled"), 10, what="the save to be busy")
        app.find(name_re=r"^Error al guardar: ", timeout=GIVE_UP)
        wait_until(lambda: button.has_state("enabled"), 10, what="the save button to be enabled again")
        self.assertEqual(acc.field(app, "Nombre del Perfil").text, "Invitados")
        self.control.clear_faults()
        button.press()
        app.wait_gone(role="filler", name="Crear Perfil", timeout=20)
        rows = acc.wait_rows(self, "cuenta_perfiles", bool, "nombre=eq.Invitados")
        self.assertEqual(len(rows), 1)
        return rows[0]

    def test_save_never_answered(self):
        app = self.launch()
        button = self._new_profile_form(app)
        self.control.set_fault("/catalogue/rest/v1/cuenta_perfiles", "never", method="POST")
        row = self._stalls_then_saves(app, button)
        self.assertEqual(row["avatar_url"], "/avatars/red.png")
        self.assertNoCrash(app)

    def test_upload_never_answered(self):
        app = self.launch()
        button = self._new_profile_form(app, os.path.join(self.root, "pictures", "invitados.png"))
        self.control.set_fault("/catalogue/storage/v1/object/avatars/*", "never")
        row = self._stalls_then_saves(app, button)
        # The picture picked before the stall is the one uploaded on the retry.
        prefix = self.backend.url + "/catalogue/storage/v1/object/public/avatars/"
        self.assertTrue(row["avatar_url"].startswith(prefix), row["avatar_url"])
        stored = self.control.storage("catalogue", "avatars", row["avatar_url"][len(prefix):])
        self.assertTrue(stored and stored.startswith(b"\x89PNG"), "the picture is not in storage")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
