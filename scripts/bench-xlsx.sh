#!/usr/bin/env bash
# Workbook flush figures: our flush of 10 rows into a 100,000-row News.xlsx next to
# openpyxl doing the same load-append-save, and their ratio. Prints figures, asserts none.
#   scripts/bench-xlsx.sh [BUILD_DIR] [ROWS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rows=${2:-100000}
runs=${3:-5}
batch=10

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$build" -j2 journal_helper >/dev/null
helper=$(find "$build" -name journal_helper -type f -perm -u+x | head -n 1)
tool=tests/storage/xlsx_tool.py

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== building a workbook of $rows news rows (header included: $((rows + 1)) rows)"
"$helper" make "$work/base.xlsx" "$rows"
echo "   $(du -k "$work/base.xlsx" | cut -f1) KiB"

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
seconds() { sed -E 's/.*"seconds": *([0-9.eE+-]+).*/\1/'; }

ours=()
for _ in $(seq "$runs"); do
  cp "$work/base.xlsx" "$work/ours.xlsx"
  ours+=("$("$helper" append "$work/ours.xlsx" "$batch" | seconds)")
done
python_runs=$(( runs < 3 ? runs : 3 ))
theirs=()
for _ in $(seq "$python_runs"); do
  cp "$work/base.xlsx" "$work/openpyxl.xlsx"
  theirs+=("$(/usr/bin/python3 "$tool" append "$work/openpyxl.xlsx" "$batch" | seconds)")
done

# Both results must be readable workbooks with the rows added.
/usr/bin/python3 - "$work/ours.xlsx" "$work/openpyxl.xlsx" "$rows" "$batch" <<'EOF'
import sys, openpyxl
for path in sys.argv[1:3]:
    ws = openpyxl.load_workbook(path, read_only=True).active
    count = sum(1 for _ in ws.iter_rows())
    want = int(sys.argv[3]) + 1 + int(sys.argv[4])
    assert count == want, (path, count, want)
EOF

ours_median=$(printf '%s\n' "${ours[@]}" | median)
theirs_median=$(printf '%s\n' "${theirs[@]}" | median)
echo "== flush of $batch rows into a $rows-row workbook (median)"
printf '   ostrel xlsx layer : %8.3f s   (runs: %s)\n' "$ours_median" "${ours[*]}"
printf '   openpyxl          : %8.3f s   (runs: %s)\n' "$theirs_median" "${theirs[*]}"
awk -v a="$theirs_median" -v b="$ours_median" 'BEGIN { printf "   ratio             : %8.1fx faster\n", a / b }'
