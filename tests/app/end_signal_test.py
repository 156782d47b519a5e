#!/usr/bin/python3
"""SIGTERM ends the built client as closing its window does, while items flow from the
simulator: the process ends within 10 s with status 0, and every item of News.log is in
News.xlsx (the rows still waiting for their batch are written on the way out). The same
during the first run's token dialog, before the UI loop runs, and after that dialog was
cancelled.

Usage: end_signal_test.py CLIENT SIMULATOR
Run under xvfb-run (DISPLAY must be set)."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

import openpyxl
from Xlib import display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_program_test import close_window, find_window, journal_records, wait_for  # noqa: E402

END_LIMIT = 10


def news_stamps(data):
    """The ts of every news entry of News.log."""
    text = open(os.path.join(data, "News.log"), encoding="utf-8").read().split("\n")
    return [line[len("ts: "):] for line in text if line.startswith("ts: ")]


def end_by_sigterm(proc, data):
    """SIGTERM ends `proc` within END_LIMIT with status 0, and the log says why."""
    proc.send_signal(signal.SIGTERM)
    try:
        status = proc.wait(timeout=END_LIMIT)
    except subprocess.TimeoutExpired:
        raise AssertionError("the client did not end within %d s of SIGTERM" % END_LIMIT)
    assert status == 0, "exit status %d" % status
    log = open(os.path.join(data, "ostrel.log"), encoding="utf-8").read()
    assert "pedido de encerramento (SIGTERM)" in log, log
    assert "Exceção" not in log, log


def first_run(client, url, cancel):
    """A first run (no token): SIGTERM while the token dialog is open, or once the user
    cancelled it and the window is up."""
    data = tempfile.mkdtemp(prefix="ostrel-signal-first-")
    with open(os.path.join(data, "config.json"), "w", encoding="utf-8") as f:
        json.dump({"relay_host": url}, f)
    env = dict(os.environ, OSTREL_DATA_DIR=data, TMPDIR=data, XDG_RUNTIME_DIR=data)
    proc = subprocess.Popen([client], env=env)
    try:
        dpy = display.Display()
        dialog = wait_for("the token dialog", lambda: find_window(dpy, "Ostrel"))
        if cancel:
            close_window(dpy, dialog)
            wait_for("the main window", lambda: (find_window(dpy, "Ostrel") or dialog).id != dialog.id)
        end_by_sigterm(proc, data)
    finally:
        if proc.poll() is None:
            proc.kill()


def main():
    client, simulator = sys.argv[1], sys.argv[2]
    data = tempfile.mkdtemp(prefix="ostrel-signal-")
    sim = subprocess.Popen([simulator, "--port", "0", "--token", "signal-token", "--rate", "5",
                            "--seed", "11"], stdout=subprocess.PIPE, text=True)
    proc = None
    try:
        url = sim.stdout.readline().strip().split()[-1]
        with open(os.path.join(data, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"relay_host": url, "token": "signal-token"}, f)
        env = dict(os.environ, OSTREL_DATA_DIR=data, TMPDIR=data, XDG_RUNTIME_DIR=data)
        proc = subprocess.Popen([client], env=env)
        dpy = display.Display()
        wait_for("the main window", lambda: find_window(dpy, "Ostrel"))
        # The 50 boot items and live ones after them: the workbook writes in batches of 10,
        # so rows are waiting when the signal comes.
        wait_for("live items in the journal", lambda: journal_records(data) >= 57)
        end_by_sigterm(proc, data)
        records = journal_records(data)
        sheet = openpyxl.load_workbook(os.path.join(data, "News.xlsx")).active
        stamps = {row[0] for row in sheet.iter_rows(min_row=2, values_only=True)}
        assert sheet.max_row - 1 == records, "workbook rows %d, journal records %d" % (sheet.max_row - 1, records)
        missing = [ts for ts in news_stamps(data) if ts not in stamps]
        assert not missing, "journaled items missing from the workbook: %s" % missing
        first_run(client, url, cancel=False)
        first_run(client, url, cancel=True)
        print("3 passed, 0 failed (%d records)" % records)
    finally:
        if proc is not None and proc.poll() is None:
            proc.kill()
        sim.kill()


if __name__ == "__main__":
    main()
