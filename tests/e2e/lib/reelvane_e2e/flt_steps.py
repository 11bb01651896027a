"""Steps the fault walks share: the program's files under a desktop's home,
the cache as the program wrote it, the busy states a screen must leave."""

import glob
import os
import signal
import sqlite3
import time

from .brw_steps import wait_home
from .procs import wait_until
from .steps import sign_in

CACHE_NAME = "quorrel_cache.db"
PREFERENCES_NAME = "preferences.ini"


def program_file(desktop, name, timeout=0):
    """The path of the program's file `name` under the desktop's home (where
    QStandardPaths put it); None when there is none (after `timeout` s)."""
    def find():
        # The folders are hidden ones (.config, .local/share): glob skips them.
        for folder, _, files in os.walk(desktop.home):
            if name in files:
                return os.path.join(folder, name)
        return None
    if not timeout:
        return find()
    return wait_until(find, timeout, interval=0.3, what="the program's %s" % name)


def set_aside_copies(path):
    """The renamed copies the program kept beside `path`."""
    return sorted(glob.glob(path + ".unreadable-*"))


def cached_titles(path):
    """{type: [titulo, ...]} of the cache file, read without changing it;
    None when it cannot be read."""
    try:
        db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5)
        try:
            out = {}
            for kind, titulo in db.execute("SELECT type, titulo FROM movies"):
                out.setdefault(kind, []).append(titulo)
            return out
        finally:
            db.close()
    except sqlite3.Error:
        return None


def integrity(path):
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5)
    try:
        return db.execute("PRAGMA integrity_check").fetchone()[0]
    finally:
        db.close()


def wait_cached(desktop, kinds=("movie", "series", "anime"), timeout=40):
    """Waits until the program has cached every list of `kinds`; the cache's
    path and its titles."""
    path = program_file(desktop, CACHE_NAME, timeout=timeout)
    titles = wait_until(lambda: (lambda t: t if t and all(t.get(k) for k in kinds) else None)(cached_titles(path)),
                        timeout, interval=0.5, what="the cached lists %s" % (kinds,))
    return path, titles


def write_garbage(path, size=16 * 1024):
    """Replaces the file's content with bytes no reader can take."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x00\xff[garbage\x01" + os.urandom(size))


def freeze_during_write(pid, path, min_journal=32 * 1024, timeout=90):
    """Stops the process (SIGSTOP) while it writes the database at `path`:
    while its rollback journal exists and holds at least `min_journal`
    bytes of old pages. Answers the journal's path; the process stays
    stopped (a SIGKILL ends it there)."""
    journal = path + "-journal"
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            big = os.path.getsize(journal) >= min_journal
        except OSError:
            big = False
        if big:
            os.kill(pid, signal.SIGSTOP)
            if os.path.exists(journal):
                return journal
            os.kill(pid, signal.SIGCONT)
        time.sleep(0.001)
    raise TimeoutError("no write of %s within %s s" % (path, timeout))


def make_user(scenario, email, password, name):
    """An account with one profile of that name, made through the backend's
    control interface."""
    user = scenario.control.create_user(email, password, {"display_name": name, "full_name": name})
    scenario.control.insert_rows("catalogue", "cuenta_perfiles",
                                 [{"user_id": user["id"], "nombre": name, "avatar_url": "/avatars/green.png"}])
    return email, password, name


def chat_signed_in(scenario, desktop, user):
    """The program on `desktop`, signed in as `user` (email, password,
    profile) from the chat's lock card, back on the chat with its field."""
    app = wait_home(scenario.launch(desktop=desktop))
    open_chat(app)
    app.find(role="push button", name="Entrar").press()
    sign_in(app, *user)
    wait_home(app)
    open_chat(app)
    app.find(role="text", name="Mensaje", timeout=20)
    return app


def open_chat(app):
    app.find(role="check box", name="Chat", timeout=20).press()
    app.find(role="list", name="Mensajes", timeout=20)
    app.wait_gone(name="Cargando mensajes", timeout=40)
    return app


def post(app, text):
    """Types `text` into the chat's field and sends it (xdotool drops some
    accented letters now and then: keep `text` to ASCII)."""
    app.find(role="text", name="Mensaje", timeout=20).type_into(text)
    app.find(role="push button", name="Enviar").press()


def message(app, author, text, reply=None, timeout=30):
    """The chat's list item of `author`'s message `text` (its name is the
    author, the text, the likes and the replies; the replies are in its
    description), with a reply "<who>: <text>" among them when given."""
    import re
    return app.find(role="list item", name_re="^%s: %s, " % (re.escape(author), re.escape(text)),
                    description_re=re.escape(reply) if reply else None, timeout=timeout)


def likes(node):
    import re
    m = re.search(r", (\d+) me gusta", node.refresh().name)
    return int(m.group(1)) if m else None


def act_on(app, node, control):
    """Makes the message current (its controls show over it) and presses one."""
    node.press()
    return app.find(name=control, timeout=10)
