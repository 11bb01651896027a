"""The program killed in the middle of a cache write, then started again:
SQLite's journal brings the cache back to its last whole state, and the
program starts on it."""

import os

from reelvane_e2e import Scenario, main
from reelvane_e2e.brw_steps import wait_home
from reelvane_e2e.flt_steps import freeze_during_write, integrity, set_aside_copies, wait_cached


class KilledDuringCacheWrite(Scenario):
    # A catalogue large enough that writing it to the cache takes a while.
    generate = 1500

    def test_restart_after_kill_finds_a_sound_cache(self):
        app = wait_home(self.launch(), timeout=90)
        path, before = wait_cached(self.desktop, timeout=90)
        self.assertGreater(len(before["movie"]), 1500)
        app.quit()

        # The next start writes the lists over the cached ones: it is
        # stopped in the middle of that write and killed there.
        app = self.launch()
        journal = freeze_during_write(app.pid, path)
        app.kill()
        self.assertTrue(os.path.exists(journal))

        app = wait_home(self.launch(), timeout=90)
        _, after = wait_cached(self.desktop, timeout=90)
        self.assertEqual(integrity(path), "ok")
        self.assertFalse(os.path.exists(journal))
        self.assertEqual(set_aside_copies(path), [])
        self.assertNotIn("could not be read", app.log_text())
        self.assertEqual(sorted(after["movie"]), sorted(before["movie"]))
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
