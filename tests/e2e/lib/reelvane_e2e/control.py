"""Client of the local backend's control endpoints (reelvane-testbackend --control).

Every method is one call to /__control/...; a refused call raises ControlError
with the backend's status and message.
"""

import json
import urllib.error
import urllib.parse
import urllib.request


class ControlError(Exception):
    def __init__(self, status, message):
        super().__init__(f"{status}: {message}")
        self.status = status
        self.message = message


class BackendControl:
    def __init__(self, base_url, timeout=60.0):
        self.base_url = base_url.rstrip("/")
        self.timeout = timeout
        # Loopback only: a proxy from the environment must never see these calls.
        self._opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def _call(self, method, endpoint, body=None, query=None, raw=False):
        url = f"{self.base_url}/__control/{endpoint}"
        if query:
            url += "?" + urllib.parse.urlencode(query, quote_via=urllib.parse.quote)
        data = None if body is None else json.dumps(body).encode("utf-8")
        headers = {} if data is None else {"Content-Type": "application/json"}
        request = urllib.request.Request(url, data=data, method=method, headers=headers)
        try:
            with self._opener.open(request, timeout=self.timeout) as response:
                payload = response.read()
        except urllib.error.HTTPError as e:
            text = e.read().decode("utf-8", errors="replace")
            try:
                message = json.loads(text).get("error", text)
            except (ValueError, AttributeError):
                message = text
            raise ControlError(e.code, message) from None
        return payload if raw else json.loads(payload)

    # Faults: kind is delay, status, malformed, cut, never or slow; fields are
    # delayMs, status, body, contentType and headers ([[name, value], ...]).
    def set_fault(self, path, kind, times=-1, method="", **fields):
        self._call("POST", "faults", dict(fields, path=path, kind=kind, times=times, method=method))

    def clear_faults(self):
        self._call("DELETE", "faults")

    # The request log, oldest first: dicts with method, path, query, headers
    # (lower-case names), body (base64 when bodyBase64 is true) and receivedAt.
    def requests(self, path=None):
        return self._call("GET", "requests", query={"path": path} if path else None)

    def clear_requests(self):
        self._call("DELETE", "requests")

    # emailConfirmationRequired, accessTokenLifetime, emailResendInterval,
    # googleAccount, channelList, realtimeHeartbeatReplies, realtimeIdleTimeout.
    def settings(self, **kw):
        self._call("POST", "settings", kw)

    def create_user(self, email, password, metadata=None, confirmed=True):
        return self._call("POST", "users", {"email": email, "password": password, "metadata": metadata or {}, "confirmed": confirmed})

    def confirm_user(self, email):
        self._call("POST", "users/confirm", {"email": email})

    def session(self, email):
        return self._call("POST", "users/session", {"email": email})

    def insert_rows(self, project, table, rows):
        return self._call("POST", "rows", {"project": project, "table": table, "rows": list(rows)})

    def rows(self, project, table, query="select=*"):
        return self._call("GET", "rows", query={"project": project, "table": table, "query": query})

    def sql(self, project, statement, binds=()):
        return self._call("POST", "sql", {"project": project, "statement": statement, "binds": list(binds)})["rows"]

    def clear(self):
        self._call("POST", "clear", {})

    def seed(self):
        self._call("POST", "seed", {})

    def generate(self, count, what="catalogue"):
        self._call("POST", "generate", {"count": count, "what": what})

    def drop_realtime(self):
        self._call("POST", "realtime/drop", {})

    def realtime(self):
        return self._call("GET", "realtime")

    # data: the row change object as sent; raw: text sent verbatim in its place.
    def publish_realtime(self, table, data=None, raw=None):
        body = {"table": table}
        if raw is not None:
            body["raw"] = raw
        else:
            body["data"] = data or {}
        self._call("POST", "realtime/publish", body)

    # The stored bytes, or None when there is no such object.
    def storage(self, project, bucket, path):
        try:
            return self._call("GET", "storage", query={"project": project, "bucket": bucket, "path": path}, raw=True)
        except ControlError as e:
            if e.status == 404:
                return None
            raise

    def keys(self):
        return self._call("GET", "keys")
