#!/usr/bin/env python3
"""The costs a user notices, on the real bundle against the local backend with
its sample catalogue, driven from outside as a person would (clicks and keys
over XTEST with xdotool; no accessibility bus, which would cost the program
work of its own):

  start-up CPU    user + system CPU of the program and its helpers in the
                  first 10 s after launch (median of 3 launches);
  memory          proportional set size (PSS, /proc/*/smaps_rollup) of the
                  whole process tree (the program and the web engine's
                  helpers) at the home content, 10 s later, back home after
                  visiting every tab once (live TV included), and 65 s after
                  leaving live TV, with the number of web engine renderer
                  processes then. PSS shares the libraries' pages among every
                  process that maps them, so other programs using Qt lower
                  it; the private memory (USS) beside it does not move so;
  idle CPU        the tree's CPU averaged over BENCH_IDLE_SECONDS (60) on
                  each tab with nothing happening (live TV: while it plays),
                  and on the home page the X server's beside it;
  hidden live TV  the renderer processes' CPU over 30 s after leaving live TV;
  live TV shown   from the click on its tab to the first pixels of the
                  stream on the screen: the first time, and again after 65 s
                  away.

Every figure is printed with the machine's load (/proc/loadavg, 1 minute) when
it was taken. Needs a display and a session bus (scripts/bench gives both).
"""
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BUILD = "@CMAKE_BINARY_DIR@"
PROBE = os.path.join(BUILD, "bench", "tools", "bench_probe")
IDLE_SECONDS = int(os.environ.get("BENCH_IDLE_SECONDS", "60"))
TABS = ["Inicio", "Películas", "Series", "Anime", "TV en Vivo", "Chat", "Buscar"]
LIVE_TV = 4


def load1():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def children(pid):
    out = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                out += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return out


