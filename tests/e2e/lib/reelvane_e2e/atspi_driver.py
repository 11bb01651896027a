"""Reads the accessibility tree of one program on one desktop and acts on it.

Runs as a child process of the scenario with that desktop's environment
(DISPLAY, session bus), because one process can only reach one accessibility
bus. It reads one JSON request per line on stdin and answers one JSON line on
stdout: {"ok": true, ...} or {"ok": false, "error": "..."}.

Requests ("op"):
  find      role, name, name_re, name_contains, description_re, showing,
            under (a handle), pid, timeout, index  -> node
  find_all  the same without index/timeout      -> nodes
  info      handle                              -> node
  children  handle                              -> nodes
  action    handle, name (optional)             -> actions performed
  set_text  handle, text                        -> {}
  text      handle                              -> text
  focused   pid                                 -> node (or null)
  dump      pid, showing                        -> text
  apps                                          -> [{name, pid}]
"""

import json
import re
import sys
import time

import pyatspi
from gi.repository import Atspi

_handles = {}
# Children beyond which a list is read only as far as its items show.
_LONG = 200
_next = [1]


def _handle(acc):
    for k, v in _handles.items():
        if v is acc:
            return k
    k = _next[0]
    _next[0] += 1
    _handles[k] = acc
    return k


def _states(acc):
    try:
        return [pyatspi.stateToString(s) for s in acc.getState().getStates()]
    except Exception:  # noqa: BLE001 - a node that went away
        return []


def _extents(acc):
    try:
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [e.x, e.y, e.width, e.height]
    except Exception:  # noqa: BLE001
        return None


def _node(acc):
    try:
        name = acc.name or ""
        role = acc.getRoleName()
        desc = acc.description or ""
    except Exception:  # noqa: BLE001
        return None
    text = None
    try:
        t = acc.queryText()
        text = t.getText(0, -1)
    except Exception:  # noqa: BLE001
        pass
    actions = []
    try:
        a = acc.queryAction()
        actions = [a.getName(i) for i in range(a.nActions)]
    except Exception:  # noqa: BLE001
        pass
    try:
        children = acc.childCount
    except Exception:  # noqa: BLE001 - gone while it was read
        return None
    return {
        "handle": _handle(acc),
        "role": role,
        "name": name,
        "description": desc,
        "states": _states(acc),
        "extents": _extents(acc),
        "text": text,
        "actions": actions,
        "childCount": children,
    }


def _apps(pid=None):
    desk = pyatspi.Registry.getDesktop(0)
    out = []
    for i in range(desk.childCount):
        app = desk.getChildAtIndex(i)
        if app is None:
            continue
        try:
            apid = app.get_process_id()
        except Exception:  # noqa: BLE001
            continue
        if pid is None or apid == pid:
            out.append(app)
    return out


def _walk(root, showing, out, limit=20000):
    stack = [root]
    while stack and len(out) < limit:
        acc = stack.pop()
        if acc is None:
            continue
        try:
            n = acc.childCount
        except Exception:  # noqa: BLE001
            continue
        out.append(acc)
        kids = []
        seen_showing = False
        for i in range(n):
            try:
                c = acc.getChildAtIndex(i)
            except Exception:  # noqa: BLE001
                c = None
            if c is None:
                continue
            if showing:
                try:
                    # Qt marks hidden pages invisible: their subtrees are skipped.
                    if not c.getState().contains(pyatspi.STATE_SHOWING):
                        # A long list shows one run of its items: past that
                        # run (or far in without one) the rest is off screen.
                        if n > _LONG and (seen_showing or i >= _LONG):
                            break
                        continue
                except Exception:  # noqa: BLE001 - gone while we looked
                    continue
                seen_showing = True
            kids.append(c)
        stack.extend(reversed(kids))
    return out


def _matches(acc, req):
    try:
        role = acc.getRoleName()
        name = acc.name or ""
    except Exception:  # noqa: BLE001
        return False
    if req.get("role") and role != req["role"]:
        return False
    if req.get("name") is not None and name != req["name"]:
        return False
    if req.get("name_re") and not re.search(req["name_re"], name):
        return False
    if req.get("name_contains") and req["name_contains"] not in name:
        return False
    if req.get("description_re"):
        try:
            d = acc.description or ""
        except Exception:  # noqa: BLE001
            return False
        if not re.search(req["description_re"], d):
            return False
    if req.get("text_re"):
        try:
            t = acc.queryText().getText(0, -1)
        except Exception:  # noqa: BLE001
            return False
        if not re.search(req["text_re"], t):
            return False
    return True


def _roots(req):
    if req.get("under"):
        return [_handles[req["under"]]]
    return _apps(req.get("pid"))


