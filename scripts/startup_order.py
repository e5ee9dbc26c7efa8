#!/usr/bin/env python3
"""Writes host/playhost/startup_order.txt: the functions of PlayHost that run from its start to
the script's first instruction (and through its exit), in the order callgrind first meets them.

    scripts/startup_order.py [BUILD_DIR]

BUILD_DIR (default build-release) must hold a Release bin/PlayHost and bin/playhost-asm. The
Release link of PlayHost lays these functions out together at the start of its code, so that
starting touches a few pages of the program instead of most of them (the kernel maps a file's
pages in blocks around each one touched). Run it again after large changes to what start-up
does; a name that no longer exists is skipped by the linker, a new start-up function merely
lands in its usual place. Needs valgrind; runs headless like bench/playhost_startup.py."""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import playhost_startup  # noqa: E402  (the benchmark's game: the same start-up path)


def executed_functions(profile, program):
    """Mangled names of the program's own functions in the profile, first met first."""
    objects, names, owner, order = {}, {}, {}, []
    current, called = None, None
    for line in open(profile, errors="replace"):
        match = re.match(r"^(ob|cob)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if match:
            kind, number, name = match.groups()
            if name:
                objects[number] = name
            if kind == "ob":
                current, called = objects.get(number), None
            else:
                called = objects.get(number)
            continue
        match = re.match(r"^(fn|cfn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if match:
            kind, number, name = match.groups()
            if name and number not in owner:
                names[number] = name
                owner[number] = current if kind == "fn" else (called or current)
                order.append(number)
            if kind == "cfn":
                called = None
    seen = set()
    for number in order:
        # callgrind marks recursion levels with a quote and a number.
        name = names[number].split("'")[0]
        if owner[number] != program or name.startswith("0x") or name in seen:
            continue
        # Plain symbol names only (callgrind writes "(below main)" and the like for others).
        if re.match(r"^[A-Za-z_.$][A-Za-z0-9_.$]*$", name):
            seen.add(name)
            yield name


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-release")
    program = os.path.join(build, "bin", "PlayHost")
    with tempfile.TemporaryDirectory() as work:
        game = os.path.join(work, "game")
        os.makedirs(game)
        playhost_startup.assemble_game(game, os.path.join(build, "bin", "playhost-asm"))
        profile = os.path.join(work, "startup.callgrind")
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
                   PLAYHOST_NOTICE="stderr", PLAYHOST_LOG=os.path.join(work, "engine.log"),
                   LP_NUM_THREADS="0")
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                        "--callgrind-out-file=" + profile, program], cwd=game, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        names = list(executed_functions(profile, os.path.realpath(program)))
    target = os.path.join(ROOT, "host", "playhost", "startup_order.txt")
    with open(target, "w") as out:
        out.write("".join(name + "\n" for name in names))
    print(f"{target}: {len(names)} functions")


if __name__ == "__main__":
    main()
