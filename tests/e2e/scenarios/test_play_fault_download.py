"""The backend killed in the middle of an episode's download: the download
ends as failed and leaves nothing behind; once the backend is back, a new
start finishes."""

import os

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import play_steps as steps
from reelvane_e2e.play_steps import EPISODE


class DownloadBackendKilled(Scenario):
    keyring = True

    def test_fails_cleanly_then_a_retry_finishes(self):
        app = steps.signed_in_at_episode(self.launch())
        partial = steps.start_slow_download(self, app)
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
        self.assertEqual(os.path.getsize(os.path.join(steps.downloads_folder(self.desktop), files[0])), steps.media_size())
        self.assertEqual([d["id"] for d in steps.stored_downloads(self.desktop) if d["isCompleted"]], ["201_ep_4"])
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
