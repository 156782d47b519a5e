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

for rows in $sizes; do
  echo "== flush of $batch rows into a workbook of $rows news rows"
  "$helper" make "$work/base.xlsx" "$rows"
  echo "   workbook: $(du -k "$work/base.xlsx" | cut -f1) KiB"
  ours=()
  for _ in $(seq "$runs"); do
    cp "$work/base.xlsx" "$work/ours.xlsx"
    ours+=("$("$helper" append "$work/ours.xlsx" "$batch" | seconds)")
  done
  check "$work/ours.xlsx" $((rows + 1 + batch))
  ours_median=$(printf '%s\n' "${ours[@]}" | median)
  printf '   ostrel xlsx layer : %8.3f s median   (runs: %s)\n' "$ours_median" "${ours[*]}"
  if [ "$rows" -le "$openpyxl_max" ]; then
    theirs=()
    for _ in $(seq $(( runs < 3 ? runs : 3 ))); do
      cp "$work/base.xlsx" "$work/openpyxl.xlsx"
      theirs+=("$(/usr/bin/python3 "$tool" append "$work/openpyxl.xlsx" "$batch" | seconds)")
    done
    check "$work/openpyxl.xlsx" $((rows + 1 + batch))
    theirs_median=$(printf '%s\n' "${theirs[@]}" | median)
    printf '   openpyxl          : %8.3f s median   (runs: %s)\n' "$theirs_median" "${theirs[*]}"
    awk -v a="$theirs_median" -v b="$ours_median" 'BEGIN { printf "   ratio             : %8.1fx faster\n", a / b }'
  else
    echo "   openpyxl          : skipped (too slow at this size)"
  fi
  rm -f "$work"/*.xlsx
done
