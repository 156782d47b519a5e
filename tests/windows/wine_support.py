"""What the Windows tests share: Wine itself, the prefix's user folders, Windows paths of
this system's files, the registry, and the client's journal as a Windows build writes it.

Wine prints to a pipe in the console's code page, which has no form for many characters
of a user's name; so the user folders and Windows paths are worked out here from the
prefix's layout (drive_c is C:, the root is Z:) rather than read back from Wine."""
import os
import subprocess
import tempfile

WINE = "/usr/lib/wine/wine64"
DEADLINE = 300  # a new Wine prefix sets itself up first


def wine(*command, **options):
    return subprocess.run([WINE, *command], timeout=DEADLINE, **options)


def profile_dir(*parts):
    """A folder of the prefix's user profile (C:\\users\\<USER>\\...) on this system."""
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", os.environ["USER"], *parts)


def appdata():
    return profile_dir("AppData", "Roaming")


def local_appdata():
    return profile_dir("AppData", "Local")


def windows_path(path):
    """The Windows form of a path of this system."""
    path = os.path.abspath(path)
    drive_c = os.path.join(os.path.realpath(os.environ["WINEPREFIX"]), "drive_c")
    real = os.path.realpath(path)
    if real == drive_c or real.startswith(drive_c + os.sep):
        return "C:" + (real[len(drive_c):].replace("/", "\\") or "\\")
    return "Z:" + path.replace("/", "\\")


def registry_key(key):
    """The values of a registry key as {name: text}, or None when the key is absent. Read
    through an export (UTF-16), so any character survives."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "key.reg")
        run = wine("reg", "export", key, windows_path(out), capture_output=True)
        if run.returncode != 0 or not os.path.exists(out):
            return None
        with open(out, encoding="utf-16") as f:
            lines = f.read().splitlines()
    values = {}
    for line in lines:
        if line.startswith('"') and '"=' in line:
            name, value = line[1:].split('"=', 1)
            if value.startswith('"'):
                value = value[1:-1].replace('\\\\', '\\').replace('\\"', '"')
            values[name] = value
    return values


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
