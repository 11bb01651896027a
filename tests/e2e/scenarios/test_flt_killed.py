"""The program killed in the middle of a cache write, then started again
without the backend: every cached list is one the program wrote whole (the
one it had committed, or the one before the write the kill cut short),
the cache opens sound and the preference file is intact."""

import os
import re

from reelvane_e2e import Scenario, main
from reelvane_e2e.brw_steps import wait_home
from reelvane_e2e.flt_steps import (PREFERENCES_NAME, cached_titles, integrity, kill_in_second_write, program_file,
                                    set_aside_copies, wait_cached)

LOADED = r"PROVIDER: Loaded from cache: (\d+) movies, (\d+) anime, (\d+) series"


def device_line(path):
    with open(path, encoding="utf-8") as f:
        found = re.search(r"^device_uuid=.+$", f.read(), re.M)
    return found.group(0) if found else None


class KilledDuringCacheWrite(Scenario):
    # A catalogue large enough that a list cut short shows as such.
    generate = 1500

    def backend_movies(self):
        return sorted(r["titulo"] for r in self.control.rows("catalogue", "premium_movies", "select=titulo"))

    def test_restart_after_kill_reads_only_whole_lists(self):
        app = wait_home(self.launch(), timeout=90)
        path, before = wait_cached(self.desktop, timeout=90)
        self.assertEqual(sorted(before["movie"]), self.backend_movies())
        prefs = program_file(self.desktop, PREFERENCES_NAME, timeout=20)
        device = device_line(prefs)
        self.assertTrue(device)
        app.quit()

        # New titles, so the next start's first write (the movies) differs
        # from what is cached; it is let through, and the program is killed
        # while its second write (the anime) waits to commit.
        self.control.generate(40, "titles")
        movies = self.backend_movies()
        self.assertEqual(len(movies), len(before["movie"]) + 40)
        journal = kill_in_second_write(lambda: self.launch(wait_window=False), path)
        self.assertTrue(os.path.exists(journal), "the kill came after the write")

        # Started again without the backend, the program reads the cache.
        self.backend.stop()
        app = self.launch()
        app.find(role="label", name="Modo Offline - Mostrando contenido guardado", timeout=60)
        wait_home(app, timeout=60)
        loaded = app.wait_log(LOADED, timeout=30)
        self.assertEqual([int(n) for n in loaded.groups()],
                         [len(movies), len(before["anime"]), len(before["series"])], loaded.group(0))
        self.assertEqual(integrity(path), "ok")
        after = cached_titles(path)
        self.assertEqual(sorted(after["movie"]), movies)
        self.assertEqual(sorted(after["anime"]), sorted(before["anime"]))
        self.assertEqual(sorted(after["series"]), sorted(before["series"]))
        # Nothing was found damaged or set aside, and the preferences are
        # the ones written before.
        self.assertNotIn("could not be read", app.log_text())
        self.assertEqual(set_aside_copies(path), [])
        self.assertEqual(set_aside_copies(prefs), [])
        self.assertEqual(device_line(prefs), device)
        app.screenshot("offline-after-kill")
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
