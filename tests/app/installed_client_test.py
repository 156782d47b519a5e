#!/usr/bin/python3
"""The client as users install it. scripts/package.sh makes the Debian package and the
portable archive from the build tree; their metadata, file lists, desktop entry and
AppStream data are checked; the package is extracted into a scratch root and the client
run from there under Xvfb against the relay simulator, with a scratch HOME and SDL's disk
audio driver: it finds its sounds in the prefix (an alert reaches the audio file), keeps
its data in the per-user directory and writes nothing into the prefix, shows the live
feed and ends with status 0 when its window closes. Then a copy of the build tree's
executable directory, moved elsewhere, does the same with its data beside it.

Usage: installed_client_test.py BUILD_DIR SIMULATOR
Run under xvfb-run (DISPLAY must be set), with OSTREL_EXPECTED_VERSION naming the project
version."""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_program_test import (DEADLINE, AudioFile, close_window, find_window, journal_records, post,  # noqa: E402
                                subscribers, wait_for)

from Xlib import display  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = "io.ostrel.OstrelMonitor"
TOKEN = "installed-token"
ALARM_HEADLINE = "Bolsa despenca no pacote instalado"
VERSION = os.environ["OSTREL_EXPECTED_VERSION"]

INSTALLED_FILES = sorted(
    ["bin/OstrelMonitor",
     "share/ostrelmonitor/ostrel-icon.ico",
     "share/applications/%s.desktop" % APP_ID,
     "share/metainfo/%s.metainfo.xml" % APP_ID,
     "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID]
    + ["share/ostrelmonitor/sounds/%s.wav" % name for name in ("siren", "bell", "beep")]
    + ["share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in (16, 32, 48, 64, 128, 256)])

# Packages the client needs at run time: Qt, libcurl, SDL2 and SDL2_mixer, espeak-ng and
# its data, the colour emoji font.
REQUIRED_DEPENDS = [r"libqt6core6\b", r"libqt6gui6\b", r"libqt6widgets6\b", r"libcurl4\b",
                    r"libsdl2-2\.0-0\b", r"libsdl2-mixer-2\.0-0\b", r"libespeak-ng1\b",
                    r"espeak-ng-data\b", r"fonts-noto-color-emoji\b"]


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=600, **kwargs).stdout


def control_fields(deb):
    """The control file as `dpkg-deb -I` prints it: {field: value}, continuation lines
    joined with newlines."""
    fields, last = {}, None
    for line in run("dpkg-deb", "-I", deb).splitlines():
        match = re.match(r"^ ([A-Za-z-]+): ?(.*)$", line)
        if match:
            last = match.group(1)
            fields[last] = match.group(2)
        elif last and line.startswith("  "):
            fields[last] += "\n" + line.strip()
    return fields


def check_package(deb, tgz):
    arch = run("dpkg", "--print-architecture").strip()
    assert os.path.basename(deb) == "ostrelmonitor_%s_%s.deb" % (VERSION, arch), deb
    fields = control_fields(deb)
    assert fields.get("Package") == "ostrelmonitor", fields
    assert fields.get("Version") == VERSION, fields
    assert fields.get("Architecture") == arch, fields
    assert "@" in fields.get("Maintainer", ""), fields
    summary, _, long_text = fields.get("Description", "").partition("\n")
    assert summary.strip() and len(long_text.split()) > 20, fields.get("Description")
    depends = fields.get("Depends", "")
    missing = [d for d in REQUIRED_DEPENDS if not re.search(r"(^|[ ,|])" + d, depends)]
    assert not missing, "Depends lacks %s: %s" % (missing, depends)

    # Only the client and its data: no simulator, tool, test or benchmark.
    listed = [line.split()[-1] for line in run("dpkg-deb", "-c", deb).splitlines()]
    files = sorted(p[len("./usr/"):] for p in listed if not p.endswith("/"))
    assert files == INSTALLED_FILES, "package files: %s" % files
    # The portable archive has the same layout under its top directory.
    with tarfile.open(tgz) as archive:
        names = [m.name for m in archive.getmembers() if m.isfile()]
    tops = {n.split("/", 1)[0] for n in names}
    assert len(tops) == 1, tops
    assert sorted(n.split("/", 1)[1] for n in names) == INSTALLED_FILES, names


def check_desktop_data(usr):
    desktop = os.path.join(usr, "share/applications/%s.desktop" % APP_ID)
    metainfo = os.path.join(usr, "share/metainfo/%s.metainfo.xml" % APP_ID)
    run("desktop-file-validate", desktop)
    run("appstreamcli", "validate", "--no-net", metainfo)
    entry = open(desktop, encoding="utf-8").read()
    assert re.search(r"^Icon=%s$" % re.escape(APP_ID), entry, re.M), entry
    assert re.search(r"^Exec=OstrelMonitor\b", entry, re.M), entry
    info = open(metainfo, encoding="utf-8").read()
    assert "<id>%s</id>" % APP_ID in info, info
    assert '<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID in info, info
    assert re.search(r'<release version="%s" date="\d{4}-\d\d-\d\d"' % re.escape(VERSION), info), info


def tree(root):
    """Every path under root with its size and modification time."""
    out = {}
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(base, name)
            st = os.lstat(path)
            out[os.path.relpath(path, root)] = (st.st_size, st.st_mtime_ns)
    return out


def start_simulator(simulator):
    """A relay simulator of its own for one client (a token binds to one device)."""
    sim = subprocess.Popen([simulator, "--port", "0", "--token", TOKEN, "--rate", "0", "--history", "60",
                            "--seed", "7"], stdout=subprocess.PIPE, text=True)
    url = sim.stdout.readline().strip().split()[-1]
    assert url.startswith("http://127.0.0.1:"), url
    return sim, url


def run_client(dpy, client, simulator, data, bundle, home, work):
    """Runs `client` with a scratch HOME until its feed is live and an alert has sounded,
    then closes its window. `data` is where it must keep its files (config.json is put
    there first), `bundle` where it must find its resources."""
    os.makedirs(data, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    sim = None
    proc = None
    try:
        sim, sim_url = start_simulator(simulator)
        with open(os.path.join(data, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"relay_host": sim_url, "token": TOKEN}, f)
        audio = AudioFile(os.path.join(work, "audio.raw"))
        env = {k: v for k, v in os.environ.items()
               if k not in ("OSTREL_DATA_DIR", "OSTREL_LOG_FILE", "XDG_DATA_HOME", "XDG_CONFIG_HOME")}
        env.update(HOME=home, TMPDIR=work, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio.path)
        proc = subprocess.Popen([client], env=env, cwd=work)
        win = wait_for("the main window", lambda: find_window(dpy, "Ostrel"))
        log_path = os.path.join(data, "ostrel.log")

        def log():
            return open(log_path, encoding="utf-8").read() if os.path.exists(log_path) else ""

        where = "dados em %s; recursos em %s" % (data, bundle)
        wait_for("the start line saying where the data lives", lambda: where in log())
        wait_for("the boot items in the journal", lambda: journal_records(data) >= 50)
        wait_for("the client on the stream", lambda: subscribers(sim_url) >= 1)
        post(sim_url + "/_control/event", {"event": "news", "data": {
            "manchete": ALARM_HEADLINE, "impacto": 95, "sentimento": "negativo"}})
        wait_for("the live item in the journal",
                 lambda: ALARM_HEADLINE in open(os.path.join(data, "News.log"), encoding="utf-8").read())
        wait_for("the siren in the audio output", audio.loud)
        close_window(dpy, win)
        status = proc.wait(timeout=DEADLINE)
        assert status == 0, "exit status %d" % status
        assert "Exceção" not in log(), log()
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        if sim:
            sim.kill()
            sim.wait()


def main():
    build, simulator = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = os.path.realpath(tempfile.mkdtemp(prefix="ostrel-installed-"))
    try:
        dist = os.path.join(work, "dist")
        subprocess.run([os.path.join(SOURCE, "scripts/package.sh")], check=True, timeout=600,
                       env=dict(os.environ, BUILD_DIR=build, DIST_DIR=dist))
        debs = glob.glob(os.path.join(dist, "ostrelmonitor_*.deb"))
        tgzs = glob.glob(os.path.join(dist, "ostrelmonitor-*.tar.gz"))
        assert len(debs) == 1 and len(tgzs) == 1, os.listdir(dist)
        check_package(debs[0], tgzs[0])

        root = os.path.join(work, "root")
        run("dpkg-deb", "-x", debs[0], root)
        usr = os.path.join(root, "usr")
        check_desktop_data(usr)

        dpy = display.Display()

        # Installed: resources in the prefix, data in the per-user directory, the prefix
        # left as it was unpacked.
        before = tree(root)
        home = os.path.join(work, "home")
        user_data = os.path.join(home, ".local/share/OstrelMonitor")
        run_client(dpy, os.path.join(usr, "bin/OstrelMonitor"), simulator, user_data,
                   os.path.join(usr, "share/ostrelmonitor"), home, os.path.join(work, "run-installed"))
        for name in ("config.json", "News.log", "ostrel.log"):
            assert os.path.isfile(os.path.join(user_data, name)), name
        after = tree(root)
        assert after == before, "written into the prefix: %s" % sorted(set(after.items()) ^ set(before.items()))

        # A copy of the build tree's executable directory, moved elsewhere: resources and
        # data beside the executable, nothing in the per-user directory.
        moved = os.path.join(work, "moved", "OstrelMonitor-copy")
        built = os.path.join(build, "src")
        os.makedirs(moved)
        shutil.copy2(os.path.join(built, "OstrelMonitor"), moved)
        shutil.copy2(os.path.join(built, "ostrel-icon.ico"), moved)
        shutil.copytree(os.path.join(built, "sounds"), os.path.join(moved, "sounds"))
        home2 = os.path.join(work, "home2")
        run_client(dpy, os.path.join(moved, "OstrelMonitor"), simulator, moved, moved, home2,
                   os.path.join(work, "run-moved"))
        assert not os.path.exists(os.path.join(home2, ".local/share/OstrelMonitor"))
        print("1 passed, 0 failed")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
