#!/usr/bin/python3
"""The built client as a screen reader sees it: under Xvfb, on a private session bus with
its own accessibility bus, against the relay simulator, the accessible tree of the main
window is walked with AT-SPI; every control has its role and a name in the client's
language, and the feed is text that can be read.

Usage: accessibility_test.py CLIENT SIMULATOR
Run under xvfb-run and dbus-run-session (DISPLAY and DBUS_SESSION_BUS_ADDRESS set)."""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_program_test import DEADLINE, close_window, find_window, wait_for  # noqa: E402

import pyatspi  # noqa: E402
from Xlib import display  # noqa: E402

MAX_NODES = 5000

# Role and name of each control of the main window, as the client names them in Portuguese.
EXPECTED = [
    ("text", "Impacto mínimo"),
    ("push button", "Alarme sonoro: ligado"),
    ("push button", "Manchetes em voz alta: ligado"),
    ("push button", "Notificações na área de trabalho: ligado"),
    ("push button", "Tópicos"),
    ("push button", "Filtros"),
    ("combo box", "Idioma"),
    ("push button", "Alternar tema claro/escuro"),
    ("push button", "Limpar"),
    ("push button", "Janela: bandeja e início"),
    ("push button", "Atalhos de teclado"),
    ("text", "Texto da busca"),
    ("push button", "Buscar"),
    ("text", "Notícias"),
    ("label", "Registro em News.xlsx: ligado"),
    ("label", "Registro em News.log: ligado"),
]
# Roles a control the keyboard reaches may have.
CONTROL_ROLES = {"text", "entry", "push button", "combo box", "label", "check box", "menu item"}


def nodes(root):
    """Every accessible object under root, breadth first, bounded."""
    out, queue = [], [root]
    while queue and len(out) < MAX_NODES:
        node = queue.pop(0)
        out.append(node)
        try:
            queue.extend(c for c in node if c is not None)
        except Exception:  # an object may vanish while the tree is walked
            pass
    return out


def client_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def main_frame(app):
    for child in app:
        if child is not None and child.getRoleName() in ("frame", "window") and child.name == "Ostrel":
            return child
    return None


def controls(frame):
    """(role, name, description) of every object that can take the keyboard focus."""
    found = []
    for node in nodes(frame):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSABLE) and node.getState().contains(pyatspi.STATE_SHOWING):
                found.append((node.getRoleName(), node.name, node.description, node))
        except Exception:
            continue
    return found


def feed_text(frame):
    for node in nodes(frame):
        try:
            if node.getRoleName() == "text" and node.name == "Notícias":
                text = node.queryText()
                return text.getText(0, text.characterCount)
        except Exception:
            continue
    return ""


def main():
    client, simulator = sys.argv[1], sys.argv[2]
    data = tempfile.mkdtemp(prefix="ostrel-a11y-")
    sim = subprocess.Popen([simulator, "--port", "0", "--token", "a11y-token", "--rate", "0", "--seed", "7"],
                           stdout=subprocess.PIPE, text=True)
    proc = None
    try:
        url = sim.stdout.readline().strip().split()[-1]
        with open(os.path.join(data, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"relay_host": url, "token": "a11y-token", "language": "pt", "sound_alarm": True, "sound_voice": True,
                       "notifications": True, "log_text": True, "log_excel": True}, f)
        env = dict(os.environ, OSTREL_DATA_DIR=data, TMPDIR=data, XDG_RUNTIME_DIR=data,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        proc = subprocess.Popen([client], env=env)
        dpy = display.Display()
        win = wait_for("the main window", lambda: find_window(dpy, "Ostrel"))
        app = wait_for("the client on the accessibility bus", lambda: client_app(proc.pid))
        frame = wait_for("the main window in the accessible tree", lambda: main_frame(app))
        # The boot items drawn: the feed reads as text, actions included.
        text = wait_for("the feed's text", lambda: (lambda t: t if "Ver matéria" in t else "")(feed_text(frame)))
        assert text.strip(), "empty feed text"

        seen = controls(frame)
        pairs = [(role, name) for role, name, _, _ in seen]
        for role, name in EXPECTED:
            want = {"text", "entry"} if role == "text" else {role}
            assert any(r in want and n == name for r, n in pairs), "no %s named %r in %r" % (role, name, pairs)
        for role, name, _, _ in seen:
            assert name.strip(), "a %s without a name" % role
            assert role in CONTROL_ROLES, "unexpected role %r of %r" % (role, name)
        described = {n: d for _, n, d, _ in seen}
        assert described["Impacto mínimo"], "the impact entry has no description"
        assert described["Notícias"], "the feed has no description"

        close_window(dpy, win)
        status = proc.wait(timeout=DEADLINE)
        assert status == 0, "exit status %d" % status
        print("1 passed, 0 failed")
    finally:
        if proc is not None and proc.poll() is None:
            proc.kill()
        sim.kill()


if __name__ == "__main__":
    main()
