"""A stand-in for the desktop's address opener (xdg-open and the like).

It records every address it is handed, one JSON line each, and completes a
Google sign-in as a browser would: it follows the authorize address's
redirects and, on reaching the program's callback link, starts the program
with that link (as the desktop's scheme handler does).
"""

import json
import os
import stat

SCRIPT = r'''#!/usr/bin/python3
import json, os, subprocess, sys, time, urllib.request, urllib.error
record = os.environ.get("REELVANE_E2E_OPENED") or %(record)r
program = os.environ.get("REELVANE_E2E_PROGRAM") or %(program)r
args = sys.argv[1:]
with open(record, "a", encoding="utf-8") as f:
    f.write(json.dumps({"opener": os.path.basename(sys.argv[0]), "args": args, "time": time.time()}) + "\n")

class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *a, **k):
        return None

def follow(url):
    opener = urllib.request.build_opener(NoRedirect)
    for _ in range(10):
        if not url.startswith(("http://", "https://")):
            return url
        try:
            r = opener.open(url, timeout=10)
            return None
        except urllib.error.HTTPError as e:
            loc = e.headers.get("Location")
            if e.code in (301, 302, 303, 307, 308) and loc:
                url = urllib.parse.urljoin(url, loc)
                continue
            return None
    return None

import urllib.parse
for a in args:
    if "/auth/v1/authorize" in a and a.startswith(("http://", "https://")):
        link = follow(a)
        with open(record, "a", encoding="utf-8") as f:
            f.write(json.dumps({"callback": link}) + "\n")
        if link and program:
            subprocess.Popen([program, link], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
sys.exit(0)
'''

NAMES = ("xdg-open", "gio", "gnome-open", "kde-open", "kde-open5", "x-www-browser", "sensible-browser", "firefox",
         "chromium")


class Opener:
    def __init__(self, root, program=""):
        self.bin = os.path.join(root, "opener-bin")
        self.record = os.path.join(root, "opened.jsonl")
        os.makedirs(self.bin, exist_ok=True)
        text = SCRIPT % {"record": self.record, "program": program}
        for name in NAMES:
            path = os.path.join(self.bin, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC | stat.S_IXGRP | stat.S_IXOTH)

    def entries(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def opened(self):
        """Every address handed over, in order."""
        return [a for e in self.entries() for a in e.get("args", [])]

    def callbacks(self):
        return [e["callback"] for e in self.entries() if "callback" in e]
