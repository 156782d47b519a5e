#!/usr/bin/env bash
# The Windows side of the platform layer: cross-compiled with mingw-w64 (warnings as
# errors) together with its test program, which then runs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build-windows
mkdir -p "$out"
start=$(date +%s%N)
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -Isrc \
  src/platform/platform_windows.cpp src/platform/end_requests_windows.cpp \
  tests/platform/platform_windows_test.cpp \
  -static -o "$out/platform_windows_test.exe"
built=$(date +%s%N)

export WINEPREFIX="${OSTREL_WINEPREFIX:-$PWD/$out/wineprefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The session-end window needs a window driver: a virtual display when there is none.
run=(/usr/lib/wine/wine64)
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a /usr/lib/wine/wine64); fi
"${run[@]}" "$out/platform_windows_test.exe"
/usr/lib/wine/wineserver -k 2>/dev/null || true  # its display goes with xvfb-run
done_at=$(date +%s%N)
echo "windows side: cross build $(( (built - start) / 1000000 )) ms," \
  "run under wine $(( (done_at - built) / 1000000 )) ms"
