#!/usr/bin/python3
"""The built client's files are its user's alone: after a session against the simulator
(journal, workbook, log, configuration, taxonomy cache, lock), every file of the data
directory is 0600 and every directory 0700, and a config.json left 0644 by an older
version is 0600 again. A lock the client cannot take is said in a dialog, and the
client then ends with status 1.

Usage: private_files_test.py CLIENT SIMULATOR
Run under xvfb-run (DISPLAY must be set)."""
import json
import os
import stat
import subprocess
import sys
import tempfile

from Xlib import display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_program_test import close_window, find_window, journal_records, wait_for  # noqa: E402

END_LIMIT = 30


def start(client, data, config):
    path = os.path.join(data, "config.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(config, f)
    os.chmod(path, 0o644)
    env = dict(os.environ, OSTREL_DATA_DIR=data, TMPDIR=data, XDG_RUNTIME_DIR=data)
    return subprocess.Popen([client], env=env)


def loose_modes(data):
    """Every path under `data` whose mode is not its owner's alone."""
    loose = {}
    for root, dirs, files in os.walk(data):
        for name, wanted in [(d, 0o700) for d in dirs] + [(f, 0o600) for f in files]:
            path = os.path.join(root, name)
            mode = stat.S_IMODE(os.lstat(path).st_mode)
            if mode != wanted:
                loose[os.path.relpath(path, data)] = oct(mode)
    return loose


def session(client, url, dpy):
    data = tempfile.mkdtemp(prefix="ostrel-private-")
    proc = start(client, data, {"relay_host": url, "token": "private-token"})
    try:
        window = wait_for("the main window", lambda: find_window(dpy, "Ostrel"))
        wait_for("items in the journal", lambda: journal_records(data) >= 55)
        wait_for("the taxonomy cache", lambda: os.path.exists(os.path.join(data, "topics_taxonomy.json")))
        close_window(dpy, window)
        assert proc.wait(timeout=END_LIMIT) == 0
    finally:
        if proc.poll() is None:
            proc.kill()
    names = sorted(os.listdir(data))
    for expected in ("News.log", "News.xlsx", "config.json", "lock", "ostrel.log", "topics_taxonomy.json"):
        assert expected in names, names
    loose = loose_modes(data)
    assert not loose, loose


def refused_lock(client, url, dpy):
    data = tempfile.mkdtemp(prefix="ostrel-lock-")
    with open(os.path.join(data, "lock"), "w", encoding="utf-8") as f:
        f.write("not a directory\n")
    proc = start(client, data, {"relay_host": url, "token": "private-token"})
    try:
        dialog = wait_for("the lock dialog", lambda: find_window(dpy, "OstrelMonitor"))
        close_window(dpy, dialog)
        assert proc.wait(timeout=END_LIMIT) == 1
    finally:
        if proc.poll() is None:
            proc.kill()
    assert not find_window(dpy, "Ostrel"), "the window opened without the lock"


def main():
    client, simulator = sys.argv[1], sys.argv[2]
    sim = subprocess.Popen([simulator, "--port", "0", "--token", "private-token", "--rate", "5", "--seed", "3"],
                           stdout=subprocess.PIPE, text=True)
    try:
        url = sim.stdout.readline().strip().split()[-1]
        dpy = display.Display()
        session(client, url, dpy)
        refused_lock(client, url, dpy)
        print("2 passed, 0 failed")
    finally:
        sim.kill()


if __name__ == "__main__":
    main()
