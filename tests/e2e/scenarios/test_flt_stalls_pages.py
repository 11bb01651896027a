"""Requests that never get an answer while a page waits for them: the chat's
messages, the title a chat message recommends (behind a spinner dialog that
cannot be dismissed), the live TV channel list and the help form. Each page
gives up within its time-out and shows its fallback or its error."""

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import open_tab, service_rows, wait_home
from reelvane_e2e.steps import menu_entry, sign_in

CHAT = "/catalogue/rest/v1/recomendaciones_chat"


class StallsOnPages(Scenario):
    def test_chat_messages_stalled(self):
        # The chat loads in the background as soon as the shell builds its
        # page, so its request stalls from the start.
        self.control.set_fault(CHAT, "never")
        app = wait_home(self.launch())
        open_tab(app, "Chat")
        app.find(name="Cargando mensajes", timeout=20)
        wait_until(lambda: self.control.requests(CHAT), 20, what="the chat's request")
        app.wait_gone(name="Cargando mensajes", timeout=45)
        # A guest still sees the lock card, and no message was made up.
        app.find(role="push button", name="Entrar")
        self.assertEqual(app.find(name="Mensajes").find_all(name_contains=": "), [])
        app.wait_log(r"Error loading chat messages: ", timeout=5)
        self.assertNoCrash(app)

    def test_recommended_title_stalled(self):
        app = wait_home(self.launch())
        # A message recommending a title none of the loaded lists holds: the
        # chat asks the backend for it when it is opened.
        sample = service_rows(self, "catalogue", "recomendaciones_chat", "select=*&limit=1")[0]
        self.control.insert_rows("catalogue", "recomendaciones_chat", [{
            "user_id": sample["user_id"], "profile_id": sample["profile_id"], "user_name": "Ana",
            "mensaje": "Mirad @Película Perdida", "referenced_content_id": "987654",
            "referenced_content_type": "movie"}])
        open_tab(app, "Chat")
        item = app.find(role="list item", name_re=r"^Ana: Mirad @Película Perdida, ",
                        description_re="Ver Recomendación", timeout=40)
        self.control.clear_requests()
        self.control.set_fault("/catalogue/rest/v1/*", "never")
        item.press()
        app.find(role="push button", name="Ver Recomendación", timeout=10).press()
        app.find(name="Cargando", timeout=10)
        wait_until(lambda: self.control.requests("/catalogue/rest/v1/*"), 20, what="the title's request")
        # The dialog closes when the request gives up, and says so.
        app.find(name="No se pudo cargar el contenido recomendado.", timeout=45)
        self.assertFalse(app.exists(name="Cargando"))
        app.find(role="page tab", name="Chat").press()  # the page still answers
        self.assertNoCrash(app)

    def test_channel_list_stalled(self):
        app = wait_home(self.launch())
        self.control.set_fault("/site/api/channels", "never")
        open_tab(app, "TV en Vivo")
        app.find(role="label", name="Cargando lista nativa de canales...", timeout=20)
        wait_until(lambda: self.control.requests("/site/api/channels"), 20, what="the channel list's request")
        # The built-in channels once the list gives up.
        app.find(role="label", name="4 Canales", timeout=45)
        app.find(name="Telemundo Acción HD")
        self.assertFalse(app.exists(role="label", name="Cargando lista nativa de canales..."))
        self.assertNoCrash(app)

    def test_help_form_stalled(self):
        app = wait_home(self.launch())
        menu_entry(app, "Soporte & Ayuda").press()
        app.find(role="push button", name="Entrar", timeout=20).press()
        sign_in(app)
        wait_home(app)
        menu_entry(app, "Soporte & Ayuda").press()
        app.find(role="label", name="Atención al Cliente & Feedback", timeout=20)
        app.find(name="Tu mensaje").type_into("La app se queda cargando en el chat")
        path = "/catalogue/rest/v1/support_messages"
        self.control.set_fault(path, "never")
        app.find(role="push button", name="Enviar a Soporte").press()
        wait_until(lambda: self.control.requests(path), 20, what="the form's request")
        app.find(name_contains="Error al enviar mensaje: ", timeout=45)
        app.find(role="push button", name="Enviar a Soporte")
        self.assertFalse(app.exists(role="push button", name="Enviar otro mensaje"))
        self.assertEqual(service_rows(self, "catalogue", "support_messages"), [])
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
