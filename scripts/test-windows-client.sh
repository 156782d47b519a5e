#!/usr/bin/env bash
# The Windows client: cross-built against the prefix of scripts/build-windows-deps.sh
# (scripts/build-windows.sh), its zip unpacked and run under Wine on a virtual display
# against the Linux simulator: it signs in, the feed's items reach its journal, and
# closing its window ends it with status 0. When the prefix is absent, unfinished or
# stale (built by other versions or recipes than scripts/build-windows-deps.sh's today)
# the stage is skipped, naming the command that prepares it: that takes hours, so the
# test command never does it.
#   OSTREL_WIN_PREFIX     the prefix (default ~/.cache/ostrel-win64)
#   OSTREL_WIN_SCREENSHOT a PNG file to take a picture of the running client into
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${OSTREL_WIN_PREFIX:-$HOME/.cache/ostrel-win64}
client=1
if [ ! -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  if [ ! -f "$prefix/lib/pkgconfig/libcurl.pc" ]; then
    echo "Windows client: skipped, no Windows libraries at $prefix. Prepare them once with:"
    echo "  scripts/build-windows-deps.sh"
    exit 0
  fi
  client=0  # a preparation under way: the libraries are there, the toolkit not yet
fi
if [ "$client" = 1 ] && ! stale=$(OSTREL_WIN_PREFIX=$prefix scripts/windows-prefix.sh check); then
  echo "Windows client: skipped. $stale"
  exit 0
fi
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
if [ "$client" = 0 ]; then
  echo "Windows client: skipped, the toolkit is not yet in $prefix (scripts/build-windows-deps.sh);"
  echo "the core alone runs under Wine instead."
fi

sim=${OSTREL_RELAY_SIM:-$PWD/build/tools/relay-sim/ostrel-relay-sim}
if [ ! -x "$sim" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target ostrel-relay-sim
fi

# The Wine prefix: a crash prints its backtrace instead of waiting on a dialog, and
# Windows' fonts are stood in for. Wine has no Segoe UI, nor a colour emoji font it can
# draw (it skips Noto Color Emoji): the families the client asks for on Windows become
# Noto Sans and Symbola's monochrome emoji (taken from Debian's package into the prefix
# only, never installed on this system).
windows_prefix() {
  local tmp fonts=$WINEPREFIX/drive_c/windows/Fonts
  tmp=$(mktemp -d)
  printf '%s\r\n' REGEDIT4 '' '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
    '"Segoe UI"="Noto Sans"' '"Segoe UI Emoji"="Symbola"' '"Segoe UI Symbol"="Symbola"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' '"ShowCrashDialog"=dword:00000000' >"$tmp/prefix.reg"
  /usr/lib/wine/wine64 regedit "$tmp/prefix.reg"  # sets a new prefix up first
  if [ ! -f "$fonts/Symbola_hint.ttf" ]; then
    (cd "$tmp" && apt-get download -qq fonts-symbola && dpkg-deb -x fonts-symbola_*.deb root)
    cp "$tmp"/root/usr/share/fonts/truetype/*/Symbola_hint.ttf "$fonts/"
  fi
  rm -rf "$tmp"
}

# next_version <version>: the same with its last number one up.
next_version() {
  local head=${1%.*} last=${1##*.}
  echo "$head.$((last + 1))"
}

# The Windows user is named with accents and a cedilla, as many of the client's users
# are: every file the client opens then lies under a path that Windows' narrow calls
# cannot name. Wine names the profile after $USER.
export USER="João Conceição"
export WINEPREFIX="${OSTREL_WINEPREFIX:-$PWD/build-win64/wineprefix-accents}"
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
status=0
if [ "$client" = 1 ]; then
  zip=$(scripts/build-windows.sh | tail -n1)
  stage=${zip%.zip}
  version=$(basename "$stage" | cut -d- -f2)
  newer=$(next_version "$version")
  scripts/make-windows-installer.sh "$stage" "$newer" "$stage-newer-setup.exe"
  windows_prefix
  tests/windows/windows_client_test.py "$stage-setup.exe" "$stage-newer-setup.exe" "$newer" "$sim" \
    ${OSTREL_WIN_SCREENSHOT:+"$OSTREL_WIN_SCREENSHOT"} || status=$?
else
  smoke=$(scripts/build-windows.sh core | tail -n1)
  tests/windows/windows_core_test.py "$smoke" "$sim" || status=$?
fi
/usr/lib/wine/wineserver -k 2>/dev/null || true  # its display goes with xvfb-run
exit "$status"
