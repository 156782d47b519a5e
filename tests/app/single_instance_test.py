#!/usr/bin/python3
"""The built client under Xvfb: a second start while one runs ends on its own with status
0, before any window, and the lock file holds the first client's process id.

Usage: single_instance_test.py CLIENT SIMULATOR
Run under xvfb-run (DISPLAY must be set)."""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_program_test import DEADLINE, close_window, find_window, wait_for  # noqa: E402

from Xlib import display  # noqa: E402


def main():
    client, simulator = sys.argv[1], sys.argv[2]
    data = tempfile.mkdtemp(prefix="ostrel-single-")
    sim = subprocess.Popen([simulator, "--port", "0", "--token", "single-token", "--rate", "0"],
                           stdout=subprocess.PIPE, text=True)
    first = None
    try:
        url = sim.stdout.readline().strip().split()[-1]
        with open(os.path.join(data, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"relay_host": url, "token": "single-token"}, f)
        # A data directory of this test: its lock (in the data directory's lock/) never
        # meets another client's.
        env = dict(os.environ, OSTREL_DATA_DIR=data, TMPDIR=data, XDG_RUNTIME_DIR=data)
        first = subprocess.Popen([client], env=env)
        dpy = display.Display()
        win = wait_for("the first window", lambda: find_window(dpy, "Ostrel"))

        second = subprocess.run([client], env=env, timeout=DEADLINE)
        assert second.returncode == 0, "second start: exit status %d" % second.returncode
        assert first.poll() is None, "the first client ended"
        log = open(os.path.join(data, "ostrel.log"), encoding="utf-8").read()
        assert log.count("==== OstrelMonitor 2.1.14 iniciado ====") == 1, log

        lock = os.path.join(data, "lock", "ostrel_%s.lock" % hashlib.md5(b"ostrel").hexdigest()[:8])
        assert open(lock, encoding="utf-8").read() == "%d\n" % first.pid

        close_window(dpy, win)
        assert first.wait(timeout=DEADLINE) == 0
        print("1 passed, 0 failed")
    finally:
        if first and first.poll() is None:
            first.kill()
        sim.kill()


if __name__ == "__main__":
    main()
