#!/usr/bin/python3
"""The Windows client from its zip, under Wine on an X display, against the relay
simulator on loopback, its data in %APPDATA%\\OstrelMonitor as for any installed client.

1. A live session: the window appears, the client signs in, the embedded speech engine
   loads its voice data from the zip, the feed's items reach News.log (CRLF lines) and
   News.xlsx, a strong negative item sounds the siren (SDL's disk audio driver), a second
   start ends at once with status 0 (the lock), and closing the window ends the process
   with status 0 and a complete workbook.
2. The self-update: the simulator publishes the same build with bytes appended; a "yes"
   to the question downloads it, the old process exits 0, the new one starts as
   OstrelMonitor_new.exe and installs itself over OstrelMonitor.exe (always one whole
   build); the end of the Windows session (wineboot --end-session) ends it as its window
   would; the next start of the normal name finds the lock free and removes the leftover.

Usage: windows_client_test.py ZIP SIMULATOR [SCREENSHOT]
Run with DISPLAY set and WINEPREFIX naming the Wine prefix to use."""
import json
import ntpath
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "app"))
from whole_program_test import (AudioFile, answer_question, check_journal_complete, close_window,  # noqa: E402
                                find_window, new_build_installed, post, read_bytes, subscribers, wait_for)
from Xlib import display  # noqa: E402

WINE = "/usr/lib/wine/wine64"
DEADLINE = 300  # a new Wine prefix sets itself up first
TOKEN = "windows-token"
ALARM_HEADLINE = "Bolsa despenca no Windows"
CONSENT_TITLE = "Atualização disponível"


def wine_output(*command):
    return subprocess.run([WINE, *command], capture_output=True, text=True, check=True,
                          timeout=DEADLINE).stdout.strip()


def windows_dir(variable):
    """A Windows folder of the prefix's user (%APPDATA%, ...) as a path of this system."""
    return wine_output("winepath", "-u", wine_output("cmd", "/c", "echo", "%" + variable + "%"))


def journal_lines(data):
    """News.log's lines; on Windows each ends in CRLF."""
    try:
        with open(os.path.join(data, "News.log"), encoding="utf-8", newline="") as f:
            text = f.read()
    except OSError:
        return []
    assert "\n" not in text.replace("\r\n", ""), "a line of News.log does not end in CRLF"
    return text.split("\r\n")


def journal_records(data):
    return sum(1 for line in journal_lines(data) if line == "---" or line.startswith("[COTAÇÃO] "))


