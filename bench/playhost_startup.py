#!/usr/bin/env python3
"""Start-up of PlayHost: time from the program's start to the first instruction of the script,
and the memory in use at that moment, over repeated runs in a fresh game folder.

    bench/playhost_startup.py [BUILD_DIR] [RUNS]

BUILD_DIR (default build) must hold bin/PlayHost and bin/playhost-asm. Runs headless
(offscreen video, dummy audio, notices to the sink). Prints the median, the lowest and the highest
of each figure."""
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


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    playhost = os.path.join(build, "bin", "PlayHost")
    assembler = os.path.join(build, "bin", "playhost-asm")
    with tempfile.TemporaryDirectory() as game:
        with open(os.path.join(game, "bench.asm"), "w") as source:
            source.write(SCRIPT)
        subprocess.run([assembler, os.path.join(game, "bench.asm"),
                        os.path.join(game, "code.plb")], check=True)
        with open(os.path.join(game, "VarelStart.ini"), "w") as ini:
            ini.write('GameName = "Bench"\nCodeName = "code.plb"\n')
        os.makedirs(os.path.join(game, "InstallInfo"))
        with open(os.path.join(game, "InstallInfo", "SaveFolderSetting.ini"), "wb") as setting:
            setting.write(b"SFSF" + (0).to_bytes(4, "little") + (2).to_bytes(4, "little"))
        log = os.path.join(game, "engine.log")
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
                   PLAYHOST_NOTICE="stderr", PLAYHOST_LOG=log)
        first_ms, memory_kib = [], []
        for _ in range(runs):
            if os.path.exists(log):
                os.remove(log)
            start = time.perf_counter()
            process = subprocess.Popen([playhost], cwd=game, env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while process.poll() is None:
                if os.path.exists(log) and "first" in open(log).read():
                    first_ms.append((time.perf_counter() - start) * 1000.0)
                    memory_kib.append(rss_kib(process.pid))
                    break
                time.sleep(0.0005)
            process.wait()
        if not first_ms:
            sys.exit("the script never ran")
        print(f"runs: {len(first_ms)}")
        print("start to first instruction (ms): median %.1f, min %.1f, max %.1f" %
              (statistics.median(first_ms), min(first_ms), max(first_ms)))
        memory = [m for m in memory_kib if m]
        print("resident memory at the first instruction (MiB): median %.1f, min %.1f, max %.1f" %
              (statistics.median(memory) / 1024, min(memory) / 1024, max(memory) / 1024))


if __name__ == "__main__":
    main()
