#!/usr/bin/env python3
"""Start-up of PlayHost against its floor: time from the program's start to the first instruction
of the script, the CPU time spent by then and the memory in use at that moment, over repeated runs
in a fresh game folder. The floor is a bare SDL + OpenGL window (bench/startup_floor.c, built here
with the system's compiler) that writes the same log line once its first frame is swapped.

    bench/playhost_startup.py [BUILD_DIR] [RUNS] [--before OTHER_BUILD_DIR] [--breakdown]

BUILD_DIR (default build) must hold bin/PlayHost and bin/playhost-asm; --before adds a second
PlayHost (another commit's build) run in turn with the first. The programs run interleaved, one
after the other, so that a change in the machine's load falls on all of them. Runs headless
(offscreen video, dummy audio, notices to the sink). Prints the median, the lowest and the highest
of each figure and the medians' ratios to the floor; --breakdown adds the resident memory at the
first instruction by mapping (libraries, heap, other anonymous memory), PlayHost against the
floor."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

SCRIPT = """
.library OutputLog
.hllfunc OpenLog int
.param name string
.hllfunc WriteLog void
.param log int
.param text string
.function main int
  S_PUSH "bench"
  CALLHLL OutputLog OpenLog
  POP
  PUSH 0
  S_PUSH "first"
  CALLHLL OutputLog WriteLog
  PUSH 300
  CALLSYS system.Sleep
  PUSH 0
  CALLSYS system.Exit
  PUSH 0
  RETURN
.function message void
.arg number int
.arg count int
.arg text string
  RETURN
"""

def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def cpu_ms(pid):
    """User and system time of the process so far (in the kernel's ticks, shown as ms)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def mapping_rss_kib(pid):
    """Resident memory by mapping: each library by its file name, [heap], and other anonymous."""
    groups = {}
    name = None
    try:
        with open(f"/proc/{pid}/smaps") as smaps:
            for line in smaps:
                parts = line.split()
                if parts and "-" in parts[0] and len(parts) >= 5 and not parts[0].endswith(":"):
                    path = parts[5] if len(parts) > 5 else ""
                    name = os.path.basename(path) if path.startswith("/") else (path or "[anon]")
                elif parts and parts[0] == "Rss:" and name is not None:
                    groups[name] = groups.get(name, 0) + int(parts[1])
    except OSError:
        pass
    return groups


def assemble_game(game, assembler):
    with open(os.path.join(game, "bench.asm"), "w") as source:
        source.write(SCRIPT)
    subprocess.run([assembler, os.path.join(game, "bench.asm"), os.path.join(game, "code.plb")],
                   check=True)
    with open(os.path.join(game, "VarelStart.ini"), "w") as ini:
        ini.write('GameName = "Bench"\nCodeName = "code.plb"\n')
    os.makedirs(os.path.join(game, "InstallInfo"))
    with open(os.path.join(game, "InstallInfo", "SaveFolderSetting.ini"), "wb") as setting:
        setting.write(b"SFSF" + (0).to_bytes(4, "little") + (2).to_bytes(4, "little"))


def build_floor(folder):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "startup_floor.c")
    program = os.path.join(folder, "startup_floor")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "sdl2", "gl"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", source, "-o", program] + flags, check=True)
    return program


def run_once(program, game, log, breakdown):
    """One start: ms to the first log line, CPU ms and resident KiB then, and the mappings."""
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               PLAYHOST_NOTICE="stderr", PLAYHOST_LOG=log)
    if os.path.exists(log):
        os.remove(log)
    result = None
    start = time.perf_counter()
    process = subprocess.Popen([program], cwd=game, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    while process.poll() is None:
        if os.path.exists(log) and "first" in open(log).read():
            elapsed = (time.perf_counter() - start) * 1000.0
            result = (elapsed, cpu_ms(process.pid), rss_kib(process.pid),
                      mapping_rss_kib(process.pid) if breakdown else {})
            break
        time.sleep(0.0005)
    process.wait()
    return result


def summary(values):
    values = [v for v in values if v is not None]
    return statistics.median(values), min(values), max(values)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    before = None
    if "--before" in sys.argv:
        before = os.path.abspath(sys.argv[sys.argv.index("--before") + 1])
        args.remove(sys.argv[sys.argv.index("--before") + 1])
    breakdown = "--breakdown" in sys.argv
    build = os.path.abspath(args[0] if args else "build")
    runs = int(args[1]) if len(args) > 1 else 15
    with tempfile.TemporaryDirectory() as work:
        programs = [("PlayHost", os.path.join(build, "bin", "PlayHost"))]
        if before is not None:
            programs.append(("PlayHost before", os.path.join(before, "bin", "PlayHost")))
        programs.append(("floor (SDL + GL window)", build_floor(work)))
        games = {}
        for label, program in programs:
            game = os.path.join(work, "game%d" % len(games))
            os.makedirs(game)
            assemble_game(game, os.path.join(build, "bin", "playhost-asm"))
            games[label] = game
        results = {label: [] for label, _ in programs}
        for _ in range(runs):
            for label, program in programs:
                outcome = run_once(program, games[label], os.path.join(work, "engine.log"),
                                   breakdown)
                if outcome is not None:
                    results[label].append(outcome)
        floor_label = programs[-1][0]
        medians = {}
        for label, _ in programs:
            if not results[label]:
                sys.exit(f"{label}: the first instruction never ran")
            runs_done = results[label]
            times = summary([r[0] for r in runs_done])
            cpus = summary([r[1] for r in runs_done])
            memory = summary([r[2] / 1024 if r[2] else None for r in runs_done])
            medians[label] = (times[0], cpus[0], memory[0])
            print(f"{label}: {len(runs_done)} runs")
            print("  start to first instruction (ms): median %.1f, min %.1f, max %.1f" % times)
            print("  CPU time by then (ms): median %.1f, min %.1f, max %.1f" % cpus)
            print("  resident memory then (MiB): median %.1f, min %.1f, max %.1f" % memory)
        floor = medians[floor_label]
        for label, _ in programs[:-1]:
            m = medians[label]
            print(f"{label} / floor: time {m[0] / floor[0]:.2f}x, CPU {m[1] / max(floor[1], 1):.2f}x,"
                  f" memory {m[2] / floor[2]:.2f}x (+{m[2] - floor[2]:.1f} MiB)")
        if breakdown:
            def median_groups(label):
                names = set()
                for r in results[label]:
                    names.update(r[3])
                return {n: statistics.median([r[3].get(n, 0) for r in results[label]])
                        for n in names}
            engine = median_groups(programs[0][0])
            base = median_groups(floor_label)
            rows = sorted(((engine.get(n, 0) - base.get(n, 0), n)
                           for n in set(engine) | set(base)), reverse=True)
            print("resident memory by mapping, %s against the floor (KiB, median):" %
                  programs[0][0])
            for extra, name in rows:
                if abs(extra) >= 256:
                    print(f"  {name:40s} {engine.get(name, 0):8.0f} {base.get(name, 0):8.0f}"
                          f" {extra:+8.0f}")


if __name__ == "__main__":
    main()
