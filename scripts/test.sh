#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test
# headless, then the threaded tests again under ThreadSanitizer (scripts/test-tsan.sh). Any
# sanitizer report fails the run, and so does any compiler warning (PLAYHOST_WERROR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLAYHOST_TEST_BUILD:-$root/build-test}"

BUILD_TYPE=Debug "$root/scripts/build.sh" "$build" -DPLAYHOST_SANITIZE=ON -DPLAYHOST_TESTS=ON \
  -DPLAYHOST_WERROR=ON

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PLAYHOST_NOTICE=stderr
# Mesa's software rasteriser without worker threads and without its shader disk cache (see
# PLAYHOST_TEST_ENV in cmake/PlayHost.cmake).
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
# intercept_tls_get_addr=0: see PLAYHOST_TEST_ENV.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
(cd "$build" && ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 300)
"$root/scripts/test-tsan.sh"
