#!/usr/bin/env bash
# Installs everything Ostrel needs to build, test and run on Debian 12. Safe to run again.
set -euo pipefail

packages=(
  build-essential g++ make cmake ninja-build ccache lld pkg-config git python3
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-svg-dev qcoro-qt6-dev nlohmann-json3-dev
  qt6-image-formats-plugins
  qt6-websockets-dev qt6-httpserver-dev qt6-networkauth-dev desktop-file-utils
  libsqlite3-dev libssl-dev zlib1g-dev libicu-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libgumbo-dev libyaml-cpp-dev libical-dev python3-icalendar
  qt6-pdf-dev libpoppler-qt6-dev qpdf
  weasyprint poppler-utils libfontconfig-dev libxcb1-dev
  ffmpeg libswresample-dev libavutil-dev qt6-multimedia-dev qt6-speech-dev qt6-speech-flite-plugin qt6-declarative-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  pulseaudio pulseaudio-utils
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
  fonts-inter fonts-noto-cjk fonts-noto-color-emoji fonts-noto-core fonts-liberation2 bootstrap-icons
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool xdg-utils
  libxkbcommon-dev stress-ng
  libpng-dev
  libpocketsphinx-dev pocketsphinx-en-us flite
)
# npm fetches font data; a machine that already has Node.js keeps its own.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

# One dpkg query for the whole list: names it does not know, or not fully installed, are missing.
declare -A installed=()
while read -r name status; do
  [ "$status" = "installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Merriweather is not packaged by Debian; it comes from npm as data.
cd "$(dirname "$0")/.."
if [ ! -f node_modules/@fontsource/merriweather/package.json ]; then
  npm install --no-audit --no-fund --loglevel=error
fi
