"""A downloaded episode played from the downloads screen is kept in the watch
history with its file, and the continue-watching row of the home page
resumes it from that file where it was left, without asking the network for
the stream."""

import os

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import play_steps as steps
from reelvane_e2e.play_steps import EPISODE, MEDIA, SERIES

ITEM = "%s - %s" % (SERIES, EPISODE)


def history_entry(desktop):
    return next((e for e in steps.watch_history(desktop) if e.get("movieId") == "201_ep_4"), None)


class DownloadResume(Scenario):
    sound = True

    def test_played_download_resumes_from_its_file(self):
        app = steps.signed_in_at_episode(self.launch())
        app.find(name="Descargar " + EPISODE, timeout=20).press()
        app.find(name_re=r"^Descargado", timeout=60)
        path = os.path.join(steps.downloads_folder(self.desktop), steps.downloaded_files(self.desktop)[0])

        # Played from the downloads screen, paused and moved to 7 s of 10.
        steps.open_downloads(app)
        app.find(name="Disponibles offline", timeout=20)
        app.find(name=ITEM, timeout=20).click()
        app.find(name="OFFLINE", timeout=40)
        clock = steps.PlayerClock(app, timeout=40)
        # Paused at once with the space bar (the file lasts 10 s only).
        app.key("space")
        clock.button("Reproducir")
        clock.drag_to(7, 10)
        entry = wait_until(lambda: (lambda e: e if e and e.get("lastPosition") == 7 else None)(history_entry(self.desktop)),
                           30, interval=0.5, what="the watch history to hold 7 s of the file")
        self.assertEqual(entry["videoUrl"], path)

        # Home: the row offers it; the player resumes the file at 7 s.
        card = steps.continue_watching_card(app, ITEM)
        self.control.clear_requests()
        card.press()
        # The position text comes with the controls, once the player has
        # moved to the saved position: its first reading is there, not at 0.
        resumed = steps.PlayerClock(app, timeout=40)
        first = resumed.seconds()
        self.assertGreaterEqual(first, 6, "the player started at %s s, not near 7 s" % first)
        resumed.wait(lambda p: p >= 8, timeout=20, what="the resumed file to play on")
        self.assertFalse(app.exists(name="No se pudo reproducir el video"))
        # Handed on without the offline flag: no badge, and the file played,
        # not the stream it was downloaded from.
        self.assertFalse(app.exists(name="OFFLINE"))
        self.assertEqual(steps.requested_paths(self, "/media/"), [])
        self.assertNotIn("PlayerScreen error", app.log_text())
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
