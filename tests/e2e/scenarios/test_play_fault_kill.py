"""The program killed (SIGKILL) while an episode downloads, then started
again: the half-written file is not listed as a download, and the episode can
be downloaded anew."""

import os

from reelvane_e2e import Scenario, main, paths
from reelvane_e2e import play_steps as steps

SERIES = "Crónicas del Valle"
EPISODE = "Ep 4"
MEDIA = "/media/sample_10s.mp4"


class DownloadProgramKilled(Scenario):
    keyring = True

    def test_no_half_written_file_is_listed_after_a_restart(self):
        size = os.path.getsize(os.path.join(paths.MEDIA_DIR, "sample_10s.mp4"))
        app = self.launch()
        steps.wait_home(app)
        steps.open_title(app, SERIES, "valle")
        app.find(name="Descargar " + EPISODE, timeout=30).press()
        steps.sign_in(app)
        steps.back_to_title(app, SERIES, "valle")

        # A slow body: the file is half written when the program is killed.
        self.control.set_fault(MEDIA, "slow", delayMs=60000)
        app.find(name="Descargar " + EPISODE, timeout=20).press()
        app.find(name_re=r"^Descargando \d+%", timeout=20)
        partial = steps.wait_partial_download(self.desktop)
        app.kill()
        self.assertLess(os.path.getsize(partial), size)

        self.control.clear_faults()
        app = self.launch()
        steps.wait_started(app)
        steps.open_downloads(app)
        app.find(name="Sin descargas aún", timeout=20)
        self.assertEqual([d for d in steps.stored_downloads(self.desktop) if d.get("isCompleted")], [])
        # The episode is not taken as downloaded: it downloads again, whole.
        steps.back_to_title(app, SERIES, "valle")
        app.find(name="Descargar " + EPISODE, timeout=20).press()
        app.find(name_re=r"^Descargado", timeout=40)
        done = [d for d in steps.stored_downloads(self.desktop) if d["isCompleted"]]
        self.assertEqual(len(done), 1, done)
        self.assertNotEqual(done[0]["localPath"], partial)
        self.assertEqual(os.path.getsize(done[0]["localPath"]), size)
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