def tree(pid):
    pids = [pid]
    i = 0
    while i < len(pids):
        pids += children(pids[i])
        i += 1
    return pids


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def parent(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return -1


def renderers(pid):
    """The web engine's renderer processes: those that say so, and the
    children of its zygote (forked from it, they may still carry its
    command line)."""
    return [p for p in tree(pid)[1:]
            if "--type=renderer" in cmdline(p) or "--type=zygote" in cmdline(parent(p))]


def cpu_seconds(pids):
    hz = os.sysconf("SC_CLK_TCK")
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total / hz


def memory_mb(pid, field="Pss"):
    total = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith(field + ":"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total / 1024


def uss_mb(pid):
    return memory_mb(pid, "Private_Clean") + memory_mb(pid, "Private_Dirty")


class Table:
    def __init__(self):
        print(f"{'':58} {'value':>10} {'unit':<6} {'target':<22} {'load':>6}", flush=True)

    def row(self, what, value, unit, target="", load=None):
        load = load1() if load is None else load
        shown = "n/a" if value is None else f"{value:10.1f}"
        print(f"{what:58} {shown:>10} {unit:<6} {target:<22} {load:6.2f}", flush=True)


class Bench:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="bench-session-")
        self.port = free_port()
        self.env = dict(os.environ)
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env.update({
            "XDG_RUNTIME_DIR": runtime,
            "QT_MESSAGE_PATTERN": "%{time process} %{category}: %{message}",
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
            "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --disable-background-networking "
                                          "--disable-component-update --disable-sync --no-first-run",
            "LIBGL_ALWAYS_SOFTWARE": "1",
        })
        self.bundle = os.path.join(self.work, "bundle")
        source = os.path.join(BUILD, "bundle")
        os.makedirs(os.path.join(self.bundle, "data"))
        shutil.copy(os.path.join(source, "reelvane"), self.bundle)
        for name in ("lib", "plugins", "share"):
            if os.path.exists(os.path.join(source, name)):
                os.symlink(os.path.join(source, name), os.path.join(self.bundle, name))
        shutil.copy(os.path.join(source, "data", "app.so"), os.path.join(self.bundle, "data"))
        os.symlink(os.path.join(source, "data", "assets"), os.path.join(self.bundle, "data", "assets"))
        with open(os.path.join(source, "data", "config.json")) as f:
            config = f.read().replace("127.0.0.1:54321", f"127.0.0.1:{self.port}")
        with open(os.path.join(self.bundle, "data", "config.json"), "w") as f:
            f.write(config)
        state = os.path.join(self.work, "state")
        os.makedirs(state)
        self.backend = subprocess.Popen(
            [os.path.join(BUILD, "bin", "reelvane-testbackend"), "--port", str(self.port), "--data-dir", state,
             "--sample", "--quiet", "--media-dir", os.path.join(BUILD, "media"),
             "--fonts-dir", os.path.join(BUILD, "site-fonts")],
            env={**self.env, "QT_QPA_PLATFORM": "offscreen"},
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "backend.log"), "w"))
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                break
            except OSError:
                time.sleep(0.1)
        self.app = None
        self.launches = 0

    def close(self):
        self.quit()
        self.backend.terminate()
        self.backend.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def launch(self):
        self.launches += 1
        home = os.path.join(self.work, f"home{self.launches}")
        os.makedirs(home)
        self.log = os.path.join(home, "app.log")
        env = {**self.env, "HOME": home, "XDG_CACHE_HOME": home + "/cache", "XDG_CONFIG_HOME": home + "/config",
               "XDG_DATA_HOME": home + "/data"}
        self.started = time.monotonic()
        self.app = subprocess.Popen([os.path.join(self.bundle, "reelvane")], env=env,
                                    stdout=open(self.log, "w"), stderr=subprocess.STDOUT)

    def quit(self):
        if self.app and self.app.poll() is None:
            self.app.send_signal(signal.SIGTERM)
            try:
                self.app.wait(10)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        self.app = None

    def wait_log(self, text, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(self.log, errors="replace") as f:
                if text in f.read():
                    return True
            time.sleep(0.02)
        return False

    def pids(self):
        return tree(self.app.pid)

    def idle_cpu_percent(self, seconds):
        before = cpu_seconds(self.pids())
        x_before = cpu_seconds(x_server())
        time.sleep(seconds)
        self.x_server_percent = (cpu_seconds(x_server()) - x_before) * 100 / seconds
        return (cpu_seconds(self.pids()) - before) * 100 / seconds

    def window(self):
        out = subprocess.run(["xdotool", "search", "--sync", "--name", "Reel Vane Desktop", "getwindowgeometry",
                              "--shell"], capture_output=True, text=True, timeout=20).stdout
        geometry = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(geometry["X"]), int(geometry["Y"]), int(geometry["WIDTH"]), int(geometry["HEIGHT"])

    def click_tab(self, index):
        x, y, w, h = self.window()
        # The bottom bar: seven items of equal width, 56 px high.
        subprocess.run(["xdotool", "mousemove", str(x + (2 * index + 1) * w // 14), str(y + h - 28), "click", "1"],
                       check=True)
        # The pointer leaves the window, where hovering changes nothing.
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)

    def key(self, name):
        # The keyboard goes to the window that has the X server's input focus;
        # without a window manager no window takes it by itself.
        window = subprocess.run(["xdotool", "search", "--name", "Reel Vane Desktop"], capture_output=True, text=True,
                                timeout=20).stdout.split()
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0], "key", name] if window else ["xdotool", "key", name],
                       check=True, timeout=20)

    def show_live_tv(self, inline=False):
        """Clicks the live TV tab; milliseconds to the stream's first pixels.
        The first tuning plays in full screen; shown again, the page plays
        its channel inline, in a picture less than half the window's width."""
        since = time.monotonic_ns()
        self.click_tab(LIVE_TV)
        look = ["--picture-width", "480"] if inline else []
        out = subprocess.run([PROBE, "wait", "--since-ns", str(since), "--timeout", "30000"] + look,
                             capture_output=True, text=True).stdout.strip()
        value = float(out or -1)
        return value if value >= 0 else None


