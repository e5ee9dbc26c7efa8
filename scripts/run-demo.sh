#!/usr/bin/env bash
# Builds the engine, its tools and the demo game (build/demo; no test program: scripts/test.sh
# builds those) and plays the demo. Warnings stay warnings here, so that a newer compiler cannot
# stop a player. Without a display the game runs headless to its end, its notices and engine log
# on standard error.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" "$root/build" -DPLAYHOST_TESTS=OFF -DPLAYHOST_WERROR=OFF
cd "$root/build/demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  export PLAYHOST_NOTICE="${PLAYHOST_NOTICE:-stderr}"
fi
export PLAYHOST_LOG="${PLAYHOST_LOG:--}"
exec "$root/build/bin/PlayHost" "$@"
