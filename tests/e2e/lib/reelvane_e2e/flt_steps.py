"""Steps the fault walks share: the program's files under a desktop's home,
the cache as the program wrote it, the busy states a screen must leave."""

import glob
import os
import sqlite3
import struct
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


def change_counter(path):
    """The database file's change counter (bytes 24 to 27 of its header):
    every committed write moves it on."""
    with open(path, "rb") as f:
        f.seek(24)
        return struct.unpack(">I", f.read(4))[0]


class ReadLock:
    """An open read transaction on a database with a rollback journal: while
    it is held, a writer can do its whole write but cannot commit it, so the
    writer waits in the middle of its write (its journal on disk)."""

    def __init__(self, path):
        self.path = path
        self.db = None

    def take(self):
        self.db = sqlite3.connect(self.path, timeout=10, isolation_level=None)
        self.db.execute("BEGIN")
        self.db.execute("SELECT count(*) FROM movies").fetchone()

    def release(self):
        if self.db is not None:
            self.db.execute("ROLLBACK")
            self.db.close()
            self.db = None


def wait_write_held(path, still_for=0.4, timeout=90):
    """Waits until a writer has begun a write of the database at `path` and
    then stopped writing (its journal unchanged for `still_for` s): it waits
    to commit. Answers the journal's path."""
    journal = path + "-journal"
    seen = []

    def held():
        try:
            st = os.stat(journal)
        except OSError:
            seen.clear()
            return None
        now = (st.st_size, st.st_mtime_ns)
        if seen and seen[-1][1] != now:
            seen.clear()
        seen.append((time.monotonic(), now))
        return journal if seen[-1][0] - seen[0][0] >= still_for else None

    return wait_until(held, timeout, interval=0.02, what="a write of %s waiting to commit" % path)


def kill_in_second_write(start, path):
    """Starts the program with `start()` while the writes of its cache
    database at `path` are held at their commit: lets its first write through
    and SIGKILLs it while its next one waits to commit. Answers the journal
    the kill left."""
    lock = ReadLock(path)
    lock.take()
    try:
        app = start()
        wait_write_held(path)
        counter = change_counter(path)
        lock.release()
        wait_until(lambda: change_counter(path) != counter, 20, interval=0.001, what="the first write's commit")
        lock.take()
        journal = wait_write_held(path)
        app.kill()
    finally:
        lock.release()
    return journal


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
    app.find(role="page tab", name="Chat", timeout=20).press()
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


def tool_tip(app, node, timeout=10):
    """The text of the tool tip `node` shows with the pointer held over it."""
    x, y, w, h = node.refresh().extents
    app.desktop.xdotool("mousemove", "--sync", x + w // 2 - 4, y + h // 2)
    app.desktop.xdotool("mousemove", "--sync", x + w // 2, y + h // 2)
    return app.find(role="tool tip", timeout=timeout).name
