"""The backend killed in the middle of an episode's download: the download
ends as failed and leaves nothing behind; once the backend is back, a new
start finishes."""

import os

from reelvane_e2e import Scenario, main, paths, wait_until
from reelvane_e2e import play_steps as steps

SERIES = "Crónicas del Valle"
EPISODE = "Ep 4"
MEDIA = "/media/sample_10s.mp4"


class DownloadBackendKilled(Scenario):
    keyring = True

    def test_fails_cleanly_then_a_retry_finishes(self):
        size = os.path.getsize(os.path.join(paths.MEDIA_DIR, "sample_10s.mp4"))
        app = self.launch()
        steps.wait_home(app)
        steps.open_title(app, SERIES, "valle")
        app.find(name="Descargar " + EPISODE, timeout=30).press()
        steps.sign_in(app)
        steps.back_to_title(app, SERIES, "valle")

        self.control.set_fault(MEDIA, "slow", delayMs=60000)
        app.find(name="Descargar " + EPISODE, timeout=20).press()
        app.find(name_re=r"^Descargando \d+%", timeout=20)
        partial = steps.wait_partial_download(self.desktop)
        self.backend.kill()

        # The red snack, the button back to its start, no file and nothing stored.
        app.find(name="Error en la descarga", timeout=30)
        app.find(name="Descargar " + EPISODE, timeout=15)
        wait_until(lambda: not os.path.exists(partial), 10, what="the partial file to be deleted")
        self.assertEqual(steps.stored_downloads(self.desktop), [])

        self.backend.start()
        app.find(name="Descargar " + EPISODE).press()
        app.find(name_re=r"^Descargado", timeout=40)
        files = steps.downloaded_files(self.desktop)
        self.assertEqual(len(files), 1, files)
        self.assertEqual(os.path.getsize(os.path.join(steps.downloads_folder(self.desktop), files[0])), size)
        self.assertEqual([d["id"] for d in steps.stored_downloads(self.desktop) if d["isCompleted"]], ["201_ep_4"])
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
