#!/usr/bin/env python3
"""Holds every include line of src/ to the layers of src/layers.txt.

A folder may include its own headers and those of the folders it reaches through the
file; a line may name only folders defined above it; every folder of src/ is named; and
no folder below the toolkit (one that does not reach `ui`) includes a Qt header.

Usage: layers_test.py SRC_DIR       checks the tree
       layers_test.py --self-check  shows that a wrong include is caught
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def read_layers(src):
    """{folder: set of folders it may include} and the faults of the file itself."""
    reach, faults = {}, []
    with open(os.path.join(src, "layers.txt"), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folder, _, below = line.partition(":")
            folder = folder.strip()
            closure = set()
            for name in below.split():
                if name not in reach:
                    faults.append(f"layers.txt:{number}: {folder} names {name}, not defined above it")
                    continue
                closure |= {name} | reach[name]
            reach[folder] = closure
    return reach, faults


def check(src):
    reach, faults = read_layers(src)
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in reach:
            faults.append(f"{folder}/: not named in layers.txt")
            continue
        below_toolkit = folder != "ui" and "ui" not in reach[folder]
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    quote, target = match.groups()
                    where = f"{folder}/{name}:{number}"
                    if quote == "<" and below_toolkit and re.match(r"Q[A-Za-z]*(/|$)", target):
                        faults.append(f"{where}: Qt header <{target}> below the toolkit")
                    head = target.split("/", 1)[0]
                    if quote == '"' and "/" in target and os.path.isdir(os.path.join(src, head)):
                        if head != folder and head not in reach[folder]:
                            faults.append(f"{where}: {folder} may not include {target}")
    return faults


def self_check():
    """A tree with one include up and one Qt header below the toolkit gives two faults."""
    with tempfile.TemporaryDirectory() as src:
        with open(os.path.join(src, "layers.txt"), "w", encoding="utf-8") as f:
            f.write("util:\nui: util\napp: ui\n")
        files = {"util/a.h": '#include "ui/b.h"\n#include <QString>\n', "ui/b.h": '#include "util/a.h"\n',
                 "app/c.cpp": '#include "ui/b.h"\n#include "util/a.h"\n'}
        for rel, text in files.items():
            os.makedirs(os.path.join(src, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(src, rel), "w", encoding="utf-8") as f:
                f.write(text)
        faults = check(src)
    expected = ["util/a.h:1: util may not include ui/b.h", "util/a.h:2: Qt header <QString> below the toolkit"]
    if sorted(faults) != expected:
        print("self-check failed:", faults)
        return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-check"]:
        return self_check()
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
