#!/bin/sh
# The engine's frame and the hand-written renderer's frame (bench_scene_view_bench), each side in
# a process of its own, alternating for ROUNDS rounds (default 7): the median of every round's
# CPU-time median, and the ratio of the two. In one process the sides share Mesa's heap and the
# caches, and whichever runs after the other pays for what the other left behind.
# Usage: bench/scene_view_sides.sh [path to bench_scene_view_bench] [N] (default N: 100).
# Run it headless and pinned, e.g.
#   SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 taskset -c 3 bench/scene_view_sides.sh build/bin/...
set -eu
bench=${1:-build-release/bin/bench_scene_view_bench}
n=${2:-100}
rounds=${ROUNDS:-7}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
side() {
  "$bench" --benchmark_filter="^$1\$" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_color=false 2>/dev/null |
    awk '$1 ~ /_median$/ { print $4 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
round=0
while [ "$round" -lt "$rounds" ]; do
  side "EngineFrame/$n" >>"$tmp/engine.txt"
  side "HandWrittenFrame/$n/0" >>"$tmp/hand.txt"
  round=$((round + 1))
done
engine=$(median <"$tmp/engine.txt")
hand=$(median <"$tmp/hand.txt")
printf "%-10s %12s %12s %8s\n" N "engine us" "hand us" ratio
awk -v n="$n" -v e="${engine:-0}" -v h="${hand:-0}" 'BEGIN {
  if (e == 0 || h == 0) { printf "%-10s %12s %12s %8s\n", n, "error", "error", "-"; exit 1 }
  printf "%-10s %12.1f %12.1f %8.2f\n", n, e, h, e / h }'
