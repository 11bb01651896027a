"""The program killed in the middle of a cache write, then started again:
SQLite's journal brings the cache back to its last whole state, and the
program starts on it."""

import os
import shutil
import sqlite3

from reelvane_e2e import Scenario, main
from reelvane_e2e.brw_steps import wait_home
from reelvane_e2e.flt_steps import freeze_during_write, integrity, set_aside_copies, wait_cached


def titles_after_rollback(path):
    """{type: [titulo]} of a database file once SQLite has rolled back its hot journal."""
    db = sqlite3.connect(path)
    try:
        out = {}
        for kind, titulo in db.execute("SELECT type, titulo FROM movies"):
            out.setdefault(kind, []).append(titulo)
        return out
    finally:
        db.close()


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
        # What the next start will read: a copy of the file with its journal
        # rolls back to the lists as they were before that write began.
        copy = os.path.join(self.root, "cache-after-kill.db")
        shutil.copy(path, copy)
        shutil.copy(journal, copy + "-journal")
        self.assertEqual(sorted(titles_after_rollback(copy)["movie"]), sorted(before["movie"]))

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
