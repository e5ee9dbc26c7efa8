#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: it asks apt only for
# what is missing, and runs 'apt-get update' once per call at most.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libsdl2-dev libx11-dev zlib1g-dev libffi-dev libepoxy-dev libgl1-mesa-dri libegl1 xvfb xauth
  libfreetype-dev libfontconfig-dev fonts-wqy-zenhei fonts-ipafont-gothic
  libimgui-dev libstb-dev zenity libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  # The skeleton benchmark's GLM peer (bench/motion_render_bench.cpp; headers only).
  libglm-dev
  lua5.4 lld xdotool libvorbis-dev libogg-dev libpng-dev libjpeg62-turbo-dev
  # The fuzz build (fuzz/): Debian 12's clang 14 and its libFuzzer and sanitizer runtimes.
  clang libclang-rt-dev
)
# Peers that only the benchmarks use (bench/movie_vs_ffmpeg.sh): on request.
if [ "${PLAYHOST_BENCH_PEERS:-0}" = "1" ]; then
  packages+=(ffmpeg libavcodec-dev libavutil-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
