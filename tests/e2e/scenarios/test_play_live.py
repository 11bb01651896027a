"""Live TV from its tab: the first channel plays, the next one plays after a
zap, and the stream is silent once another tab is chosen. As root, with
nothing in the environment about the web engine's sandbox, the program
switches the sandbox off itself and plays."""

import os
import re
import unittest

from reelvane_e2e import Scenario, main, wait_until
from reelvane_e2e import play_steps as steps

SEGMENT = re.compile(r"^/site/live/([A-Za-z0-9_-]+)/[^/]+\.ts$")


class LiveTv(Scenario):
    sound = True

    def channels_fetched(self):
        """The channels whose stream segments the backend served, in order of first fetch."""
        seen = []
        for path in steps.requested_paths(self, "/site/live/"):
            m = SEGMENT.match(path)
            if m and m.group(1) not in seen:
                seen.append(m.group(1))
        return seen

    def test_plays_zaps_and_is_silent_when_left(self):
        app = self.launch()
        steps.wait_home(app)
        app.find(role="page tab", name="TV en Vivo").press()
        # The first channel tunes on its own, over the whole window.
        app.find(name="TV en Vivo a pantalla completa", timeout=30)
        first = wait_until(self.channels_fetched, 40, what="a channel's segments")[0]

        app.find(role="push button", name="Siguiente").press()
        second = wait_until(lambda: [c for c in self.channels_fetched() if c != first], 40,
                            what="another channel's segments")[0]
        # It is heard: the program plays a stream into the sound server.
        wait_until(lambda: steps.audio_streams(self.desktop), 30, interval=0.3, what="the channel's sound")

        # Another tab: the stream falls silent.
        app.find(role="push button", name="Salir de pantalla completa", showing=False).press()
        app.wait_gone(name="TV en Vivo a pantalla completa", timeout=15)
        app.find(role="page tab", name="Inicio", timeout=10).press()
        steps.wait_home(app)
        wait_until(lambda: not steps.audio_streams(self.desktop), 4, interval=0.2,
                   what="the channel to fall silent")
        self.assertNotEqual(first, second)
        self.assertNoCrash(app)

    @unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0, "needs the effective user root")
    def test_as_root_without_the_sandbox_variable(self):
        app = self.launch(env={"QTWEBENGINE_DISABLE_SANDBOX": None})
        steps.wait_home(app)
        app.find(role="page tab", name="TV en Vivo").press()
        app.find(name="TV en Vivo a pantalla completa", timeout=30)
        wait_until(self.channels_fetched, 40, what="a channel's segments")
        self.assertTrue(app.running(), "the program ended at the first web view")
        warning = "web_view: running as root: the web engine starts without its sandbox"
        self.assertEqual(app.log_text().count(warning), 1, app.log)
        self.assertNotIn("Running as root without --no-sandbox is not supported", app.log_text())
        self.assertNoCrash(app)


if __name__ == "__main__":
    main()