def x_server():
    """The X server of this display (what the program's drawing costs there
    is part of what it costs)."""
    display = os.environ.get("DISPLAY", "")
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            words = cmdline(int(entry)).split()
            if words and os.path.basename(words[0]) in ("Xvfb", "Xorg", "X") and display in words[1:]:
                found.append(int(entry))
    return found


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    bench = Bench()
    table = Table()
    try:
        # Start-up CPU in the first 10 s.
        cpus, loads = [], []
        for _ in range(3):
            bench.launch()
            time.sleep(max(0.0, bench.started + 10 - time.monotonic()))
            cpus.append(cpu_seconds(bench.pids()))
            loads.append(load1())
            bench.quit()
        table.row("start-up: CPU in the first 10 s (median of 3)", statistics.median(cpus), "s", "<= 0.7 s",
                  max(loads))

        # One session.
        bench.launch()
        if not bench.wait_log("Start-up: home content painted"):
            print("bench_session: the home content was never painted", file=sys.stderr)
            return 1
        table.row("memory at the home content (PSS of the tree)", memory_mb(bench.app.pid), "MB")
        table.row("  the same as private memory (USS), which sharing moves less", uss_mb(bench.app.pid), "MB")
        time.sleep(10)
        table.row("memory 10 s later", memory_mb(bench.app.pid), "MB")
        table.row(f"idle CPU, {TABS[0]}, % of a core over {IDLE_SECONDS} s",
                  bench.idle_cpu_percent(IDLE_SECONDS), "%", "< 1 %")
        table.row("  the X server's meanwhile", bench.x_server_percent, "%")
        for index in (1, 2, 3):
            bench.click_tab(index)
            time.sleep(3)
            table.row(f"idle CPU, {TABS[index]}, % of a core over {IDLE_SECONDS} s",
                      bench.idle_cpu_percent(IDLE_SECONDS), "%")
        table.row("live TV: click on its tab to the stream's first pixels", bench.show_live_tv(), "ms")
        time.sleep(3)
        table.row(f"CPU while live TV plays, % of a core over {IDLE_SECONDS} s",
                  bench.idle_cpu_percent(IDLE_SECONDS), "%")
        bench.key("Escape")  # out of full screen: the bar shows again
        time.sleep(1)
        bench.click_tab(5)
        left = time.monotonic()
        late = {}

        def sample_late():
            time.sleep(max(0.0, left + 65 - time.monotonic()))
            late["pss"] = memory_mb(bench.app.pid)
            late["uss"] = uss_mb(bench.app.pid)
            late["renderers"] = len(renderers(bench.app.pid))
            late["load"] = load1()
        sampler = threading.Thread(target=sample_late)
        sampler.start()
        time.sleep(2)
        before = cpu_seconds(renderers(bench.app.pid))
        tree_before = cpu_seconds(bench.pids())
        chat_started = time.monotonic()
        time.sleep(30)
        hidden = (cpu_seconds(renderers(bench.app.pid)) - before) * 100 / 30
        hidden_load = load1()
        # The chat tab's idle window goes on past the hidden page's 30 s.
        time.sleep(max(0.0, chat_started + IDLE_SECONDS - time.monotonic()))
        chat_seconds = time.monotonic() - chat_started
        chat = (cpu_seconds(bench.pids()) - tree_before) * 100 / chat_seconds
        table.row("hidden live TV: its renderer's CPU over 30 s, % of a core", hidden, "%", "< 0.5 %", hidden_load)
        table.row(f"idle CPU, {TABS[5]}, % of a core over {chat_seconds:.0f} s (live TV hidden)", chat, "%")
        bench.click_tab(6)
        time.sleep(3)
        table.row(f"idle CPU, {TABS[6]}, % of a core over {IDLE_SECONDS} s",
                  bench.idle_cpu_percent(IDLE_SECONDS), "%")
        bench.click_tab(0)
        time.sleep(3)
        table.row("memory back home after every tab", memory_mb(bench.app.pid), "MB")
        table.row("  the same as private memory (USS)", uss_mb(bench.app.pid), "MB")
        sampler.join()
        table.row("memory 65 s after leaving live TV", late["pss"], "MB", "<= 200 MB", late["load"])
        table.row("  the same as private memory (USS)", late["uss"], "MB", "", late["load"])
        table.row("web engine renderer processes 65 s after leaving live TV", late["renderers"], "", "0",
                  late["load"])
        table.row(f"idle CPU, {TABS[0]} after every tab, % of a core over {IDLE_SECONDS} s",
                  bench.idle_cpu_percent(IDLE_SECONDS), "%", "< 1 %")
        table.row("  the X server's meanwhile", bench.x_server_percent, "%")
        table.row("live TV again: click on its tab to the first pixels (inline)", bench.show_live_tv(inline=True), "ms")
        bench.key("Escape")
    finally:
        bench.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