def _search(req):
    showing = req.get("showing", True)
    found = []
    for root in _roots(req):
        try:
            root.clearCache()
        except Exception:  # noqa: BLE001
            pass
        for acc in _walk(root, showing, []):
            if _matches(acc, req):
                found.append(acc)
    return found


def _dump(req):
    lines = []

    def rec(acc, depth):
        if len(lines) > 4000 or acc is None:
            return
        try:
            n = acc.childCount
            st = acc.getState()
            if req.get("showing", True) and depth > 0 and not st.contains(pyatspi.STATE_SHOWING):
                return
            lines.append("%s%s %r%s" % ("  " * depth, acc.getRoleName(), acc.name,
                                         (" desc=%r" % acc.description) if acc.description else ""))
        except Exception as e:  # noqa: BLE001
            lines.append("  " * depth + "<gone: %s>" % e)
            return
        for i in range(min(n, _LONG)):
            try:
                rec(acc.getChildAtIndex(i), depth + 1)
            except Exception:  # noqa: BLE001
                pass
        if n > _LONG:
            lines.append("%s... %d more children" % ("  " * (depth + 1), n - _LONG))

    for root in _roots(req):
        try:
            root.clearCache()
        except Exception:  # noqa: BLE001
            pass
        rec(root, 0)
    return "\n".join(lines)


def _do_action(acc, name):
    a = acc.queryAction()
    names = [a.getName(i) for i in range(a.nActions)]
    wanted = [name] if name else ["press", "Press", "click", "activate", "toggle", "SetFocus", "setFocus"]
    for w in wanted:
        for i, n in enumerate(names):
            if n.lower() == w.lower():
                a.doAction(i)
                return n
    raise RuntimeError("no action %r among %r" % (name or wanted, names))


def handle(req):
    op = req["op"]
    if op == "find":
        deadline = time.monotonic() + req.get("timeout", 10)
        index = req.get("index", 0)
        while True:
            try:
                found = _search(req)
            except Exception:  # noqa: BLE001 - the tree changed under the walk: look again
                found = []
            if len(found) > index:
                # A match that is gone by the time it is read (the page moved
                # on under the walk) is no answer: look again until the deadline.
                node = _node(found[index])
                if node is not None:
                    return {"node": node}
            if time.monotonic() >= deadline:
                return {"node": None}
            time.sleep(0.2)
    if op == "find_all":
        return {"nodes": [n for n in (_node(a) for a in _search(req)) if n]}
    if op == "info":
        acc = _handles[req["handle"]]
        try:
            acc.clearCache()
        except Exception:  # noqa: BLE001
            pass
        return {"node": _node(acc)}
    if op == "children":
        acc = _handles[req["handle"]]
        return {"nodes": [n for n in (_node(acc.getChildAtIndex(i)) for i in range(acc.childCount)) if n]}
    if op == "action":
        return {"performed": _do_action(_handles[req["handle"]], req.get("name"))}
    if op == "set_text":
        acc = _handles[req["handle"]]
        acc.queryEditableText().setTextContents(req["text"])
        return {}
    if op == "text":
        return {"text": _handles[req["handle"]].queryText().getText(0, -1)}
    if op == "focused":
        for root in _apps(req.get("pid")):
            try:
                root.clearCache()
            except Exception:  # noqa: BLE001
                pass
            # (node, role) of the focused nodes; one that goes away while it
            # is read (the focus moved on under the walk) is left out.
            focused = []
            for acc in _walk(root, True, []):
                try:
                    if acc.getState().contains(pyatspi.STATE_FOCUSED):
                        focused.append((acc, acc.getRole()))
                except Exception:  # noqa: BLE001
                    pass
            # The web engine's document says it is focused whenever its own
            # view thinks so, whatever has the program's keyboard focus: it
            # counts only when nothing of the program's own is focused.
            own = [f for f in focused if f[1] != pyatspi.ROLE_DOCUMENT_WEB]
            focused = own or focused
            # An item view can leave its last current item marked focused
            # after the keyboard moved on: another focused node wins.
            others = [f for f in focused if f[1] != pyatspi.ROLE_LIST_ITEM]
            for acc, _ in reversed(others if others and len(focused) > 1 else focused):
                node = _node(acc)
                if node is not None:
                    return {"node": node}
        return {"node": None}
    if op == "dump":
        return {"text": _dump(req)}
    if op == "apps":
        out = []
        for app in _apps():
            try:
                out.append({"name": app.name, "pid": app.get_process_id()})
            except Exception:  # noqa: BLE001
                pass
        return {"apps": out}
    if op == "forget":
        _handles.clear()
        return {}
    raise ValueError("unknown op %r" % op)


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            req = json.loads(line)
            reply = handle(req)
            reply["ok"] = True
        except Exception as e:  # noqa: BLE001
            reply = {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
