#!/usr/bin/env bash
# Builds the client and makes its packages with CPack from the build tree:
#   ostrelmonitor_<version>_<arch>.deb           Debian package (installs under /usr)
#   ostrelmonitor-<version>-linux-<arch>.tar.gz  portable archive, the same layout
# Run after ./scripts/run.sh or ./scripts/test.sh (they install what the packaging needs:
# dpkg-dev for the library dependencies). Reuses the build tree as it is.
#   BUILD_DIR  build tree (default: build)
#   DIST_DIR   where the packages go (default: $BUILD_DIR/dist)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
dist=${DIST_DIR:-$build/dist}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target OstrelMonitor
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
cpack --config "$build/CPackConfig.cmake" -G "DEB;TGZ" -B "$dist" >"$dist/cpack.log" 2>&1 \
  || { cat "$dist/cpack.log" >&2; exit 1; }
rm -rf "$dist/_CPack_Packages"
ls -1 "$dist"/ostrelmonitor*.deb "$dist"/ostrelmonitor*.tar.gz
