"""Steps the playback and downloads walks share: reaching a title's page,
signing in, reading the player's clock, the backend's request log and the
program's own stores (preferences file, downloads folder)."""

import glob
import json
import os
import re

from .procs import wait_until
from .steps import menu_entry, sign_in

_CLOCK = re.compile(r"^(?:(\d+):)?(\d\d):(\d\d)$")


def seconds_of(clock):
    """"01:02" or "1:02:03" -> seconds; None when it is no clock text."""
    m = _CLOCK.match(clock or "")
    if not m:
        return None
    return int(m.group(1) or 0) * 3600 + int(m.group(2)) * 60 + int(m.group(3))


# -- the catalogue -------------------------------------------------------------
def wait_home(app, timeout=60):
    app.find(name="Destacados", timeout=timeout)
    return app


# The sample's episode with the direct MP4, and the file it downloads.
SERIES, SERIES_WORDS, EPISODE = "Crónicas del Valle", "valle", "Ep 4"
MEDIA = "/media/sample_10s.mp4"


def media_size():
    from . import paths
    return os.path.getsize(os.path.join(paths.MEDIA_DIR, "sample_10s.mp4"))


def signed_in_at_episode(app, timeout=30):
    """Home, the series' page, a first press of the episode's download (a
    guest is asked to sign in), signed in, and back on the page."""
    wait_home(app)
    open_title(app, SERIES, SERIES_WORDS)
    app.find(name="Descargar " + EPISODE, timeout=timeout).press()
    sign_in(app)
    back_to_title(app, SERIES, SERIES_WORDS)
    return app


def start_slow_download(scenario, app):
    """Starts the episode's download with a slow body (a tenth every 6 s) and
    waits for its first bytes on disk; answers the partial file's path."""
    scenario.control.set_fault(MEDIA, "slow", delayMs=60000)
    app.find(name="Descargar " + EPISODE, timeout=20).press()
    app.find(name_re=r"^Descargando \d+%", timeout=20)
    return wait_partial_download(scenario.desktop)


def wait_started(app, profile="Ana", timeout=40):
    """Home, once a start with a stored session has passed the profile chooser."""
    def there():
        if app.exists(name="Destacados"):
            return True
        chooser = app.find(role="push button", name=profile, timeout=0, required=False)
        if chooser is not None:
            chooser.press()
        return False
    wait_until(there, timeout, interval=0.5, what="home")
    return app


def type_search(app, words, timeout=60):
    """Types `words` into the search tab's field as a person would: the field
    takes the keyboard, the keys land in it. The search filters the catalogue
    the program holds, so the results follow the text at once; what can take
    long on a loaded machine is the tab showing and the keys arriving."""
    field = app.find(role="text", name="Buscar películas, series...", timeout=timeout)
    for attempt in range(3):
        if field.refresh().text:
            field.set_text("")
        field.focus()
        app.key("End")  # gives the window the keyboard first, as typing does
        try:
            wait_until(lambda: field.has_state("focused"), 20, interval=0.2, what="the search field's focus")
        except TimeoutError:
            continue
        app.type(words)
        try:
            wait_until(lambda: field.refresh().text == words, 20, interval=0.2, what="the typed words in the field")
            return field
        except TimeoutError:
            # The keys went elsewhere while the program was busy: again.
            pass
    raise AssertionError("the search field shows %r after typing %r" % (field.refresh().text, words))


def open_title(app, title, words=None, timeout=60):
    """Finds `title` through the search tab (typing `words`, else the title)
    and opens its page."""
    app.find(role="page tab", name="Buscar", timeout=timeout).press()
    type_search(app, words or title, timeout)
    results = app.find(role="list", name="Resultados", timeout=timeout)
    results.find(role="list item", name=title, timeout=timeout).click()
    app.find(role="label", name="Sinopsis", timeout=timeout)
    return app


def _gone(node):
    """Whether `node` has left the screen (its page popped, or deleted)."""
    info = node.app.desktop.atspi({"op": "info", "handle": node.handle})["node"]
    return info is None or "showing" not in info["states"]


def back_to_shell(app, timeout=40):
    """Leaves the pages pushed over the bottom bar's tabs with their back
    control, one page at a time: the next back control is looked for once
    the pressed one has gone. A popped page still shows its back control
    while it slides out, disabled: read then, it has no action, and the
    click a press falls back to lands where the page beneath has its own
    controls by then (the home page's menu button)."""
    def at_shell():
        if app.exists(role="page tab", name="Inicio"):
            return True
        back = app.find(role="push button", name="Atrás", timeout=2, required=False)
        if back is not None and back.actions:
            try:
                back.press()
            except RuntimeError:
                pass  # it lost its action since it was read: its page is going already
            wait_until(lambda: _gone(back), 20, interval=0.2, what="the page of the pressed back control to go")
        return False
    wait_until(at_shell, timeout, interval=0.5, what="the bottom bar")


