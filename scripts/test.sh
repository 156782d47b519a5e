#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit, UI (offscreen),
# relay loopback, whole-program (Xvfb) and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_WERROR="$werror" >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 900)
bash scripts/test-windows.sh  # the Windows side of the platform layer: mingw-w64, then Wine

# Fuzz targets: clang with libFuzzer and sanitizers, a few seconds each so a crash fails CI.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREL_FUZZ=ON -DOSTREL_WERROR="$werror" >/dev/null
cmake --build build-fuzz -j"$jobs"
bash scripts/run-fuzzers.sh "${OSTREL_FUZZ_SECONDS:-5}"
