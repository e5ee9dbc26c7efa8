#!/usr/bin/env bash
# Movie decoding against ffmpeg's MPEG-1 decoder, single-threaded, on the same pictures, size, GOP
# (12, no B pictures) and bit rate. Needs a Release build with -DPLAYHOST_BENCH=ON; uses Debian's
# ffmpeg when it is installed (PLAYHOST_BENCH_PEERS=1 scripts/install-deps.sh) and says so when it
# is not.
#
# When the benchmark was built with libavcodec's development files, both decoders run in the same
# process the same way (a fresh decoder per pass over the 60 pictures, CPU time, one thread), in
# random order within each repetition; each repetition is its own process, and the figures are
# the medians. Otherwise the peer is the ffmpeg program decoding to null (its user time). A second
# build folder (another commit's Release build) adds its decoder as "before", its processes
# alternating with the others.
#
#   bench/movie_vs_ffmpeg.sh [BUILD_DIR] [REPETITIONS] [BEFORE_BUILD_DIR]
set -euo pipefail
build=${1:-build-bench}
repetitions=${2:-3}
before=${3:+$3/bin/bench_movie_bench}
bin="$build/bin/bench_movie_bench"
[ -x "$bin" ] || { echo "no $bin: configure with -DCMAKE_BUILD_TYPE=Release -DPLAYHOST_BENCH=ON" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

PLAYHOST_MOVIE_BENCH_YUV="$work" "$bin"

if ! command -v ffmpeg > /dev/null; then
  echo "ffmpeg is not installed: no peer measured (Debian package ffmpeg)."
  "$bin" --benchmark_filter='BM_Decode/' --benchmark_repetitions="$repetitions"
  exit 0
fi

# ffmpeg's rate control overshoots on these pictures: the target is scaled until its stream is
# within 3% of ours (more bits would be more work for the peer).
for info in "$work"/*.txt; do
  read -r w h frames bps < "$info"
  stem="$work/${w}x${h}"
  target=$bps
  for try in 1 2 3 4 5; do
    ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt yuv420p -s "${w}x${h}" \
      -r 30 -i "$stem.yuv" -c:v mpeg1video -b:v "$target" -g 12 -bf 0 "$stem.m1v"
    got=$(python3 -c "import os; print(os.path.getsize('$stem.m1v') * 8 / ($frames / 30))")
    python3 -c "import sys; sys.exit(0 if abs($got / $bps - 1) <= 0.03 else 1)" && break
    target=$(python3 -c "print(int($target * $bps / $got))")
  done
done

for r in $(seq "$repetitions"); do
  if [ -n "$before" ]; then
    "$before" --benchmark_filter='BM_Decode/' --benchmark_out="$work/before-$r.json" \
      --benchmark_out_format=json > /dev/null 2>&1
  fi
  PLAYHOST_MOVIE_BENCH_PEER="$work" "$bin" --benchmark_filter='BM_(Peer)?Decode/' \
    --benchmark_enable_random_interleaving=true --benchmark_out="$work/runs-$r.json" \
    --benchmark_out_format=json > /dev/null 2>&1
done

loops=10
cli_fps() {  # the ffmpeg program's rate on one stem, from its user time
  local stem=$1 frames=$2 utime
  shift 2
  utime=$(ffmpeg -nostdin -hide_banner -benchmark -threads 1 "$@" -stream_loop $((loops - 1)) \
    -i "$stem.m1v" -f null - 2>&1 | sed -n 's/.*bench: utime=\([0-9.]*\)s.*/\1/p')
  python3 -c "print($frames * $loops / max($utime, 1e-6))"
}

echo
echo "fps = pictures decoded per second on one thread, median of $repetitions; 'C' = without"
echo "CPU-specific code (ours: no vector code; ffmpeg: CPU flags 0). Ratios are ours / ffmpeg."
printf '%-10s %7s %7s %9s %9s %9s %9s %9s %9s %9s %11s\n' size Mbit/s "ff Mb/s" before "before C" ours "ours C" ffmpeg "ffmpeg C" "ours/ff" "ours/ff C"
for info in "$work"/*.txt; do
  read -r w h frames bps < "$info"
  stem="$work/${w}x${h}"
  peer=""
  peer_c=""
  if ! grep -q "BM_PeerDecode/$w/" "$work/runs-1.json"; then
    peer=$(cli_fps "$stem" "$frames")
    peer_c=$(cli_fps "$stem" "$frames" -cpuflags 0)
  fi
  python3 - "$work" "$w" "$h" "$stem.m1v" "$frames" "$peer" "$peer_c" <<'PY'
import glob, json, os, statistics, sys
work, w, h, m1v, frames, peer, peer_c = sys.argv[1:]
def load(pattern):
    runs = {}
    for path in sorted(glob.glob(os.path.join(work, pattern))):
        for b in json.load(open(path))["benchmarks"]:
            if b.get("run_type") == "iteration" and "error_occurred" not in b:
                runs.setdefault(b["run_name"], []).append(b)
    return runs
runs, before = load("runs-*.json"), load("before-*.json")
def median(table, name):
    return statistics.median(r["items_per_second"] for r in table[name]) if name in table else float("nan")
ours, ours_c = median(runs, f"BM_Decode/{w}/1"), median(runs, f"BM_Decode/{w}/0")
old, old_c = median(before, f"BM_Decode/{w}/1"), median(before, f"BM_Decode/{w}/0")
if f"BM_PeerDecode/{w}/1" in runs:
    ff, ff_c, how = median(runs, f"BM_PeerDecode/{w}/1"), median(runs, f"BM_PeerDecode/{w}/0"), "in-process"
else:
    ff, ff_c, how = float(peer), float(peer_c), "ffmpeg program"
mbit = runs[f"BM_Decode/{w}/1"][0]["Mbit/s"]
ff_mbit = os.path.getsize(m1v) * 8 / (int(frames) / 30) / 1e6
print(f"{w+'x'+h:<10} {mbit:7.2f} {ff_mbit:7.2f} {old:9.1f} {old_c:9.1f} {ours:9.1f} {ours_c:9.1f} "
      f"{ff:9.1f} {ff_c:9.1f} {ours/ff:9.2f} {ours/ff_c:11.2f}   (peer: {how})")
PY
done
