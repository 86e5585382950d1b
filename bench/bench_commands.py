#!/usr/bin/env python3
"""Times whole runs of lurmo on generated games, each next to a yardstick in
the same run, and prints the ratios (min / median / max of the paired runs):

  --string of one entry, 100,000-string table   vs  cat of the table file
  --tlkmerge of 50,000 strings into that table,
    with --tlkout                                vs  cp of the table
  compiling a one-block BAF (BG2 IDS tables)     vs  --help (start-up alone)
  --list-files on 200,000 entries                vs  --list-files on 20,000
                                                     (start-up, a --nogame
                                                     run, subtracted)

Each timing of a pair is the fastest of REPS runs, the commands of a pair
taking turns; output goes to /dev/null.
The games are written under TMPDIR (or /tmp) and removed at the end.

usage: bench_commands.py [LURMO] [--runs N] [--reps N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_game  # noqa: E402


def run_once(cmd, cwd):
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def timed(cmds, reps, cwd):
    """The fastest of `reps` runs of each command, the commands taking turns
    so that a busy machine slows them alike."""
    best = [float("inf")] * len(cmds)
    for _ in range(reps):
        for i, c in enumerate(cmds):
            best[i] = min(best[i], run_once(c, cwd))
    return best


def write_game(folder, resources, strings):
    os.makedirs(os.path.join(folder, "override"))
    with open(os.path.join(folder, "chitin.key"), "wb") as f:
        f.write(gen_game.key_bytes(resources))
    with open(os.path.join(folder, "dialog.tlk"), "wb") as f:
        f.write(gen_game.tlk_bytes(strings, b"Male"))


ONE_BLOCK = ('IF\n  See(NearestEnemyOf(Myself))\n  !Global("Seen","LOCALS",1)\nTHEN\n  RESPONSE #100\n'
             '    SetGlobal("Seen","LOCALS",1)\n    Attack(NearestEnemyOf(Myself))\nEND\n')


def write_script_game(folder, here):
    """A small game whose override folder holds the tests' BG2 IDS tables,
    and a one-block BAF source beside it."""
    write_game(folder, 100, 10)
    ids = os.path.join(here, "..", "tests", "fixtures", "ids")
    for sub in ("common", "bg2"):  # the BG2 tables replace the common ones
        for name in os.listdir(os.path.join(ids, sub)):
            shutil.copy(os.path.join(ids, sub, name), os.path.join(folder, "override", name))
    with open(os.path.join(folder, "..", "one.baf"), "w") as f:
        f.write(ONE_BLOCK)
    os.makedirs(os.path.join(folder, "..", "bcs"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("lurmo", nargs="?", default=os.path.join(here, "..", "build", "dev", "src", "driver", "lurmo"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--reps", type=int, default=10)
    a = ap.parse_args()
    lurmo = os.path.abspath(a.lurmo)
    d = tempfile.mkdtemp(prefix="lurmo-bench-cmd-")
    try:
        write_game(os.path.join(d, "tlk100k"), 100, 100000)
        with open(os.path.join(d, "merge.tlk"), "wb") as f:
            f.write(gen_game.tlk_bytes(50000, b"Merged"))
        write_script_game(os.path.join(d, "scripts"), here)
        write_game(os.path.join(d, "key200k"), 200000, 10)
        write_game(os.path.join(d, "key20k"), 20000, 10)
        q = ["--no-exit-pause"]
        pairs = {
            "--string 5 (100,000 strings) / cat": [], "--tlkmerge 50,000 into 100,000 + --tlkout / cp": [],
            "--list-files 200,000 / 20,000 (start-up subtracted)": [], "one-block BAF compile / --help": []}
        names = list(pairs)
        for _ in range(a.runs):
            s, c = timed([[lurmo, "--game", "tlk100k", "--string", "5"] + q, ["cat", "tlk100k/dialog.tlk"]],
                         a.reps, d)
            pairs[names[0]].append((s / c, s, c))
            m, p = timed([[lurmo, "--game", "tlk100k", "--tlkmerge", "merge.tlk", "--tlkout", "out.tlk"] + q,
                          ["cp", "tlk100k/dialog.tlk", "copy.tlk"]], a.reps, d)
            pairs[names[1]].append((m / p, m, p))
            big, small, zero = timed([[lurmo, "--game", "key200k", "--list-files"] + q,
                                      [lurmo, "--game", "key20k", "--list-files"] + q, [lurmo, "--nogame"] + q],
                                     a.reps, d)
            pairs[names[2]].append(((big - zero) / (small - zero), big, small))
            b, h = timed([[lurmo, "--game", "scripts", "--out", "bcs", "one.baf"] + q, [lurmo, "--help"]],
                         a.reps, d)
            pairs[names[3]].append((b / h, b, h))
        print(f"{a.runs} paired runs, each timing the fastest of {a.reps} runs")
        for name, rs in pairs.items():
            ratios = sorted(r[0] for r in rs)
            ms = ", ".join(f"{r[1] * 1000:.1f}/{r[2] * 1000:.1f} ms" for r in rs)
            print(f"{name}: ratio min {ratios[0]:.2f}  median {statistics.median(ratios):.2f}  "
                  f"max {ratios[-1]:.2f}   ({ms})")
    finally:
        shutil.rmtree(d)


if __name__ == "__main__":
    main()
