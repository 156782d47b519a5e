#!/usr/bin/env bash
# The Windows side of the platform layer: cross-compiled with mingw-w64 (warnings as
# errors) together with its test program, which then runs under Wine. The program also
# checks the speech player's temporary files, whose Windows side is its own.
set -euo pipefail
cd "$(dirname "$0")/.."

# Wine's session-end window needs a window driver, from the prefix's first start on: the
# whole run gets a virtual display when there is none.
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi

out=build-windows
mkdir -p "$out"
start=$(date +%s%N)
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -Isrc \
  src/platform/platform_windows.cpp src/platform/end_requests_windows.cpp src/platform/crypto_windows.cpp \
  src/audio/temp_file.cpp tests/platform/platform_windows_test.cpp \
  -static -o "$out/platform_windows_test.exe" -lwinhttp -lbcrypt
built=$(date +%s%N)

export WINEPREFIX="${OSTREL_WINEPREFIX:-$PWD/$out/wineprefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64

# The user's Internet settings as Windows stores them: the binary DefaultConnectionSettings
# (version 0x46, a counter, the flags "direct | proxy", then the proxy, the bypass list and
# the configuration script, each a 32-bit length and its bytes). The test reads them back
# through the platform layer and compares with these two values.
export OSTREL_TEST_SYSTEM_PROXY="proxy.corp.example:3128"
export OSTREL_TEST_SYSTEM_BYPASS="*.corp.example;10.*;<local>"
le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
settings="$(le32 0x46)$(le32 1)$(le32 3)"
settings+="$(le32 ${#OSTREL_TEST_SYSTEM_PROXY})$(hex "$OSTREL_TEST_SYSTEM_PROXY")"
settings+="$(le32 ${#OSTREL_TEST_SYSTEM_BYPASS})$(hex "$OSTREL_TEST_SYSTEM_BYPASS")"
settings+="$(le32 0)$(printf '0%.0s' {1..64})"
connections='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'
"$wine" reg add "$connections" /v DefaultConnectionSettings /t REG_BINARY /d "$settings" /f >/dev/null
status=0
"$wine" "$out/platform_windows_test.exe" || status=$?
"$wine" reg delete "$connections" /v DefaultConnectionSettings /f >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -k 2>/dev/null || true  # its display may go with xvfb-run
[ "$status" -eq 0 ] || exit "$status"
done_at=$(date +%s%N)
echo "windows side: cross build $(( (built - start) / 1000000 )) ms," \
  "run under wine $(( (done_at - built) / 1000000 )) ms"
