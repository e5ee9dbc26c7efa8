#!/bin/sh
# The VM benchmark next to Lua 5.4 on the same algorithms, as one table (CPU time per run of each
# program, in milliseconds; ratio = VM / Lua, so below 1 means the VM is faster):
#   BM_Fib30         recursive fib(30)
#   BM_AddLoop       10^7 additions in a countdown loop
#   BM_GlobalAddLoop the same with the VM's counter and sum in globals, against Lua's fastest form
#                    of the loop, locals (Lua's globals are table lookups, about 5x slower)
#   BM_StringConcat  10^6 appends of "ab" onto a local string restarted every 100 appends
#                    (VM: `s += "ab";`, i.e. S_PLUSA2 + S_POP; Lua: s = s .. "ab")
#   BM_ArrayAppend   10^6 appends onto an int array (VM: A_PUSHBACK; Lua: a[#a + 1] = n)
#   BM_StructField   10^7 increments of an int member (VM: struct global, INC on its member;
#                    Lua: a table field, o.x = o.x + 1)
#   BM_DelegateCall  10^6 calls of a one-function delegate (VM: DG_CALLBEGIN / DG_CALL;
#                    Lua: a closure stored in a table, d.f(acc))
# Every loop is the same countdown `while n ~= 0 do ... n = n - 1 end` on both sides, and each
# program's result is checked (the VM side stops with an error, Lua asserts).
# On a shared machine one run of either side can be slowed by other work, so both sides run
# ROUNDS times (default 3), one after the other, and each program keeps its fastest round.
# Usage: bench/vm_vs_lua.sh [path to bench_vm_bench] (default: build-release/bin).
set -eu
bench=${1:-build-release/bin/bench_vm_bench}
rounds=${ROUNDS:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat >"$tmp/bench.lua" <<'LUA'
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end

local function sum(n)
  local s = 0
  while n ~= 0 do s = s + n; n = n - 1 end
  return s
end

local function concat(n)
  local total = 0
  while n ~= 0 do
    local s = ""
    local k = 100
    while k ~= 0 do s = s .. "ab"; k = k - 1 end
    total = total + #s
    n = n - 1
  end
  return total
end

local function append(n)
  local a = {}
  while n ~= 0 do a[#a + 1] = n; n = n - 1 end
  return #a + a[1]
end

local obj = { x = 0 }
local function field(n)
  obj.x = 0
  while n ~= 0 do obj.x = obj.x + 1; n = n - 1 end
  return obj.x
end

local d = { f = function(a) return a + 1 end }
local function call(n)
  local acc = 0
  while n ~= 0 do acc = d.f(acc); n = n - 1 end
  return acc
end

-- Mean CPU time of one run, repeating for at least a second (as the VM side does).
local function measure(name, f, n, expected)
  local r = f(n)
  assert(r == expected, name .. ": wrong result " .. tostring(r))
  local runs, start = 0, os.clock()
  repeat
    r = f(n)
    runs = runs + 1
  until os.clock() - start >= 1.0
  assert(r == expected, name .. ": wrong result " .. tostring(r))
  print(string.format("%s %.3f", name, (os.clock() - start) * 1000 / runs))
end

measure("BM_Fib30", fib, 30, 832040)
measure("BM_AddLoop", sum, 10000000, 10000000 * 10000001 // 2)
measure("BM_GlobalAddLoop", sum, 10000000, 10000000 * 10000001 // 2)
measure("BM_StringConcat", concat, 10000, 2000000)
measure("BM_ArrayAppend", append, 1000000, 2000000)
measure("BM_StructField", field, 10000000, 10000000)
measure("BM_DelegateCall", call, 1000000, 1000000)
LUA

: >"$tmp/vm.txt"
: >"$tmp/lua.txt"
round=0
while [ "$round" -lt "$rounds" ]; do
  # Console lines: name, real time, unit, CPU time, unit, iterations, counters; a failed
  # benchmark prints "ERROR OCCURRED" with its message instead (shown, and reported as "error").
  "$bench" --benchmark_min_time=1 --benchmark_color=false 2>"$tmp/vm.err" >"$tmp/vm.out" || true
  grep "ERROR" "$tmp/vm.out" >&2 || true
  awk '/^BM_/ && $4 ~ /^[0-9.]+$/ { print $1, $4, $5 }' "$tmp/vm.out" >>"$tmp/vm.txt"
  lua5.4 "$tmp/bench.lua" >>"$tmp/lua.txt"
  round=$((round + 1))
done
# The fastest round of each program.
for side in vm lua; do
  awk '!($1 in best) { order[++n] = $1 }
       !($1 in best) || $2 < best[$1] { best[$1] = $2; rest[$1] = $3 }
       END { for (i = 1; i <= n; ++i) print order[i], best[order[i]], rest[order[i]] }' \
    "$tmp/$side.txt" >"$tmp/$side.best"
done

awk '
  FNR == NR { vm[$1] = $2; unit[$1] = $3; next }
  BEGIN { printf "%-18s %12s %12s %10s\n", "benchmark", "VM ms", "Lua ms", "VM/Lua" }
  {
    name = $1; lua = $2
    if (!(name in vm)) { printf "%-18s %12s %12.2f %10s\n", name, "error", lua, "-"; next }
    if (unit[name] != "ms") { printf "%-18s  (unit %s)\n", name, unit[name]; next }
    printf "%-18s %12.2f %12.2f %10.2f\n", name, vm[name], lua, vm[name] / lua
  }' "$tmp/vm.best" "$tmp/lua.best"
