"""Steps the fault walks share: the program's files under a desktop's home,
the cache as the program wrote it, the busy states a screen must leave."""

import glob
import os
import sqlite3

from .procs import wait_until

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
