#!/usr/bin/python3
"""No code outside the platform layer names a file through Windows' narrow calls.

On Windows a path given as narrow text is read in the ANSI code page, so a user folder
such as C:\\Users\\João names another folder or none. The client's paths are UTF-8 text;
every one reaches the system through platform::fs_path (a wide path on Windows) or a
function of the platform layer. This reads every source file under src/ but
src/platform, leaves out what is compiled on POSIX only (#ifndef _WIN32, or the #else of
#ifdef _WIN32), and fails on:
  - C's and Windows' narrow openers (fopen, freopen, _open, CreateFileA, ...);
  - a path made from text or turned into text by hand (std::filesystem::path(...),
    .string(), .u8string()) instead of platform::fs_path / platform::path_text;
  - a file stream opened on anything but platform::fs_path(...) or a name declared as
    a filesystem path in the same file.
Usage: wide_paths_test.py [SOURCE_ROOT]   (default: the repository's src/)"""
import os
import re
import sys

NARROW_OPENERS = re.compile(r"(?<![\w:])(?:std::)?(?:fopen|freopen|_open|_sopen|CreateFileA|OpenFile)\s*\(")
HAND_MADE_PATH = re.compile(r"(?:std::filesystem|\bfs)::path\s*\(|\.string\(\)|\.u8string\(\)")
STREAM = re.compile(r"std::(?:i|o)?fstream\s+\w+\s*\(\s*([^,)]+)")
PATH_DECL = r"(?:std::filesystem::path|fs::path)\s*&?\s*{name}\b"


def windows_lines(text):
    """The lines compiled on Windows, with their numbers."""
    stack = []  # per open #if: does its current branch compile on Windows?
    for number, line in enumerate(text.splitlines(), 1):
        directive = line.strip()
        if directive.startswith("#if"):
            if re.match(r"#ifndef\s+_WIN32\b", directive):
                stack.append(False)
            elif re.match(r"#ifdef\s+_WIN32\b|#if\s+defined\(_WIN32\)", directive):
                stack.append(True)
            else:
                stack.append(None)  # not about the system: both branches count
            continue
        if directive.startswith("#else") and stack:
            if stack[-1] is not None:
                stack[-1] = not stack[-1]
            continue
        if directive.startswith("#endif") and stack:
            stack.pop()
            continue
        if all(branch is not False for branch in stack):
            yield number, line.split("//")[0]


def faults(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = []
    for number, line in windows_lines(text):
        where = "%s:%d: " % (path, number)
        if NARROW_OPENERS.search(line):
            found.append(where + "a narrow opener: " + line.strip())
        if HAND_MADE_PATH.search(line):
            found.append(where + "a path made by hand (platform::fs_path / path_text): " + line.strip())
        for argument in STREAM.findall(line):
            argument = argument.strip()
            if argument.startswith("platform::fs_path("):
                continue
            if re.fullmatch(r"\w+", argument) and re.search(PATH_DECL.format(name=argument), text):
                continue
            found.append(where + "a file stream on narrow text: " + line.strip())
    return found


# What the check must find, and must let pass (POSIX-only code, wide paths).
FIXTURE = """
#include <fstream>
void bad(const std::string& path, const std::string& dir) {
    std::FILE* f = fopen(path.c_str(), "rb");                  // found
    std::ifstream in(path, std::ios::binary);                  // found
    auto where = std::filesystem::path(dir) / "x";             // found
    std::string text = where.string();                         // found
}
void good(const std::string& path, const fs::path& target) {
    std::ofstream out(platform::fs_path(path));
    std::ifstream again(target);
    auto f = zip_fopen_index(archive, 0, 0);
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::FILE* g = fopen(path.c_str(), "rb");
#endif
#ifdef _WIN32
    HANDLE h = CreateFileW(platform_wide, 0, 0, nullptr, 0, 0, nullptr);
#else
    std::FILE* posix_only = std::fopen(path.c_str(), "rb");
#endif
}
"""


def check_fixture():
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        sample = os.path.join(tmp, "sample.cpp")
        with open(sample, "w", encoding="utf-8") as f:
            f.write(FIXTURE)
        found = faults(sample)
    lines = sorted(int(fault.split(":")[1]) for fault in found)
    assert lines == [4, 5, 6, 7], "the check found %r in its fixture" % found


def main():
    check_fixture()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    found = []
    for top, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if os.path.join(top, d) != os.path.join(root, "platform")]
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                found += faults(os.path.join(top, name))
    for fault in found:
        print(fault)
    if found:
        sys.exit(1)
    print("wide paths: no narrow file name outside the platform layer")


if __name__ == "__main__":
    main()
