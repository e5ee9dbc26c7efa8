#!/bin/sh
# The VM benchmark next to Lua 5.4 on the same two programs (recursive fib(30); 10^7 additions in a
# loop). Usage: bench/vm_vs_lua.sh [path to bench_vm_bench] (default: build-release/bin).
set -eu
bench=${1:-build-release/bin/bench_vm_bench}
echo "== PlayHost VM"
"$bench" --benchmark_min_time=1 2>/dev/null | grep -E "BM_|Benchmark"
echo "== Lua 5.4"
lua5.4 - <<'LUA'
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local t = os.clock(); local r = fib(30); local dt = os.clock() - t
print(string.format("fib(30) = %d   %.1f ms", r, dt * 1000))
local function sum(n) local s = 0; local i = n; while i ~= 0 do s = s + i; i = i - 1 end return s end
t = os.clock(); r = sum(10000000); dt = os.clock() - t
print(string.format("sum(10^7) = %d   %.1f ms  (%.2f ns per addition)", r, dt * 1000, dt * 1e9 / 1e7))
LUA
