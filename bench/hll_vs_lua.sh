#!/bin/sh
# The library-call benchmark next to Lua 5.4: 10^7 calls in a countdown loop, CPU time per run
# in milliseconds (ratio = VM / Lua, below 1 means the VM is faster).
#   VM:  acc = Math.Next(acc) through CALLHLL into a registered built-in dispatch function
#   Lua: acc = abs(acc) + 1, with abs = math.abs (a C function of Lua's standard library, so
#        the comparison needs no Lua development package)
# Usage: bench/hll_vs_lua.sh [path to bench_hll_bench] (default: build-release/bin).
set -eu
bench=${1:-build-release/bin/bench_hll_bench}
vm=$("$bench" --benchmark_min_time=1 --benchmark_color=false 2>/dev/null |
  awk '/^BM_LibraryCall/ && $4 ~ /^[0-9.]+$/ { print $4 }')
lua=$(lua5.4 - <<'LUA'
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
)
printf "%-18s %12s %12s %10s\n" benchmark "VM ms" "Lua ms" "VM/Lua"
awk -v vm="${vm:-0}" -v lua="$lua" 'BEGIN {
  if (vm == 0) { printf "%-18s %12s %12.2f %10s\n", "BM_LibraryCall", "error", lua, "-"; exit }
  printf "%-18s %12.2f %12.2f %10.2f\n", "BM_LibraryCall", vm, lua, vm / lua }'
