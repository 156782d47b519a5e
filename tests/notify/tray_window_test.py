#!/usr/bin/python3
"""The built client's window with and without a tray, under Xvfb against the relay
simulator, on a private session bus where the stand-in tray host (tray_host.py) may run.
The tray is read and driven as a desktop's tray does: the item's ToolTip property and
its com.canonical.dbusmenu menu. The window is closed as a window manager closes it.

With "close_to_tray" the close button hides the window and the client runs on (the feed
still takes items, the tray's unread count grows); the tray's quit and Ctrl+Q end it as
closing does without the switch (status 0, the window's place saved, the journal whole).
With "start_minimised" the client starts in the tray and the tray's show entry shows it.
Without a tray both switches change nothing.

Usage: tray_window_test.py CLIENT SIMULATOR TRAY_HOST   (under xvfb-run)"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

import dbus
from Xlib import X, Xutil, display

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from whole_program_test import (DEADLINE, check_journal_complete, close_window,  # noqa: E402
                                journal_records, wait_for, window_title)

TOKEN = "tray-token"
TITLE = re.compile(r"^(\(\d+\) )?Ostrel$")
WATCHER = "org.kde.StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"


def start_bus():
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    assert address, "no bus address"
    return bus, address


class Client:
    """One run of the client with its own data directory, bus and simulator."""

    def __init__(self, client, simulator, tray_host, tray, switches):
        self.data = tempfile.mkdtemp(prefix="ostrel-tray-")
        self.procs = []
        self.proc = None
        self.dpy = None
        try:
            self.start(client, simulator, tray_host, tray, switches)
        except BaseException:
            self.close()
            raise

    def start(self, client, simulator, tray_host, tray, switches):
        bus, address = start_bus()
        self.procs.append(bus)
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        self.bus = dbus.bus.BusConnection(address)
        if tray:
            self.procs.append(subprocess.Popen(["/usr/bin/python3", tray_host], env=env))
            wait_for("the tray host", lambda: self.bus.name_has_owner(WATCHER))
        sim = subprocess.Popen([simulator, "--port", "0", "--token", TOKEN, "--rate", "4", "--seed", "11",
                                "--history", "20"], stdout=subprocess.PIPE, text=True)
        self.procs.append(sim)
        url = sim.stdout.readline().strip().split()[-1]
        config = {"relay_host": url, "token": TOKEN, "language": "pt"}
        config.update(switches)
        self.config_path = os.path.join(self.data, "config.json")
        with open(self.config_path, "w", encoding="utf-8") as f:
            json.dump(config, f)
        env.update(OSTREL_DATA_DIR=self.data, TMPDIR=self.data, XDG_RUNTIME_DIR=self.data)
        self.proc = subprocess.Popen([client], env=env)
        self.dpy = display.Display()
        self._win = None
        wait_for("the boot items in the journal", lambda: journal_records(self.data) >= 20)

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for p in reversed(self.procs):
            p.kill()
            p.wait()
        if self.dpy is not None:
            self.dpy.close()
        shutil.rmtree(self.data, ignore_errors=True)

    # ---- the window, as X sees it
    def find_window(self):
        """The client's main window, mapped or not (found by its pid and title)."""
        pid_atom = self.dpy.intern_atom("_NET_WM_PID")
        for win in self.dpy.screen().root.query_tree().children:
            try:
                pid = win.get_full_property(pid_atom, X.AnyPropertyType)
                if pid and pid.value[0] == self.proc.pid and TITLE.match(window_title(self.dpy, win) or ""):
                    return win
            except Exception:  # windows may vanish while we look
                continue
        return None

    @property
    def win(self):
        """The main window (a window not shown yet has none: wait for it)."""
        if self._win is None:
            self._win = wait_for("the main window", self.find_window)
        return self._win

    def viewable(self):
        """Whether the main window is on screen (none yet: it is not)."""
        if self._win is None:
            self._win = self.find_window()
        return self._win is not None and self._win.get_attributes().map_state == X.IsViewable

    def iconic_at_start(self):
        hints = self.win.get_wm_hints()
        return hints is not None and bool(hints.flags & Xutil.StateHint) and hints.initial_state == Xutil.IconicState

    def press(self, key):
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.win.id)], timeout=DEADLINE, check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], timeout=DEADLINE, check=True)

    # ---- the tray, as a desktop's tray host sees it
    def tray_item(self):
        watcher = self.bus.get_object(WATCHER, "/StatusNotifierWatcher")
        items = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=dbus.PROPERTIES_IFACE)
        if not items:
            return None
        name = str(items[0])
        service, path = (name.split("/", 1)[0], "/" + name.split("/", 1)[1]) if "/" in name else (
            name, "/StatusNotifierItem")
        return self.bus.get_object(service, path), service

    def item_property(self, name):
        item, _ = self.tray_item()
        return item.Get(ITEM_IFACE, name, dbus_interface=dbus.PROPERTIES_IFACE)

    def unread(self):
        """The unread count the tray's tooltip says (0 when it says none)."""
        tooltip = self.item_property("ToolTip")
        match = re.search(r"(\d+) não lidas", str(tooltip[2]) + " " + str(tooltip[3]))
        return int(match.group(1)) if match else 0

    def menu(self):
        item, service = self.tray_item()
        path = item.Get(ITEM_IFACE, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
        return self.bus.get_object(service, path)

    def entries(self):
        """The menu's entries in order: (id, label), separators left out."""
        _, layout = self.menu().GetLayout(0, -1, [], dbus_interface=MENU_IFACE)
        found = []
        for child in layout[2]:
            props = child[1]
            if str(props.get("type", "")) != "separator":
                found.append((int(child[0]), str(props.get("label", ""))))
        return found

    def click(self, label):
        ids = [i for i, text in self.entries() if text == label]
        assert ids, "no entry %r in %r" % (label, self.entries())
        self.menu().Event(ids[0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                          dbus_interface=MENU_IFACE)

    # ---- the end
    def ended_as_by_closing(self):
        """Status 0, the window's place saved and every journal record in the workbook."""
        status = self.proc.wait(timeout=DEADLINE)
        assert status == 0, "exit status %d" % status
        saved = json.load(open(self.config_path, encoding="utf-8"))
        assert "window_geometry" in saved, saved
        log = open(os.path.join(self.data, "ostrel.log"), encoding="utf-8").read()
        assert "Exceção" not in log, log
        check_journal_complete(self.data)


def close_hides_and_the_feed_runs_on_until_ctrl_q(c):
    wait_for("the tray item", c.tray_item)
    wait_for("the window shown", c.viewable)
    close_window(c.dpy, c.win)
    wait_for("the window hidden", lambda: not c.viewable())
    assert c.proc.poll() is None, "the client ended on close"
    wait_for("the show entry", lambda: c.entries()[0][1] == "Mostrar janela")
    # Items keep arriving while the window is hidden: the tray's count grows.
    first = wait_for("an unread item", c.unread)
    wait_for("more unread items", lambda: c.unread() > first)
    c.click("Mostrar janela")
    wait_for("the window shown again", c.viewable)
    assert c.proc.poll() is None
    c.press("ctrl+q")
    c.ended_as_by_closing()


def starts_in_the_tray_and_quits_from_it(c):
    wait_for("the tray item", c.tray_item)
    wait_for("the show entry", lambda: c.entries()[0][1] == "Mostrar janela")
    # The client is up (boot items journalled, tray registered) and its window never showed.
    assert not c.viewable(), "the window showed at a start in the tray"
    wait_for("an unread item", c.unread)
    c.click("Mostrar janela")
    wait_for("the window shown", c.viewable)
    wait_for("the hide entry", lambda: c.entries()[0][1] == "Ocultar janela")
    close_window(c.dpy, c.win)
    wait_for("the window hidden", lambda: not c.viewable())
    assert c.proc.poll() is None, "the client ended on close"
    c.click("Sair")
    c.ended_as_by_closing()


def close_ends_it(c):
    wait_for("the window shown", c.viewable)
    assert not c.iconic_at_start(), "the window started minimised"
    close_window(c.dpy, c.win)
    c.ended_as_by_closing()


# name, tray host on the bus, switches in config.json, what happens
CASES = [
    ("close to tray: hides, runs on, Ctrl+Q ends", True, {"close_to_tray": True},
     close_hides_and_the_feed_runs_on_until_ctrl_q),
    ("start in the tray, shown and quit from it", True, {"close_to_tray": True, "start_minimised": True},
     starts_in_the_tray_and_quits_from_it),
    ("with a tray, the switch off: closing ends", True, {}, close_ends_it),
    ("no tray: both switches change nothing", False, {"close_to_tray": True, "start_minimised": True},
     close_ends_it),
]


def main():
    client, simulator, tray_host = sys.argv[1:4]
    only = sys.argv[4] if len(sys.argv) > 4 else None
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    failed = 0
    ran = 0
    for name, tray, switches, case in CASES:
        if only and only not in name:
            continue
        ran += 1
        c = None
        try:
            c = Client(client, simulator, tray_host, tray, switches)
            case(c)
            print("PASS", name)
        except Exception as e:  # noqa: BLE001 - any fault fails this case, the next ones still run
            failed += 1
            print("FAIL", name, "-", type(e).__name__, e)
        finally:
            if c is not None:
                c.close()
    print("%d passed, %d failed" % (ran - failed, failed))
    sys.exit(1 if failed or not ran else 0)


if __name__ == "__main__":
    main()
