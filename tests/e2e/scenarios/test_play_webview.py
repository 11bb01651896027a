"""A server page plays in the web-view player, and a first server whose page
fails makes the player move to the next one on its own."""

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import play_steps as steps

# In the sample, this anime's first episode lists a broken page first, then
# a page that plays.
ANIME = "El Zorro de Nueve Colas"


class WebViewPlayback(Scenario):
    sound = True

    def test_broken_first_server_switches_to_the_next(self):
        app = self.launch()
        steps.wait_home(app)
        steps.open_title(app, ANIME, "zorro")
        app.find(name_re=r"^Capítulo 1, ", timeout=40).press()

        # Several servers: the chooser asks which one.
        app.find(name="Opciones de Reproducción", timeout=15)
        app.find(name="Servidor Rápido", timeout=10).press()

        # The page reports its video's failure: the player moves on to the next server.
        app.wait_log(r"Windows JS reported video error\. Switching server", timeout=60)
        app.find(name="Reproductor web", timeout=30)
        steps.wait_requested(self, "/media/embed/plays", timeout=30)
        paths = steps.requested_paths(self, "/media/")
        self.assertLess(paths.index("/media/embed/broken"), paths.index("/media/embed/plays"), paths)
        # The second server's page plays its video.
        wait_until(lambda: "/media/sample_10s.mp4" in steps.requested_paths(self, "/media/sample_10s.mp4"), 30,
                   what="the second server's video to be fetched")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
