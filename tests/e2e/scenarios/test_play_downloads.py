"""Downloads of an episode: one cancelled from the downloads screen while it
runs, one finished, the finished one played offline with the backend gone."""

import os

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import play_steps as steps
from reelvane_e2e.play_steps import EPISODE, MEDIA, SERIES, SERIES_WORDS

ITEM = "%s - %s" % (SERIES, EPISODE)


class EpisodeDownloads(Scenario):
    sound = True
    keyring = True

    def test_cancel_one_finish_one_and_play_it_offline(self):
        app = steps.signed_in_at_episode(self.launch())
        # A slow body keeps the first download running long enough to cancel it.
        self.control.set_fault(MEDIA, "slow", delayMs=60000)
        snacks = steps.snack_host(app, SERIES)
        app.find(name="Descargar " + EPISODE, timeout=20).press()
        steps.snacks_until(snacks, "Descarga de '%s' iniciada" % ITEM, timeout=30)
        steps.wait_requested(self, MEDIA, timeout=40)
        app.find(name_re=r"^Descargando \d+%", timeout=40)
        steps.open_downloads(app)
        tile = app.find(name=ITEM, timeout=20)
        app.find(name="Descargando")
        tile.find(role="push button", name="Cancelar descarga").press()
        app.find(name="¿Cancelar descarga?", timeout=10)
        app.find(role="push button", name="Cancelar").press()
        app.find(name="Sin descargas aún", timeout=15)
        wait_until(lambda: not steps.downloaded_files(self.desktop), 10, what="the cancelled file to be deleted")

        # Again at full speed: it finishes, its file is whole on disk.
        self.control.clear_faults()
        app.find(role="push button", name="Atrás").press()
        steps.back_to_title(app, SERIES, SERIES_WORDS)
        app.find(name="Descargar " + EPISODE, timeout=20).press()
        app.find(name_re=r"^Descargado", timeout=60)
        files = steps.downloaded_files(self.desktop)
        self.assertEqual(len(files), 1, files)
        self.assertRegex(files[0], r"^201_ep_4_\d+\.mp4$")
        self.assertEqual(os.path.getsize(os.path.join(steps.downloads_folder(self.desktop), files[0])), steps.media_size())
        stored = steps.stored_downloads(self.desktop)
        self.assertEqual([(d["id"], d["isCompleted"]) for d in stored], [("201_ep_4", True)])

        # Listed as available offline, and it plays with the backend stopped.
        steps.open_downloads(app)
        app.find(name="Disponibles offline", timeout=15)
        tile = app.find(name=ITEM, timeout=15)
        self.backend.stop()
        tile.click()
        app.find(name="OFFLINE", timeout=30)
        steps.PlayerClock(app).wait(lambda p: p >= 2, what="the offline clock to move")
        self.assertFalse(app.exists(name="No se pudo reproducir el video"))
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
