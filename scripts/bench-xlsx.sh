#!/usr/bin/env bash
# Workbook flush figures: our flush of 10 rows into News.xlsx workbooks of several sizes,
# next to openpyxl doing the same load-append-save where it finishes in reasonable time.
# Prints figures, asserts none.
#   scripts/bench-xlsx.sh [BUILD_DIR] [RUNS] [SIZES] [OPENPYXL_MAX_ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${2:-5}
sizes=${3:-"10000 100000 1000000"}
openpyxl_max=${4:-100000}
batch=10

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$build" -j2 journal_helper >/dev/null
helper=$(find "$build" -name journal_helper -type f -perm -u+x | head -n 1)
tool=tests/storage/xlsx_tool.py

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
seconds() { sed -E 's/.*"seconds": *([0-9.eE+-]+).*/\1/'; }

# Both results must be readable workbooks with every row added.
check() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], read_only=True).active
count = sum(1 for _ in ws.iter_rows())
assert count == int(sys.argv[2]), (sys.argv[1], count, sys.argv[2])
PY
}

# flushes LABEL RUNS NAME COMMAND...: times COMMAND WORKBOOK 10 on fresh copies of the
# base workbook, checks the result, prints the runs to stderr and their median to stdout.
flushes() {
  local label=$1 count=$2 name=$3
  shift 3
  local times=()
  for _ in $(seq "$count"); do
    cp "$work/base.xlsx" "$work/$name.xlsx"
    times+=("$("$@" "$work/$name.xlsx" "$batch" | seconds)")
  done
  check "$work/$name.xlsx" $((rows + 1 + batch))
  local mid
  mid=$(printf '%s\n' "${times[@]}" | median)
  printf '   %-18s: %8.3f s median   (runs: %s)\n' "$label" "$mid" "${times[*]}" >&2
  echo "$mid"
}

for rows in $sizes; do
  echo "== flush of $batch rows into a workbook of $rows news rows"
  "$helper" make "$work/base.xlsx" "$rows"
  echo "   workbook: $(du -k "$work/base.xlsx" | cut -f1) KiB"
  ours_median=$(flushes "ostrel xlsx layer" "$runs" ours "$helper" append)
  if [ "$rows" -le "$openpyxl_max" ]; then
    theirs_median=$(flushes "openpyxl" $(( runs < 3 ? runs : 3 )) openpyxl /usr/bin/python3 "$tool" append)
    awk -v a="$theirs_median" -v b="$ours_median" 'BEGIN { printf "   ratio             : %8.1fx faster\n", a / b }'
  else
    echo "   openpyxl          : skipped (too slow at this size)"
  fi
  rm -f "$work"/*.xlsx
done
