#!/usr/bin/env bash
# Builds the engine and plays the demo game. The engine program itself arrives with the host;
# until then this builds everything and lists what was built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" "$root/build"
if [ -x "$root/build/bin/PlayHost" ]; then
  exec "$root/build/bin/PlayHost" "$@"
fi
echo "PlayHost is not built yet; built so far:"
ls "$root/build/bin" "$root/build/lib"
