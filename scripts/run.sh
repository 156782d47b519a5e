#!/usr/bin/env bash
# Installs what is missing, builds, and runs OstrelMonitor against the embedded default
# relay (the relay simulator on loopback), with a data directory of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target OstrelMonitor ostrel-relay-sim

data=${OSTREL_DATA_DIR:-$PWD/build/run-data}
port=${OSTREL_SIM_PORT:-8765}
token=${OSTREL_SIM_TOKEN:-demo-token}
mkdir -p "$data"

build/tools/relay-sim/ostrel-relay-sim --port "$port" --token "$token" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT

# Point the client at the simulator and sign in with its token, keeping every other
# setting the user already has.
python3 - "$data/config.json" "http://127.0.0.1:$port" "$token" <<'PY'
import json, os, sys
path, host, token = sys.argv[1:]
try:
    with open(path, encoding="utf-8") as f:
        conf = json.load(f)
    if not isinstance(conf, dict):
        conf = {}
except (OSError, ValueError):
    conf = {}
conf["relay_host"] = host
conf["token"] = token
with open(path + ".tmp", "w", encoding="utf-8") as f:
    json.dump(conf, f, ensure_ascii=False, indent=2)
os.chmod(path + ".tmp", 0o600)
os.replace(path + ".tmp", path)
PY

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under xvfb-run (nothing will be visible)." >&2
  OSTREL_DATA_DIR="$data" xvfb-run -a build/src/OstrelMonitor
else
  OSTREL_DATA_DIR="$data" build/src/OstrelMonitor
fi
