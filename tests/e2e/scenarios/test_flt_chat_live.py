"""Two people in the community chat on two desktops, signed in through the
screen: a message, a reply and a like of one show on the other's screen
live; a guest reads along behind the lock card."""

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import wait_home
from reelvane_e2e.flt_steps import act_on, chat_signed_in, likes, make_user, message, open_chat, post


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
        on_b = message(b, "Eva", text)
        stored = self.control.rows("catalogue", "recomendaciones_chat", "select=*&mensaje=eq." + text.replace("&", "%26"))
        self.assertEqual(len(stored), 1)
        self.assertEqual(stored[0]["user_name"], "Eva")

        # Teo replies to it and likes it.
        act_on(b, on_b, "Responder").press()
        b.find(name_contains="Respondiendo a ", timeout=10)
        reply = "Si, el final es muy bueno"
        post(b, reply)
        message(a, "Eva", text, reply="Teo: " + reply)
        rows = self.control.rows("catalogue", "recomendaciones_chat", "select=*&mensaje=eq." + reply.replace(" ", "%20"))
        self.assertEqual(rows[0]["parent_id"], stored[0]["id"])

        self.assertEqual(likes(message(b, "Eva", text)), 0)
        heart = act_on(b, message(b, "Eva", text), "Me gusta")
        heart.press()
        wait_until(lambda: likes(message(b, "Eva", text)) == 1, 20, what="one like on Teo's screen")
        wait_until(lambda: self.control.rows("catalogue", "recomendaciones_likes",
                                             "select=*&recomendacion_id=eq.%s" % stored[0]["id"]), 15,
                   what="the stored like")
        wait_until(lambda: likes(message(a, "Eva", text)) == 1, 30, what="the like on Eva's screen")

        # A guest on a third desktop reads both, and gets the lock card.
        guest = open_chat(wait_home(self.launch(desktop=self.new_desktop("guest"))))
        message(guest, "Eva", text, reply="Teo: " + reply)
        guest.find(role="label", name="Únete a la conversación")
        self.assertFalse(guest.exists(role="text", name="Mensaje"))
        for app in (a, b, guest):
            self.assertNoCrash(app)


if __name__ == "__main__":
    main()
