"""A preference file and a cache database full of garbage at start: the
program starts, says what it found, keeps the damaged files aside and
writes new ones."""

import os

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e.brw_steps import wait_home
from reelvane_e2e.flt_steps import (CACHE_NAME, PREFERENCES_NAME, integrity, program_file, set_aside_copies,
                                    wait_cached, write_garbage)


class GarbageFilesAtStart(Scenario):
    def test_damaged_preferences_and_cache_are_kept_aside_and_rebuilt(self):
        app = wait_home(self.launch())
        cache, _ = wait_cached(self.desktop)
        prefs = program_file(self.desktop, PREFERENCES_NAME, timeout=20)
        app.quit()

        write_garbage(cache)
        write_garbage(prefs)
        with open(cache, "rb") as f:
            damaged_cache = f.read()
        with open(prefs, "rb") as f:
            damaged_prefs = f.read()

        app = wait_home(self.launch(), timeout=60)
        log = app.wait_log(r"preferences\.ini: the preference file could not be read; it was kept as ").string
        self.assertRegex(log, r"%s: the database could not be read \(.+\); it was kept as " % CACHE_NAME)
        # The damaged files are kept, renamed, as they were.
        for path, damaged in ((cache, damaged_cache), (prefs, damaged_prefs)):
            kept = set_aside_copies(path)
            self.assertEqual(len(kept), 1, path)
            with open(kept[0], "rb") as f:
                self.assertEqual(f.read(), damaged, kept[0])
        # And new ones are written in their place.
        _, titles = wait_cached(self.desktop)
        self.assertTrue(titles["movie"])
        self.assertEqual(integrity(cache), "ok")
        wait_until(lambda: os.path.exists(prefs) and b"device_uuid" in open(prefs, "rb").read(), 20,
                   what="a new preference file")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
