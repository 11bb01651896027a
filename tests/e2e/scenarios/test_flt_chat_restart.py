"""The chat between two desktops goes on after the backend restarts (same
port and data) and with access tokens that expire within a minute: the
sessions are renewed and the live messages keep coming."""

import time

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.flt_steps import message, chat_signed_in, make_user, post

LIFETIME = 20  # seconds an access token lasts


class ChatThroughRestartAndShortTokens(Scenario):
    keyring = True

    def test_messages_after_restart_and_token_expiry(self):
        self.control.settings(accessTokenLifetime=LIFETIME)
        eva = make_user(self, "eva@reelvane.test", "eva-clave-1", "Eva")
        teo = make_user(self, "teo@reelvane.test", "teo-clave-1", "Teo")
        a = chat_signed_in(self, self.desktop, eva)
        b = chat_signed_in(self, self.new_desktop("b"), teo)
        signed_in_at = time.monotonic()
        post(a, "Antes del corte")
        message(b, "Eva", "Antes del corte", timeout=30)

        # The backend goes away and comes back on the same port and data.
        self.backend.restart()
        self.control = self.backend.control
        a.wait_log(r"Realtime disconnected", timeout=30)
        wait_until(lambda: self.control.realtime()["sockets"] >= 2, 60, interval=1,
                   what="both programs back on the realtime socket")
        post(b, "Despues del corte")
        message(a, "Teo", "Despues del corte", timeout=40)

        # By now the tokens of both sign-ins have expired: each post needs a
        # renewed one, and lands under its author.
        time.sleep(max(0, signed_in_at + LIFETIME + 2 - time.monotonic()))
        post(a, "Con la sesion renovada")
        message(b, "Eva", "Con la sesion renovada", timeout=40)
        rows = self.control.rows("catalogue", "recomendaciones_chat",
                                 "select=user_name,mensaje&mensaje=eq.Con%20la%20sesion%20renovada")
        self.assertEqual([r["user_name"] for r in rows], ["Eva"])
        refreshes = [r for r in self.control.requests("/catalogue/auth/v1/token")
                     if "refresh_token" in (r.get("query") or "")]
        self.assertTrue(refreshes, "no session was renewed")
        for app in (a, b):
            self.assertFalse(app.exists(name_contains="Error al enviar"))
            self.assertNoCrash(app)


if __name__ == "__main__":
    main()
