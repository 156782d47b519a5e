#!/usr/bin/env bash
# Makes the per-user Windows installer (assets/windows/installer.nsi, NSIS) from an
# unpacked Windows build (the folder zipped by scripts/build-windows.sh: bin/, share/,
# translations/).
# Usage: make-windows-installer.sh <build folder> <version> <installer .exe to write>
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
stage=$(cd "$1" && pwd)
out=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
# The identity the client gives itself at start (paths::DESKTOP_ID).
app_id=$(sed -n 's/.*DESKTOP_ID = "\(.*\)";/\1/p' "$repo/src/storage/paths.h")
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$2" -DSTAGE="$stage" -DOUTFILE="$out" \
  -DAPP_ID="$app_id" -DPUBLISHER=Ostrel "$repo/assets/windows/installer.nsi"
