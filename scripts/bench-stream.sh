#!/usr/bin/env bash
# Stream lines → events throughput: ours (line rules + nlohmann JSON, one core) against
# the npm package eventsource-parser with JSON.parse in node, on the same realistic
# 100 MB stream written by the relay simulator. Prints both figures and their ratio.
#   BUILD_DIR   build directory with ostrel-relay-sim and ostrel-bench (default: build)
#   STREAM_MB   size of the stream in MB (default: 100)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
mb=${STREAM_MB:-100}

if [ ! -x "$build/tools/relay-sim/ostrel-relay-sim" ] || [ ! -x "$build/bench/ostrel-bench" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target ostrel-relay-sim ostrel-bench -j2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stream="$work/stream.txt"
"$build/tools/relay-sim/ostrel-relay-sim" --dump-stream $((mb * 1000000)) > "$stream"
echo "stream: $(du -m "$stream" | cut -f1) MiB, $(grep -c '^data: ' "$stream") data lines"

mkdir -p "$work/node"
(cd "$work/node" && npm init -y >/dev/null && npm install --no-audit --no-fund --silent eventsource-parser >/dev/null)
cat > "$work/node/run.mjs" <<'JS'
import { readFileSync } from 'node:fs';
import * as esp from 'eventsource-parser';

const bytes = readFileSync(process.argv[2]);
const pkg = new URL('./node_modules/eventsource-parser/package.json', import.meta.url);
const VERSION = JSON.parse(readFileSync(pkg, 'utf8')).version;
const MAJOR = parseInt(VERSION, 10);
const READ = 64 * 1024;
function once() {
  let events = 0;
  const onEvent = (event) => { JSON.parse(event.data); events++; };
  // Version 1 takes a callback of parse results; later versions an object of callbacks.
  const p = MAJOR >= 2 ? esp.createParser({ onEvent })
                       : esp.createParser((e) => { if (e.type === 'event') onEvent(e); });
  const decoder = new TextDecoder();
  const start = process.hrtime.bigint();
  for (let at = 0; at < bytes.length; at += READ) {
    p.feed(decoder.decode(bytes.subarray(at, at + READ), { stream: true }));
  }
  p.feed(decoder.decode());
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return { seconds, events };
}
once();  // warm-up
let best = null;
for (let i = 0; i < 3; i++) {
  const r = once();
  if (best === null || r.seconds < best.seconds) best = r;
}
console.log(JSON.stringify({ mb_per_s: bytes.length / 1e6 / best.seconds, events: best.events, version: VERSION }));
JS
node_json=$(node "$work/node/run.mjs" "$stream")
node_mbs=$(printf '%s' "$node_json" | python3 -c 'import json,sys; print("%.1f" % json.load(sys.stdin)["mb_per_s"])')
node_events=$(printf '%s' "$node_json" | python3 -c 'import json,sys; print(json.load(sys.stdin)["events"])')
node_pkg=$(printf '%s' "$node_json" | python3 -c 'import json,sys; print(json.load(sys.stdin)["version"])')

ours_json=$(OSTREL_STREAM_FILE="$stream" QT_QPA_PLATFORM=offscreen "$build/bench/ostrel-bench" \
  --benchmark_filter='^BM_StreamLinesToEvents' --benchmark_format=json 2>/dev/null)
read -r ours_mbs ours_events < <(printf '%s' "$ours_json" | python3 -c '
import json, sys
b = [x for x in json.load(sys.stdin)["benchmarks"] if x["name"].startswith("BM_StreamLinesToEvents")][0]
per_iter = b["events"] / (b["bytes_per_second"] / (b["input_MB"] * 1e6))
print("%.1f %d" % (b["bytes_per_second"] / 1e6, round(per_iter)))')

echo "eventsource-parser ${node_pkg} + JSON.parse (node $(node --version)): ${node_mbs} MB/s, ${node_events} events"
echo "ostrel SseParser + ordered JSON records:             ${ours_mbs} MB/s, ${ours_events} events"
python3 -c "print('ratio (ours / node): %.2fx' % (${ours_mbs} / ${node_mbs}))"
