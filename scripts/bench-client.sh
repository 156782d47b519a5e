#!/usr/bin/env bash
# The whole client under Xvfb against the relay simulator: time to the first window;
# while idle (window shown, stream open, no news) the CPU share of one core and the
# wake-ups a second (voluntary context switches of all its threads); CPU share at each
# news rate; resident memory idle and at the feed's cap (after the fastest rate's phase);
# thread count. Every figure is of the whole process. Figures only; nothing is asserted.
#   BUILD_DIR   build directory with OstrelMonitor and ostrel-relay-sim (default: build)
#   CLIENT      another client executable to measure (default: the one in BUILD_DIR)
#   RATE        news per second for the busy phases, one phase each (default: "10 50")
#   SECONDS_PER_PHASE  length of each measured phase (default: 60)
#   KEEPALIVE_MS / KEEPALIVE_TEXT  the simulator's keep-alive comments (default: its own)
#   HOLD_MINUTES  when set: only run idle that long and print the stream requests seen
#   SOAK_MINUTES  when set: only run at RATE that long, printing the CPU share of each minute
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ ! -x "$build/src/OstrelMonitor" ] || [ ! -x "$build/tools/relay-sim/ostrel-relay-sim" ]; then
  cmake --build "$build" --target OstrelMonitor ostrel-relay-sim -j2
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 - "${CLIENT:-$build/src/OstrelMonitor}" \
  "$build/tools/relay-sim/ostrel-relay-sim" <<'PY'
import json, os, subprocess, sys, tempfile, time
import urllib.request
from Xlib import X, display

client, simulator = sys.argv[1], sys.argv[2]
rates = [float(r) for r in os.environ.get("RATE", "10 50").split()]
phase = float(os.environ.get("SECONDS_PER_PHASE", "60"))
keepalive = []
if "KEEPALIVE_MS" in os.environ:
    keepalive += ["--keepalive-ms", os.environ["KEEPALIVE_MS"]]
if "KEEPALIVE_TEXT" in os.environ:
    keepalive += ["--keepalive-text", os.environ["KEEPALIVE_TEXT"]]
hold_minutes = float(os.environ.get("HOLD_MINUTES", "0"))
soak_minutes = int(os.environ.get("SOAK_MINUTES", "0"))
tick = os.sysconf("SC_CLK_TCK")


def find_window(dpy, title="Ostrel"):
    def walk(win):
        try:
            if win.get_wm_name() == title and win.get_attributes().map_state == X.IsViewable:
                return win
            for child in win.query_tree().children:
                found = walk(child)
                if found:
                    return found
        except Exception:
            return None
        return None
    return walk(dpy.screen().root)


def cpu_ticks(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def wakeups(pid):
    """Voluntary context switches of every thread alive now: each is a sleep that ended."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            for line in open("/proc/%d/task/%s/status" % (pid, task)):
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
        except OSError:
            pass  # the thread ended
    return total


def status(pid, key):
    for line in open("/proc/%d/status" % pid):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0


def run(news_rate, measure):
    data = tempfile.mkdtemp(prefix="ostrel-bench-")
    sim = subprocess.Popen([simulator, "--port", "0", "--token", "bench-token", "--rate", str(news_rate)]
                           + keepalive, stdout=subprocess.PIPE, text=True)
    try:
        url = sim.stdout.readline().strip().split()[-1]
        with open(os.path.join(data, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"relay_host": url, "token": "bench-token", "sound_alarm": False}, f)
        dpy = display.Display()
        start = time.monotonic()
        proc = subprocess.Popen([client], env=dict(os.environ, OSTREL_DATA_DIR=data),
                                stdout=subprocess.DEVNULL)
        while not find_window(dpy):
            if time.monotonic() - start > 60:
                raise SystemExit("no window within 60 s")
            time.sleep(0.01)
        first_window_ms = (time.monotonic() - start) * 1000
        time.sleep(5)  # boot load and first pump passes settle
        try:
            return measure(proc.pid, url, first_window_ms)
        finally:
            proc.kill()
            proc.wait()
    finally:
        sim.kill()
        sim.wait()


def share(pid):
    """CPU share of one core and wake-ups a second over one phase."""
    t0, c0, w0 = time.monotonic(), cpu_ticks(pid), wakeups(pid)
    time.sleep(phase)
    elapsed = time.monotonic() - t0
    return 100.0 * (cpu_ticks(pid) - c0) / tick / elapsed, (wakeups(pid) - w0) / elapsed


def idle(pid, url, first_window_ms):
    cpu, wakes = share(pid)
    print("first window: %.0f ms" % first_window_ms)
    print("idle: %.3f %% of a core, %.2f wake-ups/s over %.0f s" % (cpu, wakes, phase))
    print("idle: resident %.1f MiB, %d threads" % (status(pid, "VmRSS") / 1024, status(pid, "Threads")))


def busy(rate):
    def measure(pid, url, first_window_ms):
        cpu, wakes = share(pid)
        print("at %g items/s: %.2f %% of a core, %.1f wake-ups/s over %.0f s" % (rate, cpu, wakes, phase))
        print("at %g items/s: resident %.1f MiB, %d threads" % (rate, status(pid, "VmRSS") / 1024,
                                                               status(pid, "Threads")))
    return measure


def hold(pid, url, first_window_ms):
    time.sleep(hold_minutes * 60)
    reply = json.load(urllib.request.urlopen(url + "/_control/requests"))
    streams = [r for r in reply["requests"] if r["path"] == "/api/stream"]
    print("held %.0f min (simulator %s): %d /api/stream request(s), %d open"
          % (hold_minutes, " ".join(keepalive) or "defaults", len(streams),
             json.load(urllib.request.urlopen(url + "/_control/state"))["subscribers"]))


def soak(pid, url, first_window_ms):
    rate = rates[0]
    for minute in range(1, soak_minutes + 1):
        t0, c0 = time.monotonic(), cpu_ticks(pid)
        time.sleep(60)
        cpu = 100.0 * (cpu_ticks(pid) - c0) / tick / (time.monotonic() - t0)
        print("minute %d at %g items/s: %.2f %% of a core, resident %.1f MiB"
              % (minute, rate, cpu, status(pid, "VmRSS") / 1024), flush=True)


if hold_minutes > 0:
    run(0, hold)
elif soak_minutes > 0:
    run(rates[0], soak)
else:
    run(0, idle)
    for rate in rates:
        run(rate, busy(rate))
PY
