"""A new account: sign-up with e-mail and password, its first profile, a
second profile with a picture of its own chosen in the system's open
dialog, and a favourite kept on that profile."""

import os
import re

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import acc_steps as acc
from reelvane_e2e import steps


class SignUp(Scenario):
    keyring = True

    def test_profiles_picture_favourite(self):
        app = self.launch()
        acc.open_auth_from_menu(app)
        acc.sign_up(app, "Marta Ruiz", "marta@example.com", "secreto1")

        # The chooser with the account's first profile, named at sign-up.
        steps.profile_tile(app, "Marta Ruiz", timeout=30)
        uid = acc.user_id(self, "marta@example.com")
        first, = acc.wait_rows(self, "cuenta_perfiles", bool, "user_id=eq." + uid)
        self.assertEqual((first["nombre"], first["avatar_url"]), ("Marta Ruiz", "/avatars/red.png"))

        # A second profile with a picture from disk.
        steps.settled(app.find(name="Agregar Perfil", role="push button")).click()
        app.find(name="Crear Perfil", role="filler", timeout=15)
        picture = os.path.join(self.root, "pictures", "peques.png")
        acc.write_png(picture)
        steps.settled(app.find(name="Cambiar foto de perfil")).click()
        acc.pick_file(app, picture)
        acc.field(app, "Nombre del Perfil").set_text("Peques")
        app.find(role="push button", name="Crear Perfil").press()
        steps.profile_tile(app, "Peques", timeout=20)
        app.wait_gone(name="Crear Perfil", role="filler")

        profiles = acc.rows(self, "cuenta_perfiles", "user_id=eq.%s&order=id" % uid)
        self.assertEqual([p["nombre"] for p in profiles], ["Marta Ruiz", "Peques"])
        avatar = profiles[1]["avatar_url"]
        m = re.fullmatch(re.escape(self.backend.url) + r"/catalogue/storage/v1/object/public/avatars/(%s/\d+\.png)"
                         % re.escape(uid), avatar)
        self.assertTrue(m, avatar)
        stored = self.control.storage("catalogue", "avatars", m.group(1))
        self.assertTrue(stored and stored.startswith(b"\x89PNG"), "the stored object is not the picture")
        upload, = [r for r in self.control.requests() if r["method"] == "POST" and m.group(1) in r["path"]]
        self.assertEqual(upload["headers"].get("content-type"), "image/png")

        # Choosing it opens the catalogue; a favourite from a details page.
        steps.choose_profile(app, "Peques")
        title = acc.open_details_from_home(app)
        page = app.find(role="filler", name=title, timeout=30)
        page.find(role="push button", name="Mi Lista", timeout=30).press()
        app.find(role="push button", name="En Mi Lista", timeout=15)
        fav, = acc.wait_rows(self, "user_favorites", bool, "user_id=eq." + uid)
        self.assertEqual(fav["profile_id"], profiles[1]["id"])

        # "Mi Lista" from the home page's bar lists it.
        app.find(role="push button", name="Atrás").press()
        app.find(role="push button", name="Mi Lista", timeout=15).press()
        grid = app.find(name="Mi Lista", role="list", timeout=20)
        grid.find(name=title, timeout=20)
        self.assertNoCrash(app)

        # Quit and start again: the stored session leads to the chooser,
        # and the chosen profile's favourite is still there.
        app.quit()
        self.assertNotIn("kept in memory only", app.log_text())
        app = self.launch()
        steps.profile_tile(app, "Marta Ruiz", timeout=40)
        self.assertFalse(app.exists(role="push button", name="Iniciar Sesión"))
        steps.choose_profile(app, "Peques")
        app.find(name="Destacados", timeout=40)
        app.find(role="push button", name="Mi Lista", timeout=15).press()
        app.find(name="Mi Lista", role="list", timeout=20).find(name=title, timeout=20)
        app.find(role="push button", name="Atrás").press()

        # Deleting the second profile, from the chooser's managing mode.
        steps.settled(app.find(name="Cambiar perfil", timeout=15)).click()
        steps.chooser(app)
        app.find(role="push button", name="Editar").press()
        app.find(name="Administrar Perfiles", timeout=10)
        steps.settled(steps.profile_tile(app, "Peques")).click()
        app.find(role="filler", name="Configuración de Cuenta", timeout=15)
        app.find(role="push button", name="Eliminar Perfil").press()
        app.find(name="¿Eliminar Perfil?", timeout=10)
        app.find(role="push button", name="Eliminar").press()
        app.wait_gone(role="filler", name="Configuración de Cuenta", timeout=20)
        wait_until(lambda: not app.exists(name="Peques", under=steps.chooser(app).handle), 20,
                   what="the deleted profile's tile to go")
        steps.profile_tile(app, "Marta Ruiz")
        left = acc.rows(self, "cuenta_perfiles", "user_id=eq." + uid)
        self.assertEqual([p["nombre"] for p in left], ["Marta Ruiz"])
        self.assertEqual(acc.rows(self, "user_favorites", "profile_id=eq.%s" % profiles[1]["id"]), [])
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
