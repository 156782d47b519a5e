#!/usr/bin/python3
"""The Windows client from its zip, under Wine on an X display, against the relay
simulator on loopback: the window appears, the client signs in and the feed's items reach
News.log and News.xlsx in its data folder (%APPDATA%\\OstrelMonitor, as for any installed
client), and closing the window ends the process with status 0 and a complete workbook.

Usage: windows_client_test.py ZIP SIMULATOR [SCREENSHOT]
Run with DISPLAY set and WINEPREFIX naming the Wine prefix to use."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "app"))
from whole_program_test import close_window, find_window, wait_for  # noqa: E402
from Xlib import display  # noqa: E402

WINE = "/usr/lib/wine/wine64"
DEADLINE = 300  # a new Wine prefix sets itself up first


def winepath(flag, path):
    """Wine's path conversion: -u gives this system's path, -w the Windows one."""
    return subprocess.run([WINE, "winepath", flag, path], capture_output=True, text=True,
                          check=True).stdout.strip()


def windows_dir(variable):
    """A Windows folder of the prefix's user (%APPDATA%, ...) as a path of this system."""
    out = subprocess.run([WINE, "cmd", "/c", "echo", "%" + variable + "%"], capture_output=True,
                         text=True, check=True).stdout.strip()
    return winepath("-u", out)


def journal_records(data):
    """Records of News.log, whose lines end in CRLF on Windows."""
    try:
        with open(os.path.join(data, "News.log"), encoding="utf-8", newline="") as f:
            lines = f.read().split("\r\n")
    except OSError:
        return 0
    return sum(1 for line in lines if line == "---" or line.startswith("[COTAÇÃO] "))


def main():
    archive, simulator = sys.argv[1], sys.argv[2]
    shot = sys.argv[3] if len(sys.argv) > 3 else None
    unpacked = tempfile.mkdtemp(prefix="ostrel-win-")
    with zipfile.ZipFile(archive) as z:
        z.extractall(unpacked)
    top = os.path.join(unpacked, os.listdir(unpacked)[0])
    exe = os.path.join(top, "bin", "OstrelMonitor.exe")

    data = os.path.join(windows_dir("APPDATA"), "OstrelMonitor")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    sim = subprocess.Popen([simulator, "--port", "0", "--token", "windows-token", "--rate", "2",
                            "--seed", "7"], stdout=subprocess.PIPE, text=True)
    proc = None
    try:
        url = sim.stdout.readline().strip().split()[-1]
        assert url.startswith("http://127.0.0.1:"), url
        with open(os.path.join(data, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"relay_host": url, "token": "windows-token"}, f)
        proc = subprocess.Popen([WINE, exe])
        dpy = display.Display()
        win = wait_for("the main window", lambda: find_window(dpy, "Ostrel"), DEADLINE)
        log_path = os.path.join(data, "ostrel.log")
        wait_for("the start line", lambda: os.path.exists(log_path) and
                 "==== OstrelMonitor " in open(log_path, encoding="utf-8", errors="replace").read(), DEADLINE)
        # Signed in: the 50 boot items and a few live ones reached the journal.
        wait_for("the boot items in the journal", lambda: journal_records(data) >= 53, DEADLINE)
        if shot:
            time.sleep(4)  # live items for the picture; nothing is asserted on time
            subprocess.run(["import", "-window", "root", "-crop", "1000x700+0+0", shot], check=True)
        close_window(dpy, win)
        status = proc.wait(timeout=DEADLINE)
        proc = None
        assert status == 0, "exit status %d" % status
        log = open(log_path, encoding="utf-8", errors="replace").read()
        assert "Exceção" not in log, log
        import openpyxl
        records = journal_records(data)
        rows = openpyxl.load_workbook(os.path.join(data, "News.xlsx")).active.max_row - 1
        assert rows == records, "workbook rows %d, journal records %d" % (rows, records)
        print("windows client: signed in, %d items journalled, closed with status 0" % records)
    finally:
        if proc is not None:
            proc.kill()
        sim.kill()
        shutil.rmtree(unpacked, ignore_errors=True)


if __name__ == "__main__":
    main()
