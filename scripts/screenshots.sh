#!/usr/bin/env bash
# Pictures of the window for the docs, taken under Xvfb against the relay simulator:
#   docs/screenshot-dark.png    the feed full of news with an article expanded, after a
#                               switch from the light theme to the dark one at run time
#   docs/screenshot-light.png   the same window switched back to the light theme
#   docs/screenshot-search.png  the search results window open over the feed
#   docs/screenshot-marker.png  an article being read while news arrives: the feed stays
#                               put and the marker counts the new items
#   docs/screenshot-{light,dark}-strips.png   every strip at once: the version, a notice,
#                                             a holiday in two days and the weekend
#   docs/screenshot-{light,dark}-topics.png   the topics window
#   docs/screenshot-{light,dark}-filters.png  the filters window
#   docs/screenshot-{light,dark}-language.png the language menu open
#   docs/screenshot-switched-dark-*.png       (shot "switched") the same four pictures of a
#                                             client started light and switched to dark at
#                                             run time; -700-es-* and -700-en-* at the
#                                             700-pixel minimum width in Spanish and English
#   docs/screenshot-notification.png          a burst of important news as one desktop
#                                             notification, drawn by dunst
# Needs xvfb-run, xdotool, ImageMagick (import, convert), curl, faketime, and for the
# notification dbus-daemon and dunst.
# BUILD_DIR (default build) names the build tree; SHOTS_DIR (default docs) the output;
# SHOTS (default "feed search marker strips switched notify") picks the pictures to take.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=${SHOTS_DIR:-docs}
shots=" ${SHOTS:-feed search marker strips switched notify} "

