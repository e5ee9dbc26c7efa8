#!/bin/sh
# The library-call benchmark next to Lua 5.4: 10^7 calls in a countdown loop, CPU time per run
# in milliseconds (ratio = VM / Lua, below 1 means the VM is faster).
#   VM:  acc = Math.Next(acc) through CALLHLL into a registered built-in dispatch function
#   Lua: acc = abs(acc) + 1, with abs = math.abs (a C function of Lua's standard library, so
#        the comparison needs no Lua development package)
# Both sides run ROUNDS times (default 3), one after the other, and each keeps its fastest
# round, so that other work on a shared machine does not decide the ratio.
# Usage: bench/hll_vs_lua.sh [path to bench_hll_bench] (default: build-release/bin).
set -eu
bench=${1:-build-release/bin/bench_hll_bench}
rounds=${ROUNDS:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/calls.lua" <<'LUA'
local abs = math.abs
local function calls(n)
  local acc = 0
  while n ~= 0 do acc = abs(acc) + 1; n = n - 1 end
  return acc
end
assert(calls(10000000) == 10000000)
local runs, start = 0, os.clock()
repeat calls(10000000); runs = runs + 1 until os.clock() - start >= 1.0
print(string.format("%.3f", (os.clock() - start) * 1000 / runs))
LUA
fastest() { awk 'NR == 1 || $1 < best { best = $1 } END { if (NR) print best }'; }
round=0
while [ "$round" -lt "$rounds" ]; do
  "$bench" --benchmark_min_time=1 --benchmark_color=false 2>/dev/null |
    awk '/^BM_LibraryCall/ && $4 ~ /^[0-9.]+$/ { print $4 }' >>"$tmp/vm.txt" || true
  lua5.4 "$tmp/calls.lua" >>"$tmp/lua.txt"
  round=$((round + 1))
done
vm=$(fastest <"$tmp/vm.txt")
lua=$(fastest <"$tmp/lua.txt")
printf "%-18s %12s %12s %10s\n" benchmark "VM ms" "Lua ms" "VM/Lua"
awk -v vm="${vm:-0}" -v lua="$lua" 'BEGIN {
  if (vm == 0) { printf "%-18s %12s %12.2f %10s\n", "BM_LibraryCall", "error", lua, "-"; exit }
  printf "%-18s %12.2f %12.2f %10.2f\n", "BM_LibraryCall", vm, lua, vm / lua }'
