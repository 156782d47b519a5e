#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit, UI (offscreen),
# relay loopback, whole-program (Xvfb), the packages (ctest's installed_client makes them
# with scripts/package.sh from this build tree and runs their client), the Windows side
# under Wine, the whole Windows client under Wine (when its libraries are prepared), the
# core and threaded suites again under the sanitizers (OSTREL_SANITIZERS=0 leaves them
# out) and a short run of each fuzz target.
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
# The whole Windows client under Wine against the simulator, when the Windows libraries
# were prepared (scripts/build-windows-deps.sh); else it says it was skipped and how.
bash scripts/test-windows-client.sh

# Sanitizers, each in a build directory of its own with only the suites it runs: the
# Qt-free core and the suites that run threads under AddressSanitizer +
# UndefinedBehaviorSanitizer, the threaded suites under ThreadSanitizer. The tests start
# the simulator of the plain build.
if [ "${OSTREL_SANITIZERS:-1}" != 0 ]; then
  threaded=(relay_test net_test journal_test config_test applog_test app_signin_test app_window_test app_pump_test
            article_actions_test search_window_test)
  core=(util_text_time_test json_fast_test i18n_test xlsx_test journal_kill_test selection_core_test tickers_test
        feed_format_test speech_plan_test banners_core_test self_update_naming_test)
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:second_deadlock_stack=1"
  sanitized() {  # sanitized <build dir> <address|thread> <suite>...
    local dir=$1 kind=$2
    shift 2
    local labels
    labels=$(IFS='|'; echo "$*")
    # -O1 -g1: line numbers in the reports, and a build about as quick as the plain one.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DOSTREL_SANITIZE="$kind" \
      -DOSTREL_WERROR="$werror" -DOSTREL_RELAY_SIM="$PWD/build/tools/relay-sim/ostrel-relay-sim" >/dev/null
    cmake --build "$dir" -j"$jobs" --target "$@"
    (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 900 -L "^($labels)\$")
  }
  sanitized build-asan address "${core[@]}" "${threaded[@]}"
  sanitized build-tsan thread "${threaded[@]}"
fi

# Fuzz targets: clang with libFuzzer and sanitizers, a few seconds each so a crash fails CI.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREL_FUZZ=ON -DOSTREL_WERROR="$werror" >/dev/null
cmake --build build-fuzz -j"$jobs"
bash scripts/run-fuzzers.sh "${OSTREL_FUZZ_SECONDS:-5}"
