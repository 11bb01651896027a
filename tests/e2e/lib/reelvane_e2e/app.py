"""The program under test, started on a desktop and driven from outside:
through its accessibility tree, the keyboard and the pointer (XTEST)."""

import os
import re
import signal
import subprocess
import time

from .procs import spawn, stop, wait_until


class Node:
    """One accessible object as the driver last read it."""

    def __init__(self, app, info):
        self.app = app
        self.info = info

    handle = property(lambda self: self.info["handle"])
    role = property(lambda self: self.info["role"])
    name = property(lambda self: self.info["name"])
    description = property(lambda self: self.info["description"])
    states = property(lambda self: self.info["states"])
    extents = property(lambda self: self.info["extents"])
    text = property(lambda self: self.info.get("text"))
    actions = property(lambda self: self.info.get("actions") or [])

    def refresh(self):
        self.info = self.app.desktop.atspi({"op": "info", "handle": self.handle})["node"] or self.info
        return self

    def has_state(self, state):
        return state in self.refresh().states

    def center(self):
        x, y, w, h = self.extents
        return x + w // 2, y + h // 2

    def press(self):
        """The node's own action (press, click, toggle); a click where it has none."""
        if self.actions:
            self.app.desktop.atspi({"op": "action", "handle": self.handle})
        else:
            self.click()
        return self

    def click(self, button=1, double=False):
        x, y = self.center()
        self.app.click_at(x, y, button=button, double=double)
        return self

    def focus(self):
        self.app.desktop.atspi({"op": "action", "handle": self.handle, "name": "SetFocus"})
        return self

    def type_into(self, text):
        """Focuses the node (its accessibility action) and types `text` on the keyboard."""
        self.focus()
        time.sleep(0.2)
        self.app.type(text)
        return self

    def set_text(self, text):
        """Replaces an editable field's text the way typing would (the field
        emits its change signals)."""
        self.app.desktop.atspi({"op": "set_text", "handle": self.handle, "text": text})
        return self

    def find(self, **kw):
        return self.app.find(under=self.handle, **kw)

    def find_all(self, **kw):
        return self.app.find_all(under=self.handle, **kw)

    def children(self):
        return [Node(self.app, n) for n in self.app.desktop.atspi({"op": "children", "handle": self.handle})["nodes"]]

    def __repr__(self):
        return "<%s %r>" % (self.role, self.name)


