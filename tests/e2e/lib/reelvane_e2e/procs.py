"""Child processes that are always cleaned up."""

import os
import signal
import subprocess
import time


def wait_until(predicate, timeout, interval=0.1, what="condition"):
    """Calls predicate until it returns a true value; that value, or raises."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def stop(proc, sig=signal.SIGTERM, timeout=5):
    """Stops a Popen (its whole process group when it leads one)."""
    if proc is None or proc.poll() is not None:
        return proc.returncode if proc else None
    try:
        os.killpg(proc.pid, sig)
    except (ProcessLookupError, PermissionError):
        try:
            proc.send_signal(sig)
        except ProcessLookupError:
            pass
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            proc.kill()
        return proc.wait(5)


def spawn(args, env=None, log=None, cwd=None, stdin=subprocess.DEVNULL, stdout=None):
    """Starts args in a process group of its own, output into the file `log`."""
    out = open(log, "ab") if log else subprocess.DEVNULL
    try:
        return subprocess.Popen(args, env=env, cwd=cwd, stdin=stdin,
                                stdout=stdout if stdout is not None else out,
                                stderr=out, start_new_session=True)
    finally:
        if log:
            out.close()
