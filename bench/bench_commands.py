#!/usr/bin/env python3
"""Times whole runs of lurmo on generated games, each next to a yardstick in
the same run, and prints the ratios (min / median / max of the paired runs):

  --string of one entry, 100,000-string table   vs  cat of the table file
  --tlkmerge of 50,000 strings with --tlkout     vs  cp of the merged table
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


def write_game(folder, resources, strings, merge=None):
    os.makedirs(os.path.join(folder, "override"))
    with open(os.path.join(folder, "chitin.key"), "wb") as f:
        f.write(gen_game.key_bytes(resources))
    with open(os.path.join(folder, "dialog.tlk"), "wb") as f:
        f.write(gen_game.tlk_bytes(strings, b"Male"))
    if merge:
        with open(merge, "wb") as f:
            f.write(gen_game.tlk_bytes(strings, b"Merged"))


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
        write_game(os.path.join(d, "tlk50k"), 100, 50000, os.path.join(d, "merge.tlk"))
        write_game(os.path.join(d, "key200k"), 200000, 10)
        write_game(os.path.join(d, "key20k"), 20000, 10)
        q = ["--no-exit-pause"]
        pairs = {
            "--string 5 (100,000 strings) / cat": [], "--tlkmerge + --tlkout (50,000) / cp": [],
            "--list-files 200,000 / 20,000 (start-up subtracted)": []}
        names = list(pairs)
        for _ in range(a.runs):
            s, c = timed([[lurmo, "--game", "tlk100k", "--string", "5"] + q, ["cat", "tlk100k/dialog.tlk"]],
                         a.reps, d)
            pairs[names[0]].append((s / c, s, c))
            m, p = timed([[lurmo, "--game", "tlk50k", "--tlkmerge", "merge.tlk", "--tlkout", "out.tlk"] + q,
                          ["cp", "merge.tlk", "copy.tlk"]], a.reps, d)
            pairs[names[1]].append((m / p, m, p))
            big, small, zero = timed([[lurmo, "--game", "key200k", "--list-files"] + q,
                                      [lurmo, "--game", "key20k", "--list-files"] + q, [lurmo, "--nogame"] + q],
                                     a.reps, d)
            pairs[names[2]].append(((big - zero) / (small - zero), big, small))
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
