"""A movie played on its server page in the web-view player is kept in the
watch history with the page's nominal length, and the continue-watching row
of the home page opens the web-view player on that page again."""

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import play_steps as steps

MOVIE = "Sombras de Medianoche"  # the sample's second movie: a server page
PAGE = "/media/embed/plays"


def history_entry(desktop):
    return next((e for e in steps.watch_history(desktop) if e.get("movieId") == "2"), None)


class WebViewResume(Scenario):
    sound = True

    def test_server_page_is_recorded_and_resumes_from_home(self):
        app = self.launch()
        steps.wait_home(app)
        steps.open_title(app, MOVIE, "sombras")
        app.find(role="push button", name="Reproducir", timeout=30).press()

        # The web-view player shows the server page, which plays its video.
        player = app.find(name="Reproductor web", timeout=40)
        player.find(role="document web", timeout=40)
        steps.wait_requested(self, PAGE, timeout=40)
        steps.wait_requested(self, steps.MEDIA, timeout=40)
        # The page tells no position: every 10 s the player records the time
        # it has been shown, against a nominal 24 minutes.
        entry = wait_until(lambda: (lambda e: e if e and e.get("lastPosition", 0) >= 10 else None)(history_entry(self.desktop)),
                           40, interval=0.5, what="the watch history to hold the server page")
        self.assertEqual(entry["totalDuration"], 1440)
        self.assertEqual(entry["title"], MOVIE)
        self.assertTrue(entry["videoUrl"].endswith(PAGE), entry)

        # Home: the row of recently watched titles offers it.
        card = steps.continue_watching_card(app, MOVIE)
        left = history_entry(self.desktop)
        self.control.clear_requests()
        card.press()

        # The web-view player again (not the native one), on the saved server
        # page: the page is the first media the program asks for, then its video.
        player = app.find(name="Reproductor web", timeout=40)
        player.find(role="document web", timeout=40)
        self.assertFalse(app.exists(name="Reproductor"))
        steps.wait_requested(self, steps.MEDIA, timeout=40)
        media = steps.requested_paths(self, "/media/")
        self.assertEqual(media[0], PAGE, media)
        # Its next record replaces the entry, again with the nominal length.
        resumed = wait_until(lambda: (lambda e: e if e and e["lastWatched"] != left["lastWatched"] else None)(
            history_entry(self.desktop)), 40, interval=0.5, what="the resumed player's record")
        self.assertEqual((resumed["totalDuration"], resumed["videoUrl"]), (1440, left["videoUrl"]))
        self.assertEqual([e["movieId"] for e in steps.watch_history(self.desktop)].count("2"), 1)
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
