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

# Role, name and (where the name is not enough) description of each control of the main
# window, as the client names them in Portuguese. A drop-down is named by its value on
# Linux, so its description says what it is.
EXPECTED = [
    ("text", "Impacto mínimo", "Notícias com impacto abaixo deste valor não aparecem; Enter confirma"),
    ("push button", "Alarme sonoro: ligado", None),
    ("push button", "Manchetes em voz alta: ligado", None),
    ("push button", "Notificações na área de trabalho: ligado", None),
    ("push button", "Tópicos", None),
    ("push button", "Filtros", None),
    ("combo box", "BR", "Idioma"),
    ("push button", "Alternar tema claro/escuro", None),
    ("push button", "Limpar", None),
    ("push button", "Janela: bandeja e início", None),
    ("push button", "Atalhos de teclado", "Atalhos de teclado (F1)"),
    ("text", "Texto da busca", None),
    ("push button", "Buscar", None),
    ("text", "Notícias", "J e K percorrem as notícias; Tab passa pelos links da notícia atual; Enter aciona"),
    ("label", "Registro em News.xlsx: ligado", None),
    ("label", "Registro em News.log: ligado", None),
    ("list item", "Português", None),
    ("list item", "English", None),
    ("list item", "Español", None),
]
# Roles a control the keyboard reaches may have.
CONTROL_ROLES = {"text", "entry", "push button", "combo box", "label", "check box", "menu item", "list item"}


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
        if child is not None and child.getRoleName() in ("frame", "window", "filler") and child.name == "Ostrel":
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


def list_items(frame):
    """(role, name, description) of every list item, showing or not."""
    found = []
    for node in nodes(frame):
        try:
            if node.getRoleName() == "list item":
                found.append((node.getRoleName(), node.name, node.description))
        except Exception:  # an object may vanish while the tree is walked
            continue
    return found


def unnamed_lists(frame):
    """Every list (the language popup's included, shown or not) without a name."""
    found = []
    for node in nodes(frame):
        try:
            if node.getRoleName() == "list" and not node.name.strip():
                found.append(node)
        except Exception:  # an object may vanish while the tree is walked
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
        found = [(role, name, description) for role, name, description, _ in seen]
        # The language list's rows exist while its popup is closed, but only the rows that
        # fit its unshown viewport count as showing: look for them among all objects.
        listed = found + list_items(frame)
        for role, name, description in EXPECTED:
            want = {"text", "entry"} if role == "text" else {role}
            assert any(r in want and n == name and (description is None or d == description)
                       for r, n, d in listed), "no %s named %r (%r) in %r" % (role, name, description, listed)
        for role, name, _ in found:
            assert name.strip(), "a %s without a name" % role
            assert role in CONTROL_ROLES, "unexpected role %r of %r" % (role, name)
        assert not unnamed_lists(frame), "a list without a name"
        # Each strip's ✕ is named, and described by the strip's text.
        dismissals = [d for r, n, d in found if r == "push button" and n == "Dispensar aviso"]
        assert dismissals and all(d.strip() for d in dismissals), found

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