class Client:
    """The unpacked zip, its data folder and one simulator for its runs."""

    def __init__(self, archive, simulator):
        self.unpacked = tempfile.mkdtemp(prefix="ostrel-win-")
        with zipfile.ZipFile(archive) as z:
            z.extractall(self.unpacked)
        top = os.path.join(self.unpacked, os.listdir(self.unpacked)[0])
        self.has_voice_data = os.path.isdir(os.path.join(top, "share", "espeak-ng-data"))
        self.bin = os.path.join(top, "bin")
        self.exe = os.path.join(self.bin, "OstrelMonitor.exe")
        self.new_exe = os.path.join(self.bin, "OstrelMonitor_new.exe")
        self.data = os.path.join(windows_dir("APPDATA"), "OstrelMonitor")
        self.simulator = simulator
        self.sim = None
        self.procs = []
        self.dpy = display.Display()

    def start_simulator(self, *options):
        if self.sim:
            self.sim.kill()
            self.sim.wait()
        shutil.rmtree(self.data, ignore_errors=True)
        os.makedirs(self.data)
        self.sim = subprocess.Popen([self.simulator, "--port", "0", "--token", TOKEN, "--seed", "7", *options],
                                    stdout=subprocess.PIPE, text=True)
        self.url = self.sim.stdout.readline().strip().split()[-1]
        assert self.url.startswith("http://127.0.0.1:"), self.url
        with open(os.path.join(self.data, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"relay_host": self.url, "token": TOKEN}, f)

    def start(self, env=None):
        proc = subprocess.Popen([WINE, self.exe], env=env)
        self.procs.append(proc)
        return proc

    def window(self, title="Ostrel"):
        return wait_for("the window " + title, lambda: find_window(self.dpy, title), DEADLINE)

    def log(self):
        path = os.path.join(self.data, "ostrel.log")
        return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""

    def wait_log(self, what, text):
        wait_for(what, lambda: text in self.log(), DEADLINE)

    def end(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
        if self.sim:
            self.sim.kill()
        shutil.rmtree(self.unpacked, ignore_errors=True)


def live_session(client, shot):
    client.start_simulator("--rate", "2")
    audio = AudioFile(os.path.join(client.unpacked, "audio.raw"))
    proc = client.start(dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio.path))
    win = client.window()
    client.wait_log("the start line", "==== OstrelMonitor ")
    if client.has_voice_data:
        client.wait_log("the speech engine", "Fala: motor embutido espeak-ng")
    # Signed in: the 50 boot items and a few live ones reached the journal.
    wait_for("the boot items in the journal", lambda: journal_records(client.data) >= 53, DEADLINE)
    wait_for("the client on the stream", lambda: subscribers(client.url) >= 1, DEADLINE)
    post(client.url + "/_control/event", {"event": "news", "data": {
        "manchete": ALARM_HEADLINE, "impacto": 95, "sentimento": "negativo"}})
    wait_for("the alarm item in the journal",
             lambda: any(ALARM_HEADLINE in line for line in journal_lines(client.data)), DEADLINE)
    wait_for("the siren in the audio output", audio.loud, DEADLINE)

    second = subprocess.run([WINE, client.exe], timeout=DEADLINE)
    assert second.returncode == 0, "second start: exit status %d" % second.returncode
    assert proc.poll() is None, "the first client ended"
    assert client.log().count("==== OstrelMonitor ") == 1, client.log()

    if shot:
        time.sleep(2)  # a few more live items for the picture; nothing is asserted on time
        subprocess.run(["import", "-window", str(win.id), shot], check=True)
    close_window(client.dpy, win)
    status = proc.wait(timeout=DEADLINE)
    assert status == 0, "exit status %d" % status
    assert "Exceção" not in client.log(), client.log()
    records = journal_records(client.data)
    check_journal_complete(client.data, records)
    return records


def self_update(client):
    old_build = read_bytes(client.exe)
    new_build = old_build + b"\0published build of the Windows self-update test\n"
    published = os.path.join(client.unpacked, "published.exe")
    with open(published, "wb") as f:
        f.write(new_build)
    client.start_simulator("--rate", "0", "--history", "5", "--quiet", "--update-file", published)
    old = client.start()
    answer_question(client.dpy, CONSENT_TITLE, "Return", DEADLINE)
    assert old.wait(timeout=DEADLINE) == 0, "the old client did not exit with status 0"

    wait_for("the install over the normal name", new_build_installed(client.exe, old_build, new_build), DEADLINE)
    client.wait_log("the install's log line", "auto-update: copiado p/ o caminho original com sucesso")
    client.window()

    # The new build is Wine's child, not this test's: the end of the session ends it.
    subprocess.run([WINE, "wineboot", "--end-session"], timeout=DEADLINE, check=True)
    client.wait_log("the end request", "pedido de encerramento (")
    wait_for("the new client's window to go", lambda: not find_window(client.dpy, "Ostrel"), DEADLINE)

    again = client.start()
    leftover = ntpath.join(wine_output("winepath", "-w", client.bin), "OstrelMonitor_new.exe")
    client.wait_log("the clean-up", "limpando %s (sobra de atualização anterior)." % leftover)
    wait_for("the leftover to go", lambda: not os.path.exists(client.new_exe), DEADLINE)
    close_window(client.dpy, client.window())
    assert again.wait(timeout=DEADLINE) == 0
    assert read_bytes(client.exe) == new_build


def main():
    client = Client(sys.argv[1], sys.argv[2])
    shot = sys.argv[3] if len(sys.argv) > 3 else None
    try:
        records = live_session(client, shot)
        print("windows client: signed in, %d items journalled, siren played, one instance, closed with status 0"
              % records)
        self_update(client)
        print("windows client: self-update installed, session end heard, leftover removed")
    except BaseException:
        print("---- ostrel.log\n" + client.log()[-6000:])
        raise
    finally:
        client.end()


if __name__ == "__main__":
    main()
