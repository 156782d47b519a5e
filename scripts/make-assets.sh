#!/usr/bin/env bash
# Regenerates the committed sounds, the window icon and the PNG sizes of the desktop icon
# (sox and ImageMagick). The scalable icon, icons/io.ostrel.OstrelMonitor.svg, is drawn
# by hand with the same shapes and colours.
set -euo pipefail
cd "$(dirname "$0")/../assets"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
fmt=(-r 22050 -b 16 -c 1)

# Siren: four rising and falling sweeps.
sox -n "${fmt[@]}" "$tmp/up.wav" synth 0.38 sine 650-1350 vol 0.6
sox -n "${fmt[@]}" "$tmp/down.wav" synth 0.38 sine 1350-650 vol 0.6
sox "$tmp/up.wav" "$tmp/down.wav" "$tmp/up.wav" "$tmp/down.wav" sounds/siren.wav fade q 0.01 0 0.05

# Bell: a struck tone with its overtones, dying away.
sox -n "${fmt[@]}" "$tmp/b1.wav" synth 1.6 sine 880 fade q 0.004 1.6 1.55 vol 0.55
sox -n "${fmt[@]}" "$tmp/b2.wav" synth 1.0 sine 2217 fade q 0.004 1.0 0.98 vol 0.25
sox -n "${fmt[@]}" "$tmp/b3.wav" synth 0.6 sine 3520 fade q 0.002 0.6 0.59 vol 0.12
sox -m "$tmp/b1.wav" "$tmp/b2.wav" "$tmp/b3.wav" sounds/bell.wav norm -3

# Beep: one short tone.
sox -n "${fmt[@]}" sounds/beep.wav synth 0.18 sine 1000 fade q 0.005 0.18 0.02 vol 0.5

# Icon: a blue rounded tile with a white rising chart line and an "O".
convert -size 256x256 xc:none \
  -fill '#1565c0' -draw 'roundrectangle 8,8 248,248 48,48' \
  -draw "fill none stroke #ffffff stroke-width 14 stroke-linejoin round polyline 40,196 96,140 136,168 212,76" \
  -fill '#ffffff' -stroke none -draw 'circle 212,76 212,92' \
  -fill '#ffffff' -font DejaVu-Sans-Bold -pointsize 96 -gravity northwest -annotate +34+14 'O' \
  "$tmp/icon.png"
convert "$tmp/icon.png" -define icon:auto-resize=256,48,32,16 ostrel-icon.ico
for size in 16 32 48 64 128 256; do
  convert "$tmp/icon.png" -resize "${size}x${size}" -depth 8 -strip "icons/io.ostrel.OstrelMonitor-$size.png"
done
