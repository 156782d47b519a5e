#!/usr/bin/python3
"""The Qt-free core built for Windows (ostrel-core-smoke.exe) under Wine, against the
relay simulator on loopback: it signs in, the stream brings the boot items and live ones,
and every item reaches News.log (CRLF lines) and News.xlsx.

Usage: windows_core_test.py SMOKE_EXE SIMULATOR
Run with WINEPREFIX naming the Wine prefix to use."""
import os
import shutil
import subprocess
import sys
import tempfile

from wine_support import WINE, journal_records, windows_path

COUNT = 55  # the 50 boot items and a few live ones


def main():
    smoke, simulator = sys.argv[1], sys.argv[2]
    data = tempfile.mkdtemp(prefix="ostrel-win-core-")
    sim = subprocess.Popen([simulator, "--port", "0", "--token", "core-token", "--rate", "5", "--seed", "7"],
                           stdout=subprocess.PIPE, text=True)
    try:
        url = sim.stdout.readline().strip().split()[-1]
        assert url.startswith("http://127.0.0.1:"), url
        windows_data = windows_path(data)
        run = subprocess.run([WINE, smoke, url, "core-token", windows_data, str(COUNT)], capture_output=True,
                             text=True, timeout=600)
        print(run.stdout, end="")
        assert run.returncode == 0, "exit status %d: %s" % (run.returncode, run.stderr)
        assert "claim: ok" in run.stdout, run.stdout
        records = journal_records(data)
        assert records >= COUNT, "News.log holds %d records" % records
        import openpyxl
        rows = openpyxl.load_workbook(os.path.join(data, "News.xlsx")).active.max_row - 1
        assert rows == records, "workbook rows %d, journal records %d" % (rows, records)
        print("windows core: signed in, %d items in News.log and News.xlsx" % records)
    finally:
        sim.kill()
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main()
