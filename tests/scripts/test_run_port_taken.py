"""scripts/run while a plain listener holds the local backend's port: it
stops with one line naming the port, starts no program and serves nothing,
instead of running the program against whatever answers there."""

import os
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

SOURCE, BUILD = sys.argv[1], sys.argv[2]
PORT = 54321


class RunWithThePortTaken(unittest.TestCase):
    def setUp(self):
        # A plain listener: it accepts and never answers. When something else
        # already holds the port, the port is taken all the same.
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            self.listener.bind(("127.0.0.1", PORT))
            self.listener.listen(16)
            threading.Thread(target=self._accept, daemon=True).start()
        except OSError:
            self.listener.close()
            self.listener = None

    def tearDown(self):
        if self.listener:
            self.listener.close()

    def _accept(self):
        held = []
        while True:
            try:
                conn, _ = self.listener.accept()
                held.append(conn)
            except OSError:
                return

    def test_stops_with_one_line_naming_the_port(self):
        env = dict(os.environ, REELVANE_BUILD_DIR=BUILD)
        proc = subprocess.Popen([os.path.join(SOURCE, "scripts", "run")], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, start_new_session=True)
        try:
            out, err = proc.communicate(timeout=240)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, err = proc.communicate()
            self.fail("scripts/run went on with the port taken (it started the program):\n" + err[-2000:])
        self.assertEqual(proc.returncode, 1, err)
        lines = [line for line in err.splitlines() if line.startswith("scripts/run:")]
        self.assertEqual(len(lines), 1, err)
        self.assertIn("port %d" % PORT, lines[0])
        self.assertIn("already in use", lines[0])
        self.assertNotIn("cannot listen", err)  # no backend was started


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
