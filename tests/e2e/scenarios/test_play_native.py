"""A movie with a direct stream plays in the native player, its position is
kept in the watch history, and the continue-watching row of the home page
resumes it there."""

import os

from reelvane_e2e import Scenario, main, paths, wait_until
from reelvane_e2e import play_steps as steps

MOVIE = "El Último Faro"  # the sample's first movie: the direct MP4
MEDIA = "/media/sample_10s.mp4"


class NativePlayback(Scenario):
    sound = True

    def test_direct_stream_plays_is_recorded_and_resumes_from_home(self):
        app = self.launch()
        steps.wait_home(app)
        steps.open_title(app, MOVIE, "faro")
        # The media arrives slowly (a tenth every 2.5 s): playing keeps pace
        # with it, so the clock can be followed and a later start needs a
        # request of its own for the part it starts in.
        self.control.set_fault(MEDIA, "slow", delayMs=25000)
        app.find(role="push button", name="Reproducir", timeout=30).press()

        # The native player: its clock runs and the media file is fetched.
        clock = steps.PlayerClock(app)
        steps.wait_requested(self, MEDIA)
        clock.wait(lambda p: p >= 1, what="the clock to start")
        # Paused past the middle: that position is what the history keeps.
        clock.wait(lambda p: p >= 6, timeout=60, what="six seconds played")
        clock.button("Pausar").press()
        clock.button("Reproducir")
        paused = clock.seconds()
        self.assertLessEqual(paused, 8, "the pause came too late for a resumable position")
        entry = wait_until(
            lambda: next((e for e in steps.watch_history(self.desktop)
                          if e.get("movieId") == "1" and e.get("lastPosition", 0) >= 6), None),
            30, interval=0.5, what="the watch history to hold the paused position")
        self.assertEqual(entry["lastPosition"], paused)
        self.assertEqual(entry["totalDuration"], 10)
        self.assertTrue(entry["videoUrl"].endswith(MEDIA), entry)

        # Back to home: the row of recently watched titles offers it.
        card = steps.continue_watching_card(app, MOVIE)
        fetched = len(steps.requested_paths(self, MEDIA))
        card.press()

        # The player starts where it was left, not at the beginning: its
        # clock, and the media asked for from past the middle of the file.
        resumed = steps.PlayerClock(app).seconds()
        self.assertGreaterEqual(resumed, paused - 1, "the player started at %s s, not near %s s" % (resumed, paused))
        size = os.path.getsize(os.path.join(paths.MEDIA_DIR, "sample_10s.mp4"))
        starts = steps.range_starts(self, MEDIA)[fetched:]
        self.assertTrue(any(s > size // 2 for s in starts), "no request past the middle: %s of %s" % (starts, size))
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
