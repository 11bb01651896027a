"""The program killed (SIGKILL) while an episode downloads, then started
again: the half-written file is not listed as a download, and the episode can
be downloaded anew."""

import os

from reelvane_e2e import Scenario, main
from reelvane_e2e import play_steps as steps
from reelvane_e2e.play_steps import EPISODE, SERIES, SERIES_WORDS


class DownloadProgramKilled(Scenario):
    keyring = True

    def test_no_half_written_file_is_listed_after_a_restart(self):
        app = steps.signed_in_at_episode(self.launch())
        # A slow body: the file is half written when the program is killed.
        partial = steps.start_slow_download(self, app)
        app.kill()
        self.assertLess(os.path.getsize(partial), steps.media_size())

        self.control.clear_faults()
        app = self.launch()
        steps.wait_started(app)
        steps.open_downloads(app)
        app.find(name="Sin descargas aún", timeout=20)
        self.assertEqual([d for d in steps.stored_downloads(self.desktop) if d.get("isCompleted")], [])
        # The episode is not taken as downloaded: it downloads again, whole.
        steps.back_to_title(app, SERIES, SERIES_WORDS)
        app.find(name="Descargar " + EPISODE, timeout=20).press()
        app.find(name_re=r"^Descargado", timeout=40)
        done = [d for d in steps.stored_downloads(self.desktop) if d["isCompleted"]]
        self.assertEqual(len(done), 1, done)
        self.assertNotEqual(done[0]["localPath"], partial)
        self.assertEqual(os.path.getsize(done[0]["localPath"]), steps.media_size())
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