def back_to_title(app, title, words=None, timeout=60):
    """The page of `title` again, from wherever the program is."""
    if app.exists(role="label", name="Sinopsis") and app.exists(role="heading", name=title):
        return app
    back_to_shell(app)
    return open_title(app, title, words, timeout)


def continue_watching_card(app, title, timeout=40):
    """The card of `title` in the home page's row of recently watched titles."""
    back_to_shell(app)
    app.find(role="page tab", name="Inicio").press()
    wait_home(app)
    app.find(name="Visto Recientemente", timeout=timeout)
    return app.find(name=title, role="push button", timeout=timeout)


def open_downloads(app, timeout=40):
    """The downloads screen, from the side menu of the home page."""
    back_to_shell(app)
    app.find(role="page tab", name="Inicio").press()
    menu_entry(app, "Mis Descargas", timeout).click()
    # The menu's entry carries the screen's title too: the title counts once
    # the menu has gone.
    app.wait_gone(role="dialog", name="Menú", timeout=timeout)
    app.find(name="Mis Descargas", role="label", timeout=timeout)
    return app


# -- the native player ---------------------------------------------------------
class PlayerClock:
    """The native player's position text, found once under the player (the
    bar may be hidden while playing: its text is read all the same). It is
    named "Posición: 01:02" (the duration beside it "Duración: ...")."""

    def __init__(self, app, timeout=30):
        self.app = app
        self.player = app.find(name="Reproductor", timeout=timeout)
        self.controls = controls = self.player.find(name="Controles del reproductor", showing=False,
                                                    timeout=timeout)
        self.label = wait_until(
            lambda: next((n for n in controls.find_all(role="label", showing=False)
                          if n.name.startswith("Posición: ") and seconds_of(n.name[len("Posición: "):]) is not None),
                         None),
            timeout, interval=0.2, what="the player's position text")

    def seconds(self):
        return seconds_of(self.label.refresh().name[len("Posición: "):])

    def wait(self, predicate, timeout=40, what="the player's position"):
        return wait_until(lambda: (lambda p: (p,) if p is not None and predicate(p) else None)(self.seconds()),
                          timeout, interval=0.1, what=what)[0]

    def button(self, name, timeout=15):
        """A control of the bar, once the pointer moved over the picture has
        brought the bar up, as a person would see it. The picture is read
        again for each move: the player was found while its page slid in,
        when it lay off to the right, partly outside the window."""
        # The play control is first in the bar; its name follows the state.
        node = self.controls.find(role="push button", name_re=r"^(Pausar|Reproducir)$", showing=False, timeout=timeout)
        spot = [0]

        def shown():
            x, y, w, h = self.player.refresh().extents
            spot[0] = (spot[0] + 1) % 4
            self.app.desktop.xdotool("mousemove", "--sync", x + w // 4 + spot[0] * w // 8, y + h // 3 + spot[0] * 40)
            node.refresh()
            return node.name == name and "showing" in node.states and node
        return wait_until(shown, timeout, interval=0.05, what="the player's %r control" % name)

    def drag_to(self, seconds, duration, attempts_timeout=3):
        """Drags the position slider's handle into second `seconds` of
        `duration`. The text shows whole seconds, so the handle lies somewhere
        within the second it shows: the drag starts where it is looked for
        and looks further on (a press beside the handle only pages the
        slider by a few milliseconds) until the clock shows the target."""
        slider = self.player.find(role="slider", name="Posición", timeout=10)
        sx, sy, sw, sh = slider.extents
        handle = 14  # the handle's width in the bar's style
        span = (sw - handle) / duration  # pixels per second
        at = lambda s: int(sx + handle / 2 + span * s)
        y = sy + sh // 2
        start = self.seconds()
        for offset in range(0, int(span) + handle, handle // 2):
            self.app.drag(at(start) + offset, y, at(seconds + 0.5), y)
            try:
                return self.wait(lambda p: p == seconds, timeout=attempts_timeout,
                                 what="the clock at %s s" % seconds)
            except TimeoutError:
                pass
        raise AssertionError("the slider's handle was not found between %s and %s s" % (start, start + 1))


# -- snack bars -----------------------------------------------------------------
def snack_host(app, page, timeout=40):
    """The node that holds the snack bars of the window: the parent of `page`
    (the name of a page that shows), the window's stack of pages."""
    app.find(name=page, timeout=timeout)

    def host():
        for node in app.find_all(role="filler", name=""):
            try:
                if any(c.name == page for c in node.children()):
                    return node
            except RuntimeError:  # it went while it was read
                pass
        return None
    return wait_until(host, timeout, interval=0.5, what="the stack of pages holding %r" % page)


def snacks_until(host, last, timeout=90):
    """The texts of the snack bars (alerts) shown under `host` (snack_host),
    in the order they came, until one reads `last`. A snack bar may be up for
    2 s only: only the few nodes of the stack are read each time, not the
    whole tree."""
    seen = []

    def poll():
        try:
            children = host.children()
        except RuntimeError:  # a snack bar went while it was read
            return False
        for node in children:
            if node.role == "alert" and (not seen or seen[-1] != node.name):
                seen.append(node.name)
        return last in seen
    try:
        wait_until(poll, timeout, interval=0.05, what="the snack bar %r" % last)
    except TimeoutError as e:
        raise AssertionError("%s; seen: %r" % (e, seen)) from None
    return seen


# -- the backend's request log -------------------------------------------------
_LOG_LINE = re.compile(r"^([A-Z]+) (/\S*) (\d{3}|\(injected fault\))$")


def requested_paths(scenario, prefix=""):
    """Paths the backend answered, oldest first: from its control interface
    when there is one, else from the line it prints per request."""
    if scenario.control is not None:
        return [r["path"] for r in scenario.control.requests() if r["path"].startswith(prefix)]
    out = []
    for line in scenario.backend.log_text().splitlines():
        m = _LOG_LINE.match(line.strip())
        if m and m.group(2).startswith(prefix):
            out.append(m.group(2))
    return out


def range_starts(scenario, path):
    """The first byte each request for `path` asked for (0 without a Range)."""
    starts = []
    for r in scenario.control.requests(path):
        m = re.match(r"bytes=(\d+)-", r.get("headers", {}).get("range", ""))
        starts.append(int(m.group(1)) if m else 0)
    return starts


def wait_requested(scenario, prefix, timeout=30, count=1):
    return wait_until(lambda: len(requested_paths(scenario, prefix)) >= count and requested_paths(scenario, prefix),
                      timeout, interval=0.3, what="requests for %s" % prefix)


# -- the program's stores ------------------------------------------------------
def _unescape_ini(value):
    """A string value as QSettings writes it in an INI file."""
    value = value.strip()
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        value = value[1:-1]
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            n = value[i + 1]
            if n == "x":
                m = re.match(r"[0-9a-fA-F]{1,4}", value[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            out.append({"n": "\n", "t": "\t", "r": "\r", "0": "\0"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def preferences_file(desktop):
    found = glob.glob(os.path.join(desktop.home, ".config", "**", "preferences.ini"), recursive=True)
    return found[0] if found else None


def preference(desktop, key):
    """The parsed JSON under `key` in the program's preferences, or None."""
    path = preferences_file(desktop)
    if not path:
        return None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(key + "="):
                return json.loads(_unescape_ini(line[len(key) + 1:].rstrip("\n")))
    return None


def watch_history(desktop):
    return preference(desktop, "watch_history") or []


def stored_downloads(desktop):
    return preference(desktop, "downloads_metadata") or []


def downloads_folder(desktop):
    return os.path.join(desktop.home, "Documents")


def wait_partial_download(desktop, timeout=30):
    """The path of the file a running download has begun to write."""
    def partial():
        for name in downloaded_files(desktop):
            path = os.path.join(downloads_folder(desktop), name)
            if os.path.getsize(path) > 0:
                return path
        return None
    return wait_until(partial, timeout, interval=0.2, what="a download's first bytes on disk")


def downloaded_files(desktop):
    folder = downloads_folder(desktop)
    if not os.path.isdir(folder):
        return []
    return sorted(os.listdir(folder))


# -- the desktop's sound server -------------------------------------------------
def audio_streams(desktop, pid=None):
    """The streams playing into the desktop's sound server (not corked), as
    {"pid", "name"}; those of process `pid` only when given."""
    import subprocess
    r = subprocess.run(["pactl", "list", "sink-inputs"], env=desktop.env, capture_output=True, text=True, timeout=20)
    streams, current = [], None
    for line in r.stdout.splitlines():
        line = line.strip()
        if line.startswith("Sink Input #"):
            current = {"pid": None, "name": "", "corked": False}
            streams.append(current)
        elif current is not None and line.startswith("Corked:"):
            current["corked"] = line.split(":", 1)[1].strip() == "yes"
        elif current is not None and line.startswith("application.process.id ="):
            current["pid"] = int(line.split("=", 1)[1].strip().strip('"'))
        elif current is not None and line.startswith("application.name ="):
            current["name"] = line.split("=", 1)[1].strip().strip('"')
    return [s for s in streams if not s["corked"] and (pid is None or s["pid"] == pid)]
