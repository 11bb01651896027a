"""The backend killed while the native player plays a direct stream: the
player shows its error view, and "Reintentar" plays again once the backend is
back."""

from reelvane_e2e import Scenario, main
from reelvane_e2e import play_steps as steps

MOVIE = "El Último Faro"
MEDIA = "/media/sample_10s.mp4"


class PlaybackBackendKilled(Scenario):
    sound = True

    def test_error_view_then_retry_plays(self):
        app = self.launch()
        steps.wait_home(app)
        steps.open_title(app, MOVIE, "faro")
        # A slow body: most of the file is still to come when the backend goes.
        self.control.set_fault(MEDIA, "slow", delayMs=60000)
        app.find(role="push button", name="Reproducir", timeout=30).press()
        clock = steps.PlayerClock(app)
        clock.wait(lambda p: p >= 1, what="the clock to start")
        cut = clock.seconds()
        self.backend.kill()

        app.find(name="No se pudo reproducir el video", timeout=40)
        retry = app.find(role="push button", name="Reintentar")
        self.backend.start()
        retry.press()
        # It plays on past the point where the stream was cut.
        steps.PlayerClock(app).wait(lambda p: p >= cut + 2, what="the clock past the cut after the retry")
        self.assertFalse(app.exists(name="No se pudo reproducir el video"))
        steps.wait_requested(self, MEDIA)
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
