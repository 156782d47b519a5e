#!/usr/bin/python3
"""The self-update of the built client under Xvfb, end to end. A copy of the client runs
from a directory of its own against the relay simulator, which publishes the same
program with bytes appended. The consent question is answered as a user would, with a
key press on the dialog: "no" downloads nothing; "yes" downloads, the old process exits
0, the new one installs itself over the normal name (which is always the old or the new
build, byte for byte) and holds the single-instance lock; the next start of the normal
name removes the leftover "_new" file.

Usage: self_update_test.py CLIENT SIMULATOR
Run under xvfb-run (DISPLAY must be set)."""
import fcntl
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_program_test import (DEADLINE, answer_question, close_window, find_window, new_build_installed,  # noqa: E402
                                read_bytes, wait_for)

from Xlib import display  # noqa: E402

CONSENT_TITLE = "Atualização disponível"
TOKEN = "update-token"


def log_has(data, text):
    path = os.path.join(data, "ostrel.log")
    return os.path.exists(path) and text in open(path, encoding="utf-8").read()


def lock_holder(lock):
    """The process holding the lock file's record lock, or None. Asks without locking, so
    that a client taking the lock at that moment never finds it busy."""
    try:
        fd = os.open(lock, os.O_RDONLY)
    except OSError:
        return None
    try:
        query = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
        l_type, _, _, _, pid = struct.unpack("hhqqi4x", fcntl.fcntl(fd, fcntl.F_GETLK, query))
        return None if l_type == fcntl.F_UNLCK else pid
    finally:
        os.close(fd)


def running(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return None


class Run:
    def __init__(self, client, simulator):
        self.work = tempfile.mkdtemp(prefix="ostrel-self-update-")
        self.data = os.path.join(self.work, "data")
        self.app_dir = os.path.join(self.work, "app")
        for d in (self.data, self.app_dir):
            os.mkdir(d)
        self.exe = os.path.join(self.app_dir, "OstrelMonitor")
        self.new_exe = os.path.join(self.app_dir, "OstrelMonitor_new")
        shutil.copy2(client, self.exe)
        self.old_build = read_bytes(self.exe)
        self.new_build = self.old_build + b"\0published build of the self-update test\n"
        published = os.path.join(self.work, "published")
        with open(published, "wb") as f:
            f.write(self.new_build)
        self.sim = subprocess.Popen([simulator, "--port", "0", "--token", TOKEN, "--rate", "0", "--history", "5",
                                     "--quiet", "--update-file", published], stdout=subprocess.PIPE, text=True)
        url = self.sim.stdout.readline().strip().split()[-1]
        with open(os.path.join(self.data, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"relay_host": url, "token": TOKEN}, f)
        # A temporary directory of this test: its lock never meets another client's.
        self.env = dict(os.environ, OSTREL_DATA_DIR=self.data, TMPDIR=self.data, XDG_RUNTIME_DIR=self.data)
        self.lock = os.path.join(self.data, "lock", "ostrel_%s.lock" % hashlib.md5(b"ostrel").hexdigest()[:8])
        self.dpy = display.Display()
        self.pids = []

    def start(self):
        proc = subprocess.Popen([self.exe], env=self.env)
        self.pids.append(proc.pid)
        return proc

    def answer_consent(self, key):
        answer_question(self.dpy, CONSENT_TITLE, key)

    def close_client(self, proc):
        close_window(self.dpy, wait_for("the main window", lambda: find_window(self.dpy, "Ostrel")))
        assert proc.wait(timeout=DEADLINE) == 0

    def end(self):
        for pid in self.pids:
            if running(pid):
                os.kill(pid, 9)
        self.sim.kill()
        shutil.rmtree(self.work, ignore_errors=True)  # two builds of the client


def answer_no(run):
    proc = run.start()
    run.answer_consent("Escape")
    wait_for("the refusal", lambda: log_has(run.data, "auto-update recusado pelo usuário"))
    assert sorted(os.listdir(run.app_dir)) == ["OstrelMonitor"]
    run.close_client(proc)
    assert read_bytes(run.exe) == run.old_build


def answer_yes_and_hand_over(run):
    old = run.start()
    run.answer_consent("Return")
    assert old.wait(timeout=DEADLINE) == 0, "the old client did not exit with status 0"

    wait_for("the install over the normal name", new_build_installed(run.exe, run.old_build, run.new_build))
    assert not os.path.exists(run.exe + ".tmp")
    assert log_has(run.data, "auto-update: copiado p/ o caminho original com sucesso")

    holder = wait_for("the new client's lock", lambda: lock_holder(run.lock))
    run.pids.append(holder)
    assert holder != old.pid
    assert running(holder) == run.new_exe, running(holder)
    win = wait_for("the new client's window", lambda: find_window(run.dpy, "Ostrel"))
    assert lock_holder(run.lock) == holder  # the guard holds it, past the install step
    assert open(run.lock, encoding="utf-8").read() == "%d\n" % holder
    assert os.stat(run.exe).st_mode & 0o111, "the installed build is not executable"
    close_window(run.dpy, win)
    wait_for("the new client's end", lambda: running(holder) is None)


def next_start_cleans_up(run):
    proc = run.start()
    wait_for("the clean-up", lambda: not os.path.exists(run.new_exe))
    assert log_has(run.data, "limpando %s (sobra de atualização anterior)." % run.new_exe)
    assert wait_for("the lock", lambda: lock_holder(run.lock)) == proc.pid
    assert open(run.lock, encoding="utf-8").read() == "%d\n" % proc.pid
    run.close_client(proc)
    assert sorted(os.listdir(run.app_dir)) == ["OstrelMonitor"]


def main():
    run = Run(sys.argv[1], sys.argv[2])
    try:
        answer_no(run)
        answer_yes_and_hand_over(run)
        next_start_cleans_up(run)
        print("3 passed, 0 failed")
    except BaseException:
        log = os.path.join(run.data, "ostrel.log")
        if os.path.exists(log):
            print("---- ostrel.log\n" + open(log, encoding="utf-8").read()[-6000:])
        raise
    finally:
        run.end()


if __name__ == "__main__":
    main()
