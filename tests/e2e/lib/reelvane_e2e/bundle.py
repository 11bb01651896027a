"""A copy of the built bundle whose configuration points at one backend.

The bundle resolves every path against its executable's folder, so a copy
with its own data/config.json is a program of its own. Only the executable
and the configuration are copied; the rest is linked.
"""

import json
import os
import shutil

from . import paths

_DEFAULT_HOST = "127.0.0.1:54321"


def make_bundle(dest, backend_url, edit=None):
    """Builds the copy in `dest` and returns the path of its executable.

    `edit(config)` may change the parsed configuration before it is written.
    """
    src = paths.BUNDLE_DIR
    os.makedirs(os.path.join(dest, "data"), exist_ok=True)
    shutil.copy2(os.path.join(src, "reelvane"), os.path.join(dest, "reelvane"))
    for name in ("lib", "plugins", "share"):
        if os.path.exists(os.path.join(src, name)) and not os.path.exists(os.path.join(dest, name)):
            os.symlink(os.path.join(src, name), os.path.join(dest, name))
    for name in os.listdir(os.path.join(src, "data")):
        if name == "config.json":
            continue
        target = os.path.join(dest, "data", name)
        if not os.path.exists(target):
            os.symlink(os.path.join(src, "data", name), target)
    with open(os.path.join(src, "data", "config.json"), encoding="utf-8") as f:
        text = f.read()
    host = backend_url.split("://", 1)[1].rstrip("/")
    config = json.loads(text.replace(_DEFAULT_HOST, host))
    if edit is not None:
        edit(config)
    with open(os.path.join(dest, "data", "config.json"), "w", encoding="utf-8") as f:
        json.dump(config, f, ensure_ascii=False, indent=2)
    return os.path.join(dest, "reelvane")