if [ -z "${OSTREL_SHOTS_UNDER_XVFB:-}" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" -j2 --target OstrelMonitor ostrel-relay-sim ostrel-shots
  export OSTREL_SHOTS_UNDER_XVFB=1 BUILD_DIR="$build" SHOTS_DIR="$out" SHOTS="$shots"
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

client=$build/src/OstrelMonitor
simulator=$build/tools/relay-sim/ostrel-relay-sim
shot_tool=$build/tools/shots/ostrel-shots
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$out"

# wait_for DESCRIPTION SECONDS COMMAND...: runs COMMAND until it succeeds.
wait_for() {
  local what=$1 limit=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$end" ]; then
      echo "screenshots: timed out waiting for $what" >&2
      exit 1
    fi
    sleep 0.2
  done
}

# start_simulator: a fresh simulator for each client, so that each picture holds only
# its own published item. No live news: that item stays the last one of the feed.
start_simulator() {
  local said
  said=$(mktemp "$work/sim.XXXX")
  "$simulator" --port 0 --token shot-token --rate 0 --seed 7 >"$said" &
  pids+=($!)
  wait_for "the simulator" 20 grep -q '^http://' "$said"
  url=$(head -n 1 "$said")
}

# An item of our own (hash $1), published live at the end of the feed; its article is
# the one expanded.
publish_article() {
  sed "s/@HASH@/$1/" <<'JSON' | curl -fsS -X POST "$url/_control/event" -H 'Content-Type: application/json' -d @- >/dev/null
{"event": "news", "data": {
  "hash": "@HASH@", "sentimento": "positivo", "impacto": 82, "tags": ["economia", "acoes"],
  "manchete": "Petrobras aprova dividendos extraordinários de R$ 20 bilhões",
  "manchete_en": "Petrobras approves R$ 20 billion in extraordinary dividends",
  "resumo": "Conselho aprovou o pagamento em duas parcelas; ações sobem no pré-mercado.",
  "ativos": "PETR4, PETR3, Ibovespa",
  "corpo": "O conselho de administração aprovou nesta quinta-feira a distribuição de R$ 20 bilhões em dividendos extraordinários, pagos em duas parcelas iguais em maio e junho.\nAnalistas veem espaço para novos pagamentos se o petróleo Brent seguir acima de US$ 80, e a companhia reafirmou o plano de investimentos para os próximos cinco anos."
}}
JSON
}

# publish_filler N: a live item numbered N; publish_quote: a quote line.
publish_filler() {
  curl -fsS -X POST "$url/_control/event" -H 'Content-Type: application/json' \
    -d "{\"event\": \"news\", \"data\": {\"hash\": \"shot-filler-$1\", \"sentimento\": \"neutro\", \"impacto\": 40, \"manchete\": \"Mercado acompanha agenda do dia ($1)\"}}" >/dev/null
}
publish_quote() {
  curl -fsS -X POST "$url/_control/event" -H 'Content-Type: application/json' \
    -d '{"event": "quote", "data": {"cotacao_t0": "5.0120", "cotacao_t5": "5.0135"}}' >/dev/null
}

wants() { [[ $shots == *" $1 "* ]]; }

# The window's id once it is mapped.
window_id() { xdotool search --onlyvisible --name "^$1\$" | head -n 1; }

# click_found WINDOW HEX WHAT FINDER: takes a picture of the window, runs the Python
# FINDER on it (with `pixel(x, y)`, `width`, `height` and `target`, the colour HEX as
# bytes), which prints the point to click, and clicks there.
click_found() {
  local win=$1 hex=$2 what=$3 finder=$4
  import -window "$win" -depth 8 "$work/find.ppm"
  local point
  point=$(python3 - "$work/find.ppm" "$hex" <<PY
import sys
data = open(sys.argv[1], "rb").read()
target = bytes.fromhex(sys.argv[2])
# P6 header: magic, width, height, maxval, each followed by white space.
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    start = pos
    while not data[pos:pos + 1].isspace():
        pos += 1
    fields.append(data[start:pos])
pos += 1
width, height = int(fields[1]), int(fields[2])
def pixel(x, y):
    i = pos + 3 * (y * width + x)
    return data[i:i + 3]
$finder
PY
)
  [ -n "$point" ] || { echo "screenshots: no $what found" >&2; exit 1; }
  # shellcheck disable=SC2086
  xdotool mousemove --window "$win" $point click 1
}

# The middle of the lowest link-coloured underline that starts at the left edge of the
# feed: the "view article" action of the published item (it has no source and no link,
# so its action line starts with the action), which ends the scrolled feed.
click_view_action() {
  click_found "$1" "$2" "view action" '
for y in range(height - 30, 100, -1):
    xs = [x for x in range(0, width // 3) if pixel(x, y) == target]
    if len(xs) > 40 and xs[0] < 60:
        end = xs[0]
        while end + 1 < width and pixel(end + 1, y) == target:
            end += 1  # the first action underline only, not the share action after it
        print(f"{(xs[0] + end) // 2} {y - 5}")
        break'
}

# The theme button: the second button from the right of the toolbar, found as the second
# run of the buttons' colour from the right edge, on the first row of the header where
# two such runs show (the buttons' top edge, above their texts).
click_theme_button() {
  click_found "$1" "$2" "theme button" '
for y in range(2, 60):
    runs, x = [], width - 1
    while x > width // 2 and len(runs) < 2:
        if pixel(x, y) == target:
            end = x
            while x > 0 and pixel(x - 1, y) == target:
                x -= 1
            if end - x >= 10:
                runs.append((x, end))
        x -= 1
    if len(runs) == 2:
        left, right = runs[1]
        print(f"{(left + right) // 2} {y + 6}")
        break'
  xdotool mousemove --window "$1" 450 400  # off the button, which would stay hovered
}

# The search entry: left of the search button, the first thing in the buttons' colour
# at the right edge below the header (the strips above it have colours of their own).
click_search_entry() {
  click_found "$1" "$2" "search entry" '
for y in range(45, height // 2):
    if pixel(width - 30, y) == target:
        print(f"{width // 3} {y + 8}")
        break'
}

# run_client THEME: starts a simulator and a signed-in client with a data directory of
# its own.
run_client() {
  local data=$work/data-$1-$RANDOM
  mkdir -p "$data"
  start_simulator
  # One device id for every client: the relay binds the token to the first device.
  printf '{"relay_host": "%s", "token": "shot-token", "device_id": "%s", "theme": "%s", "language": "pt"}\n' \
    "$url" "0b1e5c2a-7d3f-4c8e-9a61-5f2d8c4b7e90" "$1" >"$data/config.json"
  OSTREL_DATA_DIR=$data "$client" 2>"$work/client-$1.err" &
  pids+=($!)
  wait_for "the main window" 30 window_id Ostrel
  wait_for "the boot items" 30 grep -q 'boot: ' "$data/ostrel.log"
}

# Both themes come from switches at run time: light to dark, the article is expanded and
# the dark window taken; then back to light.
shoot_themes() {
  run_client light
  local win
  win=$(window_id Ostrel)
  sleep 3  # the boot items are drawn and the feed scrolled to its end
  publish_article "shot-article"
  sleep 1.5
  click_theme_button "$win" eeeeee
  sleep 1
  click_view_action "$win" 64b5f6
  sleep 2  # the article text arrives from the simulator
  import -window "$win" "$out/screenshot-dark.png"
  click_theme_button "$win" 3a3a3c
  sleep 1
  import -window "$win" "$out/screenshot-light.png"
}

# Ends the newest client and its simulator, waiting for the client so that the next one
# is not a second instance.
stop_client() {
  local pid
  for _ in 1 2; do
    pid=${pids[-1]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    unset 'pids[-1]'
  done
}

if wants feed; then
  shoot_themes
  stop_client
fi

# An article open at the end of the feed, then ten items and a quote arrive: the article
# stays where it was and the marker in the corner counts them.
if wants marker; then
  run_client light
  win=$(window_id Ostrel)
  sleep 3
  publish_article shot-article-marker
  sleep 1.5
  click_view_action "$win" 1565c0
  sleep 2
  for i in 1 2 3 4 5 6 7 8 9 10; do publish_filler "$i"; done
  publish_quote
  sleep 1.5
  import -window "$win" "$out/screenshot-marker.png"
  stop_client
fi

# Every strip at once and the two selection windows, in each theme. The client and the
# simulator both live on a Saturday (faketime) with a holiday two days ahead; the relay
# announces a newer version and sends its notices on connecting. ostrel-shots runs the
# real client and grabs its windows.
SATURDAY="2026-12-19 10:00:00"
# shoot_strips_and_windows THEME [NAME LANGUAGE TOOL-ARGS...]: pictures named
# screenshot-NAME-*.png of a client started in THEME and LANGUAGE (pt by default).
shoot_strips_and_windows() {
  local theme=$1 name=${2:-$1} lang=${3:-pt}
  local data=$work/strips-$name said=$work/sim-strips-$name
  shift $(($# < 3 ? $# : 3))
  mkdir -p "$data"
  faketime "$SATURDAY" "$simulator" --port 0 --token shot-token --rate 0 --seed 7 --holiday-in 2 \
    --latest 9.9.0 >"$said" &
  pids+=($!)
  wait_for "the simulator" 20 grep -q '^http://' "$said"
  url=$(head -n 1 "$said")
  cat >"$data/config.json" <<JSON
{"relay_host": "$url", "token": "shot-token", "device_id": "0b1e5c2a-7d3f-4c8e-9a61-5f2d8c4b7e90",
 "theme": "$theme", "language": "$lang",
 "filters": [{"name": "Petróleo", "sentence": "petrobras OU petróleo -gás", "active": true},
             {"name": "Juros", "sentence": "\\"taxa selic\\" copom", "active": false}]}
JSON
  OSTREL_DATA_DIR=$data faketime "$SATURDAY" "$shot_tool" "$data/config.json" "$out/screenshot-$name" 6000 "$@"
  # faketime runs the simulator as its child: end both.
  pkill -P "${pids[-1]}" 2>/dev/null || true
  kill "${pids[-1]}" 2>/dev/null || true
  wait "${pids[-1]}" 2>/dev/null || true
  unset 'pids[-1]'
}
if wants strips; then
  shoot_strips_and_windows light
  shoot_strips_and_windows dark
fi
if wants switched; then
  shoot_strips_and_windows light switched-dark pt --switch-theme
  shoot_strips_and_windows light switched-dark-700-es es --switch-theme --width=700
  shoot_strips_and_windows light switched-dark-700-en en --switch-theme --width=700
fi

# A desktop notification from a real notification daemon: dunst on a private session
# bus, the client's window in the background (another window has the focus), and three
# important items arriving within seconds: one notification with the count and the
# headlines, the client's icon and name.
shoot_notification() {
  local data=$work/data-notify
  mkdir -p "$data" "$work/icons"
  cp assets/icons/io.ostrel.OstrelMonitor-64.png "$work/icons/io.ostrel.OstrelMonitor.png"
  cat >"$work/dunstrc" <<CONF
[global]
    follow = none
    width = 440
    height = 300
    origin = top-right
    offset = 24x24
    font = DejaVu Sans 10
    markup = full
    format = "<small>%a</small>\n<b>%s</b>\n%b"
    icon_position = left
    min_icon_size = 48
    max_icon_size = 48
    icon_path = $work/icons
    frame_width = 1
    frame_color = "#90a4ae"
    padding = 12
    horizontal_padding = 12
    corner_radius = 6
    show_indicators = no
[urgency_normal]
    background = "#263238"
    foreground = "#eceff1"
    timeout = 0
CONF
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid"
  pids+=("$(cat "$work/bus.pid")")
  local bus
  bus=$(head -n 1 "$work/bus.address")
  DBUS_SESSION_BUS_ADDRESS=$bus dunst -config "$work/dunstrc" 2>"$work/dunst.err" &
  pids+=($!)
  start_simulator
  printf '{"relay_host": "%s", "token": "shot-token", "device_id": "%s", "theme": "light", "language": "pt"}\n' \
    "$url" "0b1e5c2a-7d3f-4c8e-9a61-5f2d8c4b7e90" >"$data/config.json"
  DBUS_SESSION_BUS_ADDRESS=$bus OSTREL_DATA_DIR=$data "$client" 2>"$work/client-notify.err" &
  pids+=($!)
  wait_for "the main window" 30 window_id Ostrel
  wait_for "the boot items" 30 grep -q 'boot: ' "$data/ostrel.log"
  sleep 2  # the feed drawn and connected
  # The focus goes to another window: the client is in the background.
  xmessage -geometry +40+700 "outra janela" &
  pids+=($!)
  wait_for "the other window" 20 window_id "xmessage"
  xdotool windowfocus --sync "$(window_id xmessage)"
  local n=0 item
  for item in \
    '"sentimento": "negativo", "impacto": 91, "manchete": "Copom surpreende e eleva a Selic em 0,75 ponto, para 12,5%"' \
    '"sentimento": "positivo", "impacto": 86, "manchete": "Vale anuncia recompra de até 5% das ações em circulação"' \
    '"sentimento": "negativo", "impacto": 78, "manchete": "Dólar sobe 2% e passa de R$ 5,40 após dados de inflação nos EUA"'; do
    n=$((n + 1))
    curl -fsS -X POST "$url/_control/event" -H 'Content-Type: application/json' \
      -d "{\"event\": \"news\", \"data\": {\"hash\": \"shot-alert-$n\", \"tags\": [\"economia\"], $item}}" >/dev/null
  done
  wait_for "the notification" 30 xdotool search --onlyvisible --class Dunst
  sleep 2  # the burst's last notice has replaced the first
  import -window root -crop 1280x640+0+0 "$out/screenshot-notification.png"
}
if wants notify; then
  shoot_notification
  for _ in 1 2 3 4 5; do  # the other window, the client, the simulator, dunst, the bus
    kill "${pids[-1]}" 2>/dev/null || true
    wait "${pids[-1]}" 2>/dev/null || true
    unset 'pids[-1]'
  done
fi

if ! wants search; then
  echo "screenshots written to $out/"
  exit 0
fi

# The search results window over a fresh light window.
run_client light
win=$(window_id Ostrel)
sleep 3
click_search_entry "$win" eeeeee
xdotool type --delay 40 "petrobras"
xdotool key Return
wait_for "the search window" 20 window_id "Resultados da busca"
search=$(window_id "Resultados da busca")
xdotool windowmove "$search" 470 190
sleep 2
import -window root -crop 1250x770+0+0 "$out/screenshot-search.png"
echo "screenshots written to $out/"
