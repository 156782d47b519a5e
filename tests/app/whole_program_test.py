#!/usr/bin/python3
"""The built client under Xvfb against the relay simulator: the window appears, a
screenshot can be taken, and closing the window ends the process with status 0.

Usage: whole_program_test.py CLIENT SIMULATOR [SCREENSHOT_DIR]
Run under xvfb-run (DISPLAY must be set), with OSTREL_EXPECTED_VERSION naming the project
version the client was built with."""
import array
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

from Xlib import X, display, protocol

DEADLINE = 60


def wait_for(what, condition, limit=DEADLINE):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def window_title(dpy, win):
    """_NET_WM_NAME as UTF-8 (where Qt writes titles that are not ASCII), else WM_NAME."""
    prop = win.get_full_property(dpy.intern_atom("_NET_WM_NAME"), dpy.intern_atom("UTF8_STRING"))
    if prop and isinstance(prop.value, bytes):
        return prop.value.decode("utf-8", "replace")
    return win.get_wm_name()


def find_window(dpy, title):
    def walk(win):
        try:
            name = window_title(dpy, win)
            if name == title and win.get_attributes().map_state == X.IsViewable:
                return win
            for child in win.query_tree().children:
                found = walk(child)
                if found:
                    return found
        except Exception:  # windows may vanish while we walk
            return None
        return None
    return walk(dpy.screen().root)


def close_window(dpy, win):
    """What a window manager does when the user clicks the close button."""
    protocols = dpy.intern_atom("WM_PROTOCOLS")
    delete = dpy.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=win, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    win.send_event(event)
    dpy.flush()


def journal_records(data):
    try:
        text = open(os.path.join(data, "News.log"), encoding="utf-8").read().split("\n")
    except OSError:
        return 0
    return sum(1 for line in text if line == "---" or line.startswith("[COTAÇÃO] "))


def check_journal_complete(data, records=None):
    """Every record of News.log (`records` of them, else counted here) also reached
    News.xlsx: rows waiting for their batch are written when the window closes."""
    import openpyxl
    if records is None:
        records = journal_records(data)
    sheet = openpyxl.load_workbook(os.path.join(data, "News.xlsx")).active
    rows = sheet.max_row - 1  # header
    assert rows == records, "workbook rows %d, journal records %d" % (rows, records)


def press(win, key):
    """Gives the window the keyboard focus and presses `key`, as a user at the keyboard.
    Whether the key arrived shows in what the client does next."""
    subprocess.run(["xdotool", "windowfocus", "--sync", str(win.id)], timeout=DEADLINE)
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], timeout=DEADLINE)


def wait_for_quietly(condition, limit):
    try:
        return wait_for("", condition, limit)
    except AssertionError:
        return False


def answer_question(dpy, title, key, limit=DEADLINE):
    """Answers the dialog titled `title` with `key`; presses again, as a user would, while
    the question stays open (a key sent before the dialog takes the focus is lost)."""
    dialog = wait_for("the question " + title, lambda: find_window(dpy, title), limit)

    def answered():
        press(dialog, key)
        return wait_for_quietly(lambda: not find_window(dpy, title), 5)
    wait_for("the question to close", answered, limit)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def new_build_installed(path, old_build, new_build):
    """A condition: `path` holds the new build. Whatever the moment, it holds one whole
    build, old or new."""
    def installed():
        current = read_bytes(path)
        assert current in (old_build, new_build), "a partial executable under the normal name"
        return current == new_build
    return installed


class AudioFile:
    """SDL's disk driver output (16-bit samples), read on as it grows. The client opens
    its audio output for each sound and closes it when quiet, and each opening starts
    the file anew: a file shorter than what was read is read again from its start."""

    def __init__(self, path):
        self.path, self.offset, self.peak = path, 0, 0

    def loud(self):
        try:
            with open(self.path, "rb") as f:
                if os.fstat(f.fileno()).st_size < self.offset:
                    self.offset = 0
                f.seek(self.offset)
                data = f.read()
        except OSError:
            return False
        data = data[:len(data) - len(data) % 2]
        self.offset += len(data)
        samples = array.array("h", data)
        if samples:
            self.peak = max(self.peak, max(abs(s) for s in samples))
        return self.peak > 3000


def post(url, body):
    request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(request, timeout=DEADLINE))


def subscribers(url):
    return json.load(urllib.request.urlopen(url + "/_control/state", timeout=DEADLINE))["subscribers"]


def main():
    client, simulator = sys.argv[1], sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    data = tempfile.mkdtemp(prefix="ostrel-whole-")
    sim = subprocess.Popen([simulator, "--port", "0", "--token", "whole-token", "--rate", "2",
                            "--seed", "7"], stdout=subprocess.PIPE, text=True)
    try:
        url = sim.stdout.readline().strip().split()[-1]
        assert url.startswith("http://127.0.0.1:"), url
        with open(os.path.join(data, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"relay_host": url, "token": "whole-token"}, f)
        env = dict(os.environ, OSTREL_DATA_DIR=data, TMPDIR=data, XDG_RUNTIME_DIR=data)  # a lock of its own
        proc = subprocess.Popen([client], env=env)
        dpy = display.Display()
        win = wait_for("the main window", lambda: find_window(dpy, "Ostrel"))
        log_path = os.path.join(data, "ostrel.log")
        start_line = "==== OstrelMonitor %s iniciado ====" % os.environ["OSTREL_EXPECTED_VERSION"]
        wait_for("the start line", lambda: os.path.exists(log_path) and
                 start_line in open(log_path, encoding="utf-8").read())
        # The 50 boot items and a few live ones, so that a partial batch waits at close.
        wait_for("the boot items in the journal", lambda: journal_records(data) >= 53)
        if shots:
            time.sleep(4)  # let live news arrive for the picture; nothing is asserted on time
            subprocess.run(["import", "-window", "root", "-crop", "900x620+0+0",
                            os.path.join(shots, "screenshot-light.png")], check=True)
        close_window(dpy, win)
        status = proc.wait(timeout=DEADLINE)
        assert status == 0, "exit status %d" % status
        log = open(log_path, encoding="utf-8").read()
        assert "Exceção" not in log, log
        check_journal_complete(data)
        print("1 passed, 0 failed")
    finally:
        sim.kill()


if __name__ == "__main__":
    main()
