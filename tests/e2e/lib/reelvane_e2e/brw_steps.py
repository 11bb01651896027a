"""Steps the browsing walks share: reaching home, tabs, the backend's rows as
the program reads them."""

import json
import os
import time
import urllib.parse
import urllib.request

from .procs import wait_until


def config(scenario):
    with open(os.path.join(os.path.dirname(scenario.program), "data", "config.json"), encoding="utf-8") as f:
        return json.load(f)


def rest(scenario, project, table, query="select=*"):
    """Rows of a table read over the backend's REST interface with the
    project's public key, as the program reads them."""
    c = config(scenario)["%sProject" % project]
    req = urllib.request.Request("%s/rest/v1/%s?%s" % (c["baseUrl"], table, query),
                                 headers={"apikey": c["key"], "Authorization": "Bearer " + c["key"]})
    with urllib.request.urlopen(req, timeout=15) as r:
        return json.loads(r.read().decode("utf-8"))


def wait_home(app, timeout=40):
    """Waits until the home page shows its carousel and Top 10."""
    app.find(name="Destacados", timeout=timeout)
    app.find(name_re=r"^Top 1: ", timeout=timeout)
    return app


def tab_to(app, test, limit=60, key="Tab"):
    """Presses `key` until the focused node passes `test`; that node."""
    seen = []
    for _ in range(limit):
        app.key(key)
        time.sleep(0.15)
        node = app.focused()
        if node is not None and test(node):
            return node
        seen.append(repr(node))
    raise AssertionError("focus never reached the node; it went through %s" % seen[-25:])


def choose_tab(app, name):
    """The bottom bar's tab `name`, reached by Tab and chosen by Space."""
    tab_to(app, lambda n: n.role == "page tab" and n.name == name, limit=80)
    app.key("space")
    wait_until(lambda: "selected" in app.find(role="page tab", name=name).states, 10, what="the tab %r chosen" % name)


def open_tab(app, name):
    app.find(role="page tab", name=name).press()
    wait_until(lambda: "selected" in app.find(role="page tab", name=name).states, 10, what="tab %r chosen" % name)


def unnamed_controls(app, roles=("push button", "check box", "page tab", "toggle button", "text", "list item", "menu item",
                                 "radio button", "password text")):
    """Showing controls without an accessible name (a fault: nobody can find
    or announce them)."""
    return [n for n in app.find_all() if n.role in roles and not n.name.strip()]


def unnamed_parts(app, under=None):
    """Showing nodes inside named controls (below `under`, else anywhere)
    that have neither a name nor parts of their own: a picture or a ring
    that a reader would announce as an object with nothing to say."""
    out = []
    for control in app.find_all(under=under):
        if control.role not in ("push button", "check box", "toggle button", "page tab", "radio button") or \
                not control.name.strip():
            continue
        out += [n for n in control.find_all()[1:] if not n.name.strip() and not n.info.get("childCount")]
    return out


def unnamed_focusables(app):
    """Showing nodes that take the keyboard focus without a name: a Tab stop
    a reader announces as nothing (or as its container's role). The web
    engine's document is the page's own and is left out."""
    return [n for n in app.find_all() if "focusable" in n.states and not n.name.strip()
            and n.role != "document web"]


def icon_glyph_nodes(app):
    """Showing nodes whose name holds an icon font's glyph (U+E000 to
    U+F8FF), labels included: a reader spells such a name out as its code."""
    return [n for n in app.find_all() if any(0xE000 <= ord(ch) <= 0xF8FF for ch in n.name)]


def repeated_controls(app):
    """Showing buttons that hold a button or plain part of their own name (a
    reader meets one control twice), and unnamed frames (the holders and
    dividers a reader would call "frame")."""
    out = []
    for n in app.find_all():
        if n.role == "frame" and not n.name.strip():
            out.append(n)
        elif n.role == "push button" and n.name.strip() and n.info.get("childCount"):
            out += [c for c in n.find_all()[1:] if c.name == n.name and c.role in ("push button", "filler")]
    return out


def service_rows(scenario, project, table, query="select=*"):
    """Rows of a table with the service role (no row rules)."""
    return scenario.control.rows(project, table, query)


def private_use_names(app):
    """Showing nodes whose name is an icon font's glyph (U+E000 to U+F8FF)
    instead of words: what a screen reader would read out as nothing."""
    out = []
    for n in app.find_all():
        if n.role == "label":
            continue
        name = n.name.strip()
        if name and all(0xE000 <= ord(ch) <= 0xF8FF for ch in name):
            out.append(n)
    return out
