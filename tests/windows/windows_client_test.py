#!/usr/bin/python3
"""The Windows client as a user gets it, under Wine on an X display, against the relay
simulator on loopback, in a user profile named with accents and a cedilla (the Wine
prefix's user is $USER): every file of the client then lives under a path that Windows'
narrow calls cannot name.

1. The installer, run silently (/S): the program under
   %LOCALAPPDATA%\\Programs\\OstrelMonitor, a Start-menu shortcut to it that the installer
   gives the client's AppUserModelID (Wine 8 keeps no value in a shortcut's property
   store, so what is checked is that the installer reached it), and an uninstall entry
   in the user's registry hive.
2. A live session of the installed client: the window appears, the client signs in, the
   embedded speech engine loads its voice data, the feed's items reach News.log (CRLF
   lines) and News.xlsx, a strong negative item sounds the siren (SDL's disk audio
   driver), a second start ends at once with status 0 (the lock), closing the window ends
   the process with status 0 and a complete workbook; the settings it saved (the device
   id) are read back by the next start, which signs in again.
3. The self-update in the installed folder: the simulator publishes the same build with
   bytes appended; a "yes" downloads it, the old process exits 0, the new one starts as
   OstrelMonitor_new.exe and installs itself over OstrelMonitor.exe; the end of the
   Windows session (wineboot --end-session) ends it as its window would; the next start
   finds the lock free and removes the leftover.
4. A newer installer, run silently over it: the entry names the new version, no file of
   the old install that the new one lacks remains, the user's data is untouched.
5. The uninstaller, run silently: no program file, shortcut or entry remains; the user's
   data does.

Usage: windows_client_test.py INSTALLER NEWER_INSTALLER NEWER_VERSION SIMULATOR [SCREENSHOT]
Run with DISPLAY set, WINEPREFIX naming the Wine prefix and USER its user."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "app"))
from whole_program_test import (AudioFile, answer_question, check_journal_complete, close_window,  # noqa: E402
                                find_window, new_build_installed, post, read_bytes, subscribers, wait_for)
from wine_support import (DEADLINE, WINE, appdata, journal_lines, journal_records, local_appdata,  # noqa: E402
                          registry_key, wine, windows_path)
from Xlib import display  # noqa: E402

TOKEN = "windows-token"
ALARM_HEADLINE = "Bolsa despenca no Windows"
CONSENT_TITLE = "Atualização disponível"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\OstrelMonitor"


class Install:
    """Where the installer puts the client, and what it registers."""

    def __init__(self):
        self.dir = os.path.join(local_appdata(), "Programs", "OstrelMonitor")
        self.bin = os.path.join(self.dir, "bin")
        self.exe = os.path.join(self.bin, "OstrelMonitor.exe")
        self.new_exe = os.path.join(self.bin, "OstrelMonitor_new.exe")
        self.shortcut = os.path.join(appdata(), "Microsoft", "Windows", "Start Menu", "Programs",
                                     "OstrelMonitor.lnk")

    def run_installer(self, installer):
        """Runs an installer silently; returns what Wine said of the shell calls it made."""
        run = wine(installer, "/S", capture_output=True, text=True, errors="replace",
                   env=dict(os.environ, WINEDEBUG="fixme+shell"))
        assert run.returncode == 0, "installer exit status %d: %s" % (run.returncode, run.stderr[-2000:])
        return run.stderr

    def entry(self):
        return registry_key(UNINSTALL_KEY)

    def files(self):
        return sorted(os.path.relpath(os.path.join(top, f), self.dir)
                      for top, _, names in os.walk(self.dir) for f in names)


def check_installed(install, shell_calls, version):
    assert os.path.isfile(install.exe), "no installed executable at " + install.exe
    assert os.path.isdir(os.path.join(install.dir, "share", "ostrelmonitor", "sounds"))
    assert os.path.isfile(install.shortcut), "no Start-menu shortcut"
    link = read_bytes(install.shortcut)  # the target as an item list, the working folder as text
    assert b"OstrelMonitor.exe" in link and windows_path(install.bin).encode("utf-16-le") in link, \
        "the shortcut does not lead to the installed client"
    assert "propertystore_SetValue" in shell_calls, "the installer never set the shortcut's identity"
    entry = install.entry()
    assert entry is not None, "no uninstall entry"
    expected = {"DisplayName": "OstrelMonitor", "DisplayVersion": version, "Publisher": "Ostrel",
                "InstallLocation": windows_path(install.dir),
                "DisplayIcon": windows_path(os.path.join(install.dir, "share", "ostrelmonitor", "ostrel-icon.ico")),
                "QuietUninstallString": '"%s" /S' % windows_path(os.path.join(install.dir, "uninstall.exe"))}
    for name, value in expected.items():
        assert entry.get(name) == value, "uninstall entry %s: %r, not %r" % (name, entry.get(name), value)


class Client:
    """The installed client, its data folder and one simulator for its runs."""

    def __init__(self, install, simulator):
        self.install = install
        self.scratch = tempfile.mkdtemp(prefix="ostrel-win-")
        self.has_voice_data = os.path.isdir(os.path.join(install.dir, "share", "espeak-ng-data"))
        self.data = os.path.join(appdata(), "OstrelMonitor")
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
        proc = subprocess.Popen([WINE, self.install.exe], env=env)
        self.procs.append(proc)
        return proc

    def window(self, title="Ostrel"):
        return wait_for("the window " + title, lambda: find_window(self.dpy, title), DEADLINE)

    def log(self):
        path = os.path.join(self.data, "ostrel.log")
        return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""

    def wait_log(self, what, text):
        wait_for(what, lambda: text in self.log(), DEADLINE)

    def config(self):
        with open(os.path.join(self.data, "config.json"), encoding="utf-8") as f:
            return json.load(f)

    def end(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
        if self.sim:
            self.sim.kill()
        shutil.rmtree(self.scratch, ignore_errors=True)


def live_session(client, shot):
    client.start_simulator("--rate", "2")
    audio = AudioFile(os.path.join(client.scratch, "audio.raw"))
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

    second = subprocess.run([WINE, client.install.exe], timeout=DEADLINE)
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


def restart_with_saved_settings(client):
    """The settings the session saved are what the next start reads: it signs in again
    with the same device and journals on."""
    saved = client.config()
    assert saved.get("token") == TOKEN and saved.get("device_id"), "settings not saved: %r" % saved
    before = journal_records(client.data)
    proc = client.start()
    win = client.window()
    wait_for("items of the second session", lambda: journal_records(client.data) > before, DEADLINE)
    close_window(client.dpy, win)
    assert proc.wait(timeout=DEADLINE) == 0
    assert client.config().get("device_id") == saved["device_id"], "the second start did not read the device id"
    assert client.log().count("==== OstrelMonitor ") == 2, "ostrel.log does not hold both sessions"


def self_update(client):
    exe = client.install.exe
    old_build = read_bytes(exe)
    new_build = old_build + b"\0published build of the Windows self-update test\n"
    published = os.path.join(client.scratch, "published.exe")
    with open(published, "wb") as f:
        f.write(new_build)
    client.start_simulator("--rate", "0", "--history", "5", "--quiet", "--update-file", published)
    old = client.start()
    answer_question(client.dpy, CONSENT_TITLE, "Return", DEADLINE)
    assert old.wait(timeout=DEADLINE) == 0, "the old client did not exit with status 0"

    wait_for("the install over the normal name", new_build_installed(exe, old_build, new_build), DEADLINE)
    client.wait_log("the install's log line", "auto-update: copiado p/ o caminho original com sucesso")
    client.window()

    # The new build is Wine's child, not this test's: the end of the session ends it.
    wine("wineboot", "--end-session", check=True)
    client.wait_log("the end request", "pedido de encerramento (")
    wait_for("the new client's window to go", lambda: not find_window(client.dpy, "Ostrel"), DEADLINE)

    again = client.start()
    leftover = windows_path(client.install.new_exe).replace("\\", "\\\\")  # the log writes \ as \\
    client.wait_log("the clean-up", "limpando %s (sobra de atualização anterior)." % leftover)
    wait_for("the leftover to go", lambda: not os.path.exists(client.install.new_exe), DEADLINE)
    close_window(client.dpy, client.window())
    assert again.wait(timeout=DEADLINE) == 0
    assert read_bytes(exe) == new_build


def user_data(client):
    return {name: read_bytes(os.path.join(client.data, name))
            for name in ("config.json", "News.log", "News.xlsx") if os.path.exists(os.path.join(client.data, name))}


def upgrade(install, client, installer, version):
    stale = os.path.join(install.bin, "stale-plugin.dll")  # as if the old version had shipped it
    with open(stale, "wb") as f:
        f.write(b"old")
    data = user_data(client)
    assert "config.json" in data and "News.log" in data, "no user data to keep"
    check_installed(install, install.run_installer(installer), version)
    assert not os.path.exists(stale), "the upgrade left a file of the old install"
    assert user_data(client) == data, "the upgrade changed the user's data"


def uninstall(install, client):
    data = user_data(client)
    command = install.entry()["QuietUninstallString"]
    assert command.endswith(" /S")
    wine(os.path.join(install.dir, "uninstall.exe"), "/S", check=True)
    # The uninstaller runs on from a copy of itself in the temporary folder.
    wait_for("the program files to go", lambda: not os.path.exists(install.dir), DEADLINE)
    wait_for("the uninstall entry to go", lambda: install.entry() is None, DEADLINE)
    assert not os.path.exists(install.shortcut), "the shortcut stayed"
    assert user_data(client) == data, "the uninstaller touched the user's data"


def main():
    installer, newer_installer, newer_version, simulator = sys.argv[1:5]
    shot = sys.argv[5] if len(sys.argv) > 5 else None
    version = os.path.basename(installer).split("-")[1]
    install = Install()
    check_installed(install, install.run_installer(installer), version)
    print("windows client: installed silently into %s: %d files, shortcut and uninstall entry"
          % (install.dir, len(install.files())))
    client = Client(install, simulator)
    try:
        records = live_session(client, shot)
        print("windows client: signed in, %d items journalled, siren played, one instance, closed with status 0"
              % records)
        restart_with_saved_settings(client)
        print("windows client: settings read back by the next start, which signed in again")
        self_update(client)
        print("windows client: self-update installed, session end heard, leftover removed")
        upgrade(install, client, newer_installer, newer_version)
        print("windows client: upgraded in place to %s, user data kept" % newer_version)
        uninstall(install, client)
        print("windows client: uninstalled, user data kept")
    except BaseException:
        print("---- ostrel.log\n" + client.log()[-6000:])
        raise
    finally:
        client.end()


if __name__ == "__main__":
    main()
