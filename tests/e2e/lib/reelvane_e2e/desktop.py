"""One user's desktop: an X server, a session bus with its accessibility bus,
a home folder, and optionally an unlocked keyring and a sound server.

Every scenario gets its own, so scenarios run side by side and two program
instances in one scenario do not share a bus, a keyring or a runtime folder.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time

from . import paths
from .procs import spawn, stop, wait_until


class Desktop:
    def __init__(self, root, name="desk", keyring=False, sound=False, size=(1600, 1000)):
        self.dir = os.path.join(root, name)
        os.makedirs(self.dir, exist_ok=True)
        self.home = os.path.join(self.dir, "home")
        # Sockets live in the runtime folder, and a socket's path has at most
        # 107 bytes: a short folder of its own under /tmp.
        self.runtime = tempfile.mkdtemp(prefix="rve2e-", dir="/tmp")
        os.makedirs(self.home, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.size = size
        self.want_keyring = keyring
        self.want_sound = sound
        self._xvfb = None
        self._bus = None
        self._keyring = None
        self._sound = None
        self._driver = None
        self.display = None
        self.env = None

    # -- set up ------------------------------------------------------------
    def start(self):
        self._start_x()
        self._start_bus()
        if self.want_keyring:
            self._start_keyring()
        if self.want_sound:
            self._start_sound()
        return self

    def _start_x(self):
        rfd, wfd = os.pipe()
        with open(os.path.join(self.dir, "xvfb.log"), "wb") as log:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp",
                 "-noreset"], pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
        os.close(wfd)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline:
                raise RuntimeError("Xvfb gave no display number")
            chunk = os.read(rfd, 16)
            if not chunk:
                raise RuntimeError("Xvfb ended before it gave a display number")
            number += chunk
        os.close(rfd)
        self.display = ":" + number.decode().strip()

    def _base_env(self):
        env = dict(os.environ)
        for k in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "SESSION_MANAGER", "XDG_SESSION_TYPE",
                  "QT_QPA_PLATFORM"):
            env.pop(k, None)
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
            "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --disable-background-networking "
                                          "--disable-component-update --disable-sync --no-first-run",
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "LANG": "C.UTF-8",
        })
        return env

    def _bus_config(self):
        """A session bus that starts only the accessibility bus on demand.
        The system's session services would also start a keyring on the
        first secret stored, whose password prompt takes the keyboard; a
        desktop that wants a keyring starts its own, unlocked."""
        services = os.path.join(self.dir, "bus-services")
        os.makedirs(services, exist_ok=True)
        shutil.copy("/usr/share/dbus-1/services/org.a11y.Bus.service", services)
        path = os.path.join(self.dir, "bus.conf")
        with open(path, "w", encoding="utf-8") as f:
            f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%s</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""" % (self.runtime, services))
        return path

    def _start_bus(self):
        env = self._base_env()
        with open(os.path.join(self.dir, "bus.log"), "wb") as log:
            self._bus = subprocess.Popen(
                ["dbus-daemon", "--config-file=" + self._bus_config(), "--nofork", "--print-address=1",
                 "--nopidfile"],
                env=env, stdout=subprocess.PIPE, stderr=log, start_new_session=True)
        address = self._bus.stdout.readline().decode().strip()
        self._bus.stdout.close()
        if not address:
            raise RuntimeError("the session bus gave no address")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.env = env

    def _start_keyring(self):
        with open(os.path.join(self.dir, "keyring.log"), "wb") as log:
            self._keyring = subprocess.Popen(
                ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                env={**self.env, "DISPLAY": ""}, stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True)
        # The login keyring's password on stdin: created unlocked, no prompt.
        self._keyring.stdin.write(b"e2e-keyring-password")
        self._keyring.stdin.close()
        wait_until(lambda: self.bus_has("org.freedesktop.secrets"), 15, what="the keyring on the bus")

    def _start_sound(self):
        self._sound = spawn(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
                             "--load=module-native-protocol-unix", "--load=module-null-sink",
                             "--load=module-always-sink"],
                            env=self.env, log=os.path.join(self.dir, "sound.log"))
        wait_until(lambda: os.path.exists(os.path.join(self.runtime, "pulse", "native")), 15,
                   what="the sound server")

    def bus_has(self, name):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                           env=self.env, capture_output=True, text=True)
        return "boolean true" in r.stdout

    # -- the accessibility driver -------------------------------------------
    def atspi(self, request, timeout=60):
        """One request to this desktop's accessibility driver (see atspi_driver.py)."""
        if self._driver is None or self._driver.poll() is not None:
            with open(os.path.join(self.dir, "atspi-driver.log"), "ab") as log:
                self._driver = subprocess.Popen(
                    [paths.PYTHON, os.path.join(os.path.dirname(__file__), "atspi_driver.py")],
                    env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
                    bufsize=1)
        self._driver.stdin.write(json.dumps(request) + "\n")
        self._driver.stdin.flush()
        import select
        ready, _, _ = select.select([self._driver.stdout], [], [], timeout)
        if not ready:
            self._driver.kill()
            self._driver = None
            raise TimeoutError("the accessibility driver did not answer %r within %s s" % (request.get("op"), timeout))
        line = self._driver.stdout.readline()
        if not line:
            self._driver = None
            raise RuntimeError("the accessibility driver ended")
        reply = json.loads(line)
        if not reply.pop("ok"):
            raise RuntimeError("accessibility driver: " + reply["error"])
        return reply

    # -- input and screen ------------------------------------------------------
    def xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        return path

    # -- tear down -------------------------------------------------------------
    def close(self):
        if self._driver is not None:
            try:
                self._driver.stdin.close()
            except OSError:
                pass
            stop(self._driver, timeout=3)
            self._driver.stdout.close()
        for p in (self._sound, self._keyring, self._bus, self._xvfb):
            stop(p, timeout=5)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()
