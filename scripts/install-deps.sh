#!/usr/bin/env bash
# Installs what building, running and testing OstrelMonitor needs on Debian 12.
# Idempotent: packages already present are skipped. Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libcurl4-openssl-dev nlohmann-json3-dev libpcre2-dev libutf8proc-dev libssl-dev
  libspdlog-dev libfmt-dev libsdl2-dev libsdl2-mixer-dev libespeak-ng-dev espeak-ng-data
  libzip-dev libpugixml-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3 python3-openpyxl
  dbus-daemon python3-dbus python3-gi at-spi2-core python3-pyatspi
  xvfb xauth x11-utils xdotool python3-xlib imagemagick sox
  dunst  # the notification picture of scripts/screenshots.sh
  dpkg-dev file desktop-file-utils appstream
  fonts-noto-color-emoji fonts-dejavu-core fonts-noto-core
  ca-certificates zstd
  g++-mingw-w64-x86-64 wine64 nsis
  tinyproxy
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
