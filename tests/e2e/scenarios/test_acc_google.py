"""Google sign-in: the browser opens the authorize address, the callback
link comes back to the running program, which ends signed in."""

import urllib.parse

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import acc_steps as acc
from reelvane_e2e import steps

CALLBACK = "io.supabase.quorrel://login-callback"
GOOGLE = {"email": "irene.soto@example.com", "metadata": {"full_name": "Irene Soto", "name": "Irene Soto"}}


class GoogleSignIn(Scenario):
    keyring = True

    def test_callback_link_signs_the_running_program_in(self):
        self.control.settings(googleAccount=GOOGLE)
        app = self.launch()
        acc.open_auth_from_menu(app)
        app.find(role="push button", name="Continuar con Google").press()

        # The address handed to the browser: the local project's authorize
        # address for Google, with the program's callback and a PKCE challenge.
        opened = wait_until(lambda: [a for a in self.opener.opened() if "/auth/v1/authorize" in a], 20,
                            what="the authorize address to be opened")
        url = urllib.parse.urlsplit(opened[0])
        query = dict(urllib.parse.parse_qsl(url.query))
        self.assertEqual("%s://%s" % (url.scheme, url.netloc), self.backend.url)
        self.assertEqual(query.get("provider"), "google")
        self.assertEqual(query.get("redirect_to"), CALLBACK)
        self.assertEqual(query.get("code_challenge_method", "").lower(), "s256")
        self.assertTrue(query.get("code_challenge"))
        link = wait_until(self.opener.callbacks, 20, what="the callback link")[0]
        self.assertTrue(link.startswith(CALLBACK + "?code="), link)

        # The running program took the link: the chooser with the profile made
        # from the Google account's name, the account's rows in the backend.
        steps.profile_tile(app, "Irene Soto", timeout=40)
        uid = acc.user_id(self, GOOGLE["email"])
        profile, = acc.wait_rows(self, "cuenta_perfiles", bool, "user_id=eq." + uid)
        self.assertEqual(profile["nombre"], "Irene Soto")

        # A Google account sets a password without giving a current one.
        steps.choose_profile(app, "Irene Soto")
        settings = acc.open_account_settings(app)
        settings.find(role="push button", name="Establecer Contraseña")
        self.assertFalse(app.exists(name="Contraseña Actual", role="password text"))
        self.assertEqual(len([a for a in self.desktop.atspi({"op": "apps"})["apps"] if a["name"] == "Reelvane"]), 1,
                         "the callback's second start stayed running")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