class App:
    """One running instance of the bundle at `program` on `desktop`."""

    def __init__(self, desktop, program, args=(), env=None, name="app", path_prepend=()):
        self.desktop = desktop
        self.program = program
        self.args = list(args)
        self.log = os.path.join(desktop.dir, "%s.log" % name)
        self.extra_env = dict(env or {})
        self.path_prepend = list(path_prepend)
        self.proc = None
        self._log_offset = 0

    def start(self, wait_window=True, timeout=60):
        env = dict(self.desktop.env)
        env.update(self.extra_env)
        # A variable given as None is left out of the program's environment.
        env = {k: v for k, v in env.items() if v is not None}
        if self.path_prepend:
            env["PATH"] = os.pathsep.join(self.path_prepend + [env.get("PATH", "")])
        with open(self.log, "ab") as f:
            f.write(b"--- start\n")
        self._log_offset = os.path.getsize(self.log)
        self.proc = spawn([self.program, *self.args], env=env, log=self.log)
        if wait_window:
            wait_until(self._has_tree, timeout, interval=0.3, what="the program's accessibility tree")
        return self

    def _has_tree(self):
        if self.proc.poll() is not None:
            raise RuntimeError("the program ended with %s; its log:\n%s" % (self.proc.returncode, self.log_text()[-4000:]))
        apps = self.desktop.atspi({"op": "apps"})["apps"]
        return any(a["pid"] == self.proc.pid for a in apps)

    def exit_text(self):
        code = self.proc.poll()
        if code is None:
            return "running"
        return "killed by signal %d" % -code if code < 0 else "exit code %d" % code

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    # -- the tree --------------------------------------------------------------
    def find(self, role=None, name=None, name_re=None, name_contains=None, text_re=None, under=None,
             showing=True, timeout=15, index=0, required=True, description_re=None):
        """The first showing node matching, waiting up to `timeout` seconds."""
        req = {"op": "find", "role": role, "name": name, "name_re": name_re, "name_contains": name_contains,
               "text_re": text_re, "under": under, "showing": showing, "timeout": timeout, "index": index,
               "description_re": description_re, "pid": None if under else self.pid}
        node = self.desktop.atspi(req, timeout=timeout + 60)["node"]
        if node is None:
            if required:
                self.dump_tree("notfound")
                raise AssertionError("no %s named %r%s within %s s (tree in %s)" % (
                    role or "node", name or name_re or name_contains or text_re or "",
                    "" if self.running() else " (the program has ended: %s)" % self.exit_text(), timeout,
                    os.path.join(self.desktop.dir, "tree-notfound.txt")))
            return None
        return Node(self, node)

    def find_all(self, role=None, name=None, name_re=None, name_contains=None, text_re=None, under=None, showing=True):
        req = {"op": "find_all", "role": role, "name": name, "name_re": name_re, "name_contains": name_contains,
               "text_re": text_re, "under": under, "showing": showing, "pid": None if under else self.pid}
        return [Node(self, n) for n in self.desktop.atspi(req)["nodes"]]

    def exists(self, **kw):
        return self.find(timeout=0, required=False, **kw) is not None

    def wait_gone(self, timeout=15, **kw):
        wait_until(lambda: not self.exists(**kw), timeout, interval=0.3, what="%r to go away" % (kw,))

    def focused(self):
        n = self.desktop.atspi({"op": "focused", "pid": self.pid})["node"]
        return Node(self, n) if n else None

    def dump_tree(self, tag="tree", showing=True):
        text = self.desktop.atspi({"op": "dump", "pid": self.pid, "showing": showing})["text"]
        path = os.path.join(self.desktop.dir, "tree-%s.txt" % tag)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return text

    # -- input -------------------------------------------------------------
    def click_at(self, x, y, button=1, double=False):
        self.desktop.xdotool("mousemove", "--sync", x, y)
        self.desktop.xdotool("click", *(["--repeat", "2", "--delay", "80"] if double else []), button)

    def drag(self, x0, y0, x1, y1, steps=12, button=1):
        d = self.desktop
        d.xdotool("mousemove", "--sync", x0, y0)
        d.xdotool("mousedown", button)
        for i in range(1, steps + 1):
            d.xdotool("mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.02)
        d.xdotool("mouseup", button)

    def _own_focus(self):
        """Gives the keyboard to the program's window unless one of its
        windows has it already (there is no window manager to do it)."""
        ids = self.window_ids()
        if not ids:
            return
        r = subprocess.run(["xdotool", "getwindowfocus"], env=self.desktop.env, capture_output=True, text=True,
                           timeout=30)
        if r.stdout.strip() in ids:
            return
        self.desktop.xdotool("windowfocus", "--sync", ids[-1])

    def key(self, *keys):
        """X key names: Return, Escape, Tab, Left, ctrl+a ..."""
        self._own_focus()
        for k in keys:
            self.desktop.xdotool("key", "--clearmodifiers", k)
            time.sleep(0.05)

    def type(self, text):
        self._own_focus()
        self.desktop.xdotool("type", "--delay", "20", text)

    def window_ids(self):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)], env=self.desktop.env,
                           capture_output=True, text=True, timeout=30)
        return r.stdout.split()

    def resize(self, width, height):
        """Resizes the program's top-level window (there is no window manager)."""
        for w in self.window_ids():
            self.desktop.xdotool("windowmove", w, 0, 0)
            self.desktop.xdotool("windowsize", w, width, height)

    # -- the log -------------------------------------------------------------
    def log_text(self, since_start=True):
        with open(self.log, "rb") as f:
            if since_start:
                f.seek(self._log_offset)
            return f.read().decode("utf-8", "replace")

    def wait_log(self, pattern, timeout=20):
        rx = re.compile(pattern)
        return wait_until(lambda: rx.search(self.log_text()), timeout, interval=0.2,
                          what="a log line matching %r" % pattern)

    # -- ending ----------------------------------------------------------------
    def screenshot(self, tag):
        return self.desktop.screenshot(os.path.join(self.desktop.dir, "shot-%s.png" % tag))

    def quit(self, timeout=15):
        return stop(self.proc, signal.SIGTERM, timeout=timeout)

    def kill(self):
        return stop(self.proc, signal.SIGKILL, timeout=5)

    def wait_exit(self, timeout=15):
        return self.proc.wait(timeout)

