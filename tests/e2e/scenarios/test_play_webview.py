"""A server page plays in the web-view player, and a first server whose page
fails makes the player move to the next one on its own, saying so; when every
server fails it says that and stops."""

import re

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import play_steps as steps

# In the sample, this anime's first episode lists a broken page first, then
# a page that plays.
ANIME = "El Zorro de Nueve Colas"
SWITCHING = "Error/Lentitud detectado. Cambiando a %s..."
ALL_FAILED = "Todos los servidores disponibles han fallado."


class WebViewPlayback(Scenario):
    sound = True

    def start_on_first_server(self):
        app = self.launch()
        steps.wait_home(app)
        steps.open_title(app, ANIME, "zorro")
        app.find(name_re=r"^Capítulo 1, ", timeout=40).press()

        # Several servers: the chooser asks which one.
        app.find(name="Opciones de Reproducción", timeout=15)
        # Where the notices will show, found while the page is still quiet.
        self.snacks = steps.snack_host(app, ANIME)
        app.find(name="Servidor Rápido", timeout=10).press()
        return app

    def test_broken_first_server_switches_to_the_next(self):
        # The notice is up for 2 s, while the program starts the next page's
        # video, when one reading of the tree can take longer than that on a
        # loaded machine: that page answers a little later.
        self.control.set_fault("/media/embed/plays", "delay", times=1, delayMs=5000)
        app = self.start_on_first_server()

        # The page reports its video's failure: the player says it moves on
        # to the next server, and does.
        self.assertEqual(steps.snacks_until(self.snacks, SWITCHING % "Servidor HD", timeout=60), [SWITCHING % "Servidor HD"])
        app.wait_log(r"Windows JS reported video error\. Switching server", timeout=20)
        app.find(name="Reproductor web", timeout=30)
        steps.wait_requested(self, "/media/embed/plays", timeout=30)
        paths = steps.requested_paths(self, "/media/")
        self.assertLess(paths.index("/media/embed/broken"), paths.index("/media/embed/plays"), paths)
        # The second server's page plays its video.
        wait_until(lambda: "/media/sample_10s.mp4" in steps.requested_paths(self, "/media/sample_10s.mp4"), 30,
                   what="the second server's video to be fetched")
        self.assertNoCrash(app)

    def test_every_server_failing_is_told_and_switching_stops(self):
        # The second and third servers never answer: each is left when its
        # page has not loaded in 12 s. While they hang the program is idle,
        # so each 2-s notice is read in full.
        for path in ("/media/embed/plays", steps.MEDIA):
            self.control.set_fault(path, "never")
        app = self.start_on_first_server()
        steps.wait_requested(self, "/media/embed/broken", timeout=40)
        # The first server's page comes back later the second time, for the
        # same reason.
        self.control.set_fault("/media/embed/broken", "delay", times=1, delayMs=5000)

        # Each failure names the server it moves to, round to the first one;
        # the first one failing again is one too many.
        self.assertEqual(steps.snacks_until(self.snacks, ALL_FAILED, timeout=120),
                         [SWITCHING % "Servidor HD", SWITCHING % "Principal", SWITCHING % "Servidor Rápido", ALL_FAILED])
        log = app.wait_log(r"All servers have been tried and failed\. Stopping auto-switch\.", timeout=20).string
        self.assertEqual(len(re.findall(r"Loading timeout reached \(12s\) in WindowsWebviewPlayer\. Switching server", log)),
                         2, log)
        servers = ("/media/embed/broken", "/media/embed/plays", steps.MEDIA)

        def loads():
            paths = [p for p in steps.requested_paths(self, "/media/") if p in servers]
            return [p for i, p in enumerate(paths) if i == 0 or paths[i - 1] != p]
        self.assertEqual(loads(), ["/media/embed/broken", "/media/embed/plays", steps.MEDIA, "/media/embed/broken"])
        # No further switch once the notice has come and gone.
        app.wait_gone(role="alert", timeout=20)
        self.assertEqual(len(loads()), 4, loads())
        app.find(name="Reproductor web")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
