#!/usr/bin/env bash
# Movie decoding against ffmpeg's MPEG-1 decoder, single-threaded, on the same pictures, size, GOP
# (12, no B pictures) and bit rate. Needs a Release build with -DPLAYHOST_BENCH=ON; uses Debian's
# ffmpeg when it is installed (apt-get install ffmpeg, or PLAYHOST_BENCH_PEERS=1
# scripts/install-deps.sh) and says so when it is not.
#
#   bench/movie_vs_ffmpeg.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build-bench}
bin="$build/bin/bench_movie_bench"
[ -x "$bin" ] || { echo "no $bin: configure with -DCMAKE_BUILD_TYPE=Release -DPLAYHOST_BENCH=ON" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

PLAYHOST_MOVIE_BENCH_YUV="$work" "$bin" --benchmark_out="$work/ours.json" \
  --benchmark_out_format=json "${@:2}"

if ! command -v ffmpeg > /dev/null; then
  echo "ffmpeg is not installed: no peer measured (Debian package ffmpeg)."
  exit 0
fi

loops=10
echo
echo "fps = pictures decoded per second on one thread; 'C' = without CPU-specific code (ours: no"
echo "AVX2; ffmpeg: -cpuflags 0). Ratios are ours / ffmpeg."
printf '%-10s %7s %9s %9s %9s %9s %11s %11s %11s\n' size Mbit/s ours "ours C" ffmpeg "ffmpeg C" "ours/ff" "ours/ff C" "C/ff C"
for info in "$work"/*.txt; do
  read -r w h frames bps < "$info"
  stem="$work/${w}x${h}"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt yuv420p -s "${w}x${h}" \
    -r 30 -i "$stem.yuv" -c:v mpeg1video -b:v "$bps" -g 12 -bf 0 "$stem.m1v"
  peer_fps() {
    local utime
    utime=$(ffmpeg -nostdin -hide_banner -benchmark -threads 1 "$@" -stream_loop $((loops - 1)) \
      -i "$stem.m1v" -f null - 2>&1 | sed -n 's/.*bench: utime=\([0-9.]*\)s.*/\1/p')
    python3 -c "print($frames * $loops / max($utime, 1e-6))"
  }
  peer=$(peer_fps)
  peer_c=$(peer_fps -cpuflags 0)
  peer_mbit=$(python3 -c "import os; print(os.path.getsize('$stem.m1v') * 8 / ($frames / 30) / 1e6)")
  python3 - "$work/ours.json" "$w" "$h" "$peer" "$peer_c" "$peer_mbit" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
w, h, peer, peer_c, peer_mbit = sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
runs = {b["name"]: b for b in data["benchmarks"]}
simd = runs[f"BM_Decode/{w}/1"]
ours, ours_c = simd["items_per_second"], runs[f"BM_Decode/{w}/0"]["items_per_second"]
print(f"{w+'x'+h:<10} {simd['Mbit/s']:7.2f} {ours:9.1f} {ours_c:9.1f} {peer:9.1f} {peer_c:9.1f} "
      f"{ours/peer:11.2f} {ours/peer_c:11.2f} {ours_c/peer_c:11.2f}")
print(f"{'':<10} (the MPEG-1 stream: {peer_mbit:.2f} Mbit/s)")
PY
done
