#!/usr/bin/env bash
# Builds the threaded tests with ThreadSanitizer in a folder of their own and runs every test
# labelled "threads" (see playhost_tests in cmake/PlayHost.cmake). The first race report fails the
# run, and so does any compiler warning (PLAYHOST_WERROR). Usage: scripts/test-tsan.sh [ctest
# options...]; PLAYHOST_TSAN_BUILD names the folder, PLAYHOST_JOBS the parallel jobs (default: all
# cores).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLAYHOST_TSAN_BUILD:-$root/build-tsan}"
jobs="${PLAYHOST_JOBS:-$(nproc)}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLAYHOST_TSAN=ON \
  -DPLAYHOST_TESTS=ON -DPLAYHOST_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target playhost_threaded_tests

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PLAYHOST_NOTICE=stderr
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
cd "$build"
ctest --output-on-failure --no-tests=error -L threads -j "$jobs" --timeout 300 "$@"
