"""The local backend program, run as a separate process for a scenario."""

import os
import signal
import socket

from . import paths
from .procs import spawn, stop, wait_until

from .control import BackendControl


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Backend:
    """reelvane-testbackend on a port of its own, with its SQLite files in
    `dir`, so it can be stopped and started again on the same port and data."""

    def __init__(self, root, sample=True, generate=0, port=None, extra_args=()):
        self.dir = os.path.join(root, "backend")
        self.data_dir = os.path.join(self.dir, "data")
        os.makedirs(self.data_dir, exist_ok=True)
        self.log = os.path.join(self.dir, "backend.log")
        self.sample = sample
        self.generate = generate
        self.port = port or free_port()
        self.extra_args = list(extra_args)
        self.proc = None
        self.control = None

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def start(self, timeout=30):
        ready = os.path.join(self.dir, "ready")
        if os.path.exists(ready):
            os.remove(ready)
        args = [paths.BACKEND_PROGRAM, "--port", str(self.port), "--data-dir", self.data_dir,
                "--media-dir", paths.MEDIA_DIR, "--fonts-dir", paths.FONTS_DIR, "--cdn-dir", paths.CDN_DIR,
                "--control", "--ready-file", ready]
        if self.sample:
            args.append("--sample")
        if self.generate:
            args += ["--generate", str(self.generate)]
        args += self.extra_args
        env = dict(os.environ)
        env["QT_QPA_PLATFORM"] = "offscreen"
        with open(self.log, "ab") as f:
            f.write(b"--- start\n")
        self.proc = spawn(args, env=env, log=self.log)

        def up():
            if self.proc.poll() is not None:
                raise RuntimeError("the local backend ended with %s; its log: %s" % (self.proc.returncode, self.log))
            return os.path.exists(ready)

        wait_until(up, timeout, what="the local backend to listen")
        self.control = BackendControl(self.url)
        # Generated titles can take a while; they are in before the ready file.
        return self

    def stop(self):
        stop(self.proc, signal.SIGTERM, timeout=10)

    def kill(self):
        stop(self.proc, signal.SIGKILL, timeout=5)

    def restart(self):
        self.stop()
        return self.start()

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def log_text(self):
        with open(self.log, "rb") as f:
            return f.read().decode("utf-8", "replace")
