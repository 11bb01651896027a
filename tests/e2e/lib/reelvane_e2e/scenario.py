"""The base of every end-to-end scenario: a local backend program, a desktop
and a bundle copy pointing at the backend, all of the scenario's own, kept in
build/e2e-artifacts/<scenario>/ (logs, screenshots, trees) for inspection."""

import os
import shutil
import sys
import unittest

from . import paths
from .app import App
from .backend import Backend
from .bundle import make_bundle
from .desktop import Desktop
from .opener import Opener


class Scenario(unittest.TestCase):
    # Overridable per class.
    sample = True           # the backend's sample catalogue
    generate = 0            # generated titles of each kind
    keyring = False         # an unlocked keyring on the desktop
    sound = False           # a (silent) sound server on the desktop
    start_backend = True

    def setUp(self):
        name = self.id().split(".", 1)[-1].replace(".", "-")
        self.root = os.path.join(paths.ARTIFACTS_DIR, name)
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        self._apps = []
        self._desktops = []
        self.backend = Backend(self.root, sample=self.sample, generate=self.generate)
        self.addCleanup(self.backend.stop)
        if self.start_backend:
            self.backend.start()
        self.control = self.backend.control
        self.program = make_bundle(os.path.join(self.root, "bundle"), self.backend.url, self.edit_config)
        self.opener = Opener(self.root, self.program)
        self.desktop = self.new_desktop("desk")

    def edit_config(self, config):
        """Subclasses may change the bundle's configuration."""

    def new_desktop(self, name, keyring=None, sound=None):
        d = Desktop(self.root, name, keyring=self.keyring if keyring is None else keyring,
                    sound=self.sound if sound is None else sound).start()
        self._desktops.append(d)
        self.addCleanup(d.close)
        return d

    def launch(self, desktop=None, args=(), name=None, env=None, wait_window=True):
        desktop = desktop or self.desktop
        name = name or "app%d" % (len(self._apps) + 1)
        env = dict(env or {})
        env.setdefault("REELVANE_E2E_PROGRAM", self.program)
        env.setdefault("REELVANE_E2E_OPENED", self.opener.record)
        app = App(desktop, self.program, args=args, env=env, name=name, path_prepend=[self.opener.bin])
        self._apps.append(app)
        self.addCleanup(self._finish_app, app, name)
        return app.start(wait_window=wait_window)

    def _finish_app(self, app, name):
        if app.running():
            try:
                app.screenshot("%s-end" % name)
                app.dump_tree("%s-end" % name)
            except Exception:  # noqa: BLE001 - best effort on the way out
                pass
        app.quit()

    def assertNoCrash(self, app):
        log = app.log_text()
        for marker in ("Segmentation fault", "SIGSEGV", "Aborted", "terminate called", "ASSERT failure"):
            self.assertNotIn(marker, log, "the program's log shows a crash: %s" % app.log)


def main():
    unittest.main(module="__main__", verbosity=2)
