#!/usr/bin/env python3
"""Soak of PlayHost: the demo game left to change its scenes by itself for a long run, with its
resident memory sampled, to show whether it grows. The demo's script (as the build declares it) is
taken with two changes: its deadline moves far out so that it never ends by itself, and with
--no-present its frames are built but never presented (PresentScreen is taken out).

    bench/playhost_soak.py [BUILD_DIR] [MINUTES] [--no-present] [--warm-up SECONDS]

BUILD_DIR (default build) must hold bin/PlayHost, bin/playhost-asm, demo/ and demo_script/.
Runs headless (offscreen video, dummy audio). Prints the resident size after the warm-up (default
60 s) and at the end, the growth between them and the number of scene changes the log shows. Two
soaks may run side by side: each copy of the demo gets a boot name of its own."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The resident size read from /proc, as the start-up measurement reads it.
from playhost_startup import rss_kib


def replace_once(text, old, new, what):
    if text.count(old) != 1:
        sys.exit(f"the demo script no longer holds {what} once; the soak needs updating")
    return text.replace(old, new)


def soak_script(source, present):
    script = replace_once(source, "  PUSH 5000\n  PLUS\n", "  PUSH 1000000000\n  PLUS\n",
                          "its five-second deadline")
    if not present:
        script = replace_once(script, "  CALLHLL SystemService PresentScreen\n  POP\n", "",
                              "its present")
    return script


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    present = "--no-present" not in sys.argv
    warm_up_s = 60.0
    if "--warm-up" in sys.argv:
        warm_up_s = float(sys.argv[sys.argv.index("--warm-up") + 1])
        args.remove(sys.argv[sys.argv.index("--warm-up") + 1])
    build = os.path.abspath(args[0] if args else "build")
    minutes = float(args[1]) if len(args) > 1 else 10.0
    playhost = os.path.join(build, "bin", "PlayHost")
    assembler = os.path.join(build, "bin", "playhost-asm")
    with tempfile.TemporaryDirectory() as work:
        game = os.path.join(work, "demo")
        shutil.copytree(os.path.join(build, "demo"), game,
                        ignore=shutil.ignore_patterns("SaveData"))
        with open(os.path.join(build, "demo_script", "demo.asm")) as source:
            script = soak_script(source.read(), present)
        with open(os.path.join(work, "soak.asm"), "w") as out:
            out.write(script)
        subprocess.run([assembler, os.path.join(work, "soak.asm"),
                        os.path.join(game, "demo.plb")], check=True)
        ini = os.path.join(game, "VarelStart.ini")
        with open(ini) as f:
            text = f.read()
        boot = f"PlayHostSoak{os.getpid()}"
        text = replace_once(text, 'BootName = "PlayHostDemo"', f'BootName = "{boot}"',
                            "its boot name")
        with open(ini, "w") as f:
            f.write(text)
        log = os.path.join(work, "demo.log")
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
                   PLAYHOST_NOTICE="stderr", PLAYHOST_LOG=log)
        process = subprocess.Popen([playhost], cwd=game, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        began = time.monotonic()
        end = began + minutes * 60.0
        start_kib = None
        samples = []
        try:
            while time.monotonic() < end and process.poll() is None:
                time.sleep(5.0)
                kib = rss_kib(process.pid)
                if kib is None:
                    break
                elapsed = time.monotonic() - began
                samples.append((elapsed, kib))
                if start_kib is None and elapsed >= warm_up_s:
                    start_kib = kib
        finally:
            ended_early = process.poll() is not None
            if not ended_early:
                process.send_signal(signal.SIGKILL)
            process.wait()
        with open(log, errors="replace") as f:
            changes = f.read().count("Scene change ")
        if ended_early or start_kib is None or not samples:
            sys.exit(f"the demo ended after {samples[-1][0] if samples else 0:.0f} s")
        end_kib = samples[-1][1]
        peak_kib = max(kib for _, kib in samples)
        mode = "presented" if present else "not presented"
        print(f"soak {minutes:g} min, {mode}: {changes // 2} scene changes")
        print(f"  resident after {warm_up_s:g} s warm-up: {start_kib / 1024:.1f} MiB")
        print(f"  resident at the end ({samples[-1][0]:.0f} s): {end_kib / 1024:.1f} MiB"
              f" (peak {peak_kib / 1024:.1f} MiB)")
        print(f"  growth: {(end_kib - start_kib) / 1024:+.1f} MiB")


if __name__ == "__main__":
    main()
