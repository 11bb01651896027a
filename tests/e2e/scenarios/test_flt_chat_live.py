"""Two people in the community chat on two desktops, signed in through the
screen: a message, a reply and a like of one show on the other's screen
live; a guest reads along behind the lock card."""

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import wait_home
from reelvane_e2e.flt_steps import chat_signed_in, make_user, open_chat, post


class ChatBetweenTwo(Scenario):
    keyring = True

    def test_message_reply_and_like_seen_live_and_by_a_guest(self):
        eva = make_user(self, "eva@reelvane.test", "eva-clave-1", "Eva")
        teo = make_user(self, "teo@reelvane.test", "teo-clave-1", "Teo")
        a = chat_signed_in(self, self.desktop, eva)
        b = chat_signed_in(self, self.new_desktop("b"), teo)

        text = "Alguien vio <b>La Red</b> & le gusto?"
        post(a, text)
        # Plain text on the other screen, without a reload.
        on_b = b.find(name="Eva: " + text, timeout=30)
        stored = self.control.rows("catalogue", "recomendaciones_chat", "select=*&mensaje=eq." + text.replace("&", "%26"))
        self.assertEqual(len(stored), 1)
        self.assertEqual(stored[0]["user_name"], "Eva")

        # Teo replies to it and likes it.
        on_b.find(name="Responder").press()
        b.find(name_contains="Respondiendo a ", timeout=10)
        reply = "Si, el final es muy bueno"
        post(b, reply)
        a.find(name="Teo: " + reply, timeout=30)
        rows = self.control.rows("catalogue", "recomendaciones_chat", "select=*&mensaje=eq." + reply.replace(" ", "%20"))
        self.assertEqual(rows[0]["parent_id"], stored[0]["id"])

        b.find(name="Eva: " + text).find(name="Me gusta, 0").press()
        b.find(name="Eva: " + text).find(name="Quitar me gusta, 1", timeout=20)
        wait_until(lambda: self.control.rows("catalogue", "recomendaciones_likes",
                                             "select=*&recomendacion_id=eq.%s" % stored[0]["id"]), 15,
                   what="the stored like")
        a.find(name="Eva: " + text).find(name="Me gusta, 1", timeout=30)

        # A guest on a third desktop reads both, and gets the lock card.
        guest = open_chat(wait_home(self.launch(desktop=self.new_desktop("guest"))))
        guest.find(name="Eva: " + text, timeout=30)
        guest.find(name="Teo: " + reply, timeout=20)
        guest.find(role="label", name="Únete a la conversación")
        self.assertFalse(guest.exists(role="text", name="Mensaje"))
        for app in (a, b, guest):
            self.assertNoCrash(app)


if __name__ == "__main__":
    main()
