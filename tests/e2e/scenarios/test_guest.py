"""A first start as a guest: the splash, then the home page with its
carousel and rows, read from the local backend."""

from reelvane_e2e import Scenario, main, wait_until


class FirstStartAsGuest(Scenario):
    def test_splash_then_home_with_carousel_and_rows(self):
        app = self.launch()
        # The splash shows the logo and the tagline first.
        app.find(role="label", name="Tu cine en casa", timeout=10)
        # Then the home page: the featured carousel with its first title,
        # the Top 10 and the poster rows, filled from the sample catalogue.
        carousel = app.find(name="Destacados", timeout=30)
        carousel.find(name_re=r"^Ver ahora: ")
        app.find(name_re=r"^Top 1: ", timeout=20)
        for row in ("Tendencias", "Recientes", "Populares"):
            items = wait_until(lambda: app.find(role="list", name=row).find_all(role="list item"), 20,
                               what="items in the row %r" % row)
            self.assertGreater(len(items), 3, row)
        # The bottom bar's seven tabs, "Inicio" chosen.
        tabs = [n.name for n in app.find_all(role="page tab")]
        for tab in ("Inicio", "Películas", "Series", "Anime", "TV en Vivo", "Chat", "Buscar"):
            self.assertIn(tab, tabs)
        self.assertIn("selected", app.find(role="page tab", name="Inicio").states)
        # The app bar's avatar is a named button to assistive technology.
        app.find(role="push button", name="Cambiar perfil")
        # The splash is gone once home shows.
        self.assertFalse(app.exists(role="label", name="Tu cine en casa"))
        app.screenshot("home")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
