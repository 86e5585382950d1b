#!/usr/bin/env python3
"""Times installer-script runs of lurmo on a generated game, each next to its
yardstick in the same run, the two run in turn (A B A B ...) so that load
from elsewhere on the machine falls on both alike:

- install: --yes of a script of N components, each copying a 4 KiB item and
  a text with five patches, against cp -r of the same source files, for
  N = 500 and 1,000 (bar: at most 3x, and linear: 1,000 / 500 near 2);
  next to it, the files and folders such an install must make (each
  component's backup folder and eight record files, the two copies) made
  by a plain C loop (install_floor.c, built here with cc when it can be),
  against the same cp -r: the least the install can cost;
- uninstall: --uninstall of a script of N one-file components, all
  installed, against the --yes install of the same N, for N = 250 and 500
  (bars: at most 2x the install, and uninstall 500 / 250 at most 2.3).

Every figure is the median of REPS paired runs with its spread (min-max),
the game put back before each run; ratios are given for wall time and for
processor time (user + system), which a busy machine disturbs less.
BENCH_DIR chooses the file system (/dev/shm leaves the disk out).

usage: bench_install.py [LURMO] [--reps N]
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_game  # noqa: E402

PATCHES = "".join(f"  REPLACE_TEXTUALLY ~word{k}~ ~done{k}~\n" for k in range(5))


def write_mod(folder, n, patched):
    """mod/mod.tp2 of n components: with patched, each copies a 4 KiB item
    and a patched text; else one small text."""
    gen_game.write_game(folder, 10, 10)
    files = os.path.join(folder, "mod", "files")
    os.makedirs(files)
    lines = ["BACKUP ~mod/backup~ AUTHOR ~bench~\n"]
    for i in range(n):
        with open(os.path.join(files, f"f{i}.txt"), "w") as f:
            f.write("".join(f"line {j} of file {i}: word{j % 5} and more\n" for j in range(20)))
        lines.append(f"BEGIN ~component {i}~\n")
        if patched:
            with open(os.path.join(files, f"i{i}.itm"), "wb") as f:
                f.write(b"ITM V1  " + bytes((i + j) % 251 for j in range(4088)))
            lines.append(f"COPY ~mod/files/i{i}.itm~ ~override~\n")
            lines.append(f"COPY ~mod/files/f{i}.txt~ ~override~\n{PATCHES}")
        else:
            lines.append(f"COPY ~mod/files/f{i}.txt~ ~override~\n")
    with open(os.path.join(folder, "mod", "mod.tp2"), "w") as f:
        f.writelines(lines)


def reset(folder):
    for name in ("override", os.path.join("mod", "backup"), "copy"):
        shutil.rmtree(os.path.join(folder, name), ignore_errors=True)
    os.makedirs(os.path.join(folder, "override"))
    if os.path.exists(os.path.join(folder, "Lurmo.log")):
        os.remove(os.path.join(folder, "Lurmo.log"))


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def paired(folder, a, b, reps):
    """Wall times of a and b (each a (prepare, command) pair) and their ratio,
    pair by pair, the order alternating; and the same ratio of processor
    times (user + system), which a busy machine disturbs less."""
    ta, tb, ratio, cpu_ratio = [], [], [], []
    for k in range(reps):
        times, cpus = {}, {}
        for which in ((a, b) if k % 2 == 0 else (b, a)):
            which[0]()
            c0 = children_cpu()
            times[id(which)] = gen_game.timed(which[1], folder)
            cpus[id(which)] = children_cpu() - c0
        ta.append(times[id(a)])
        tb.append(times[id(b)])
        ratio.append(ta[-1] / tb[-1])
        cpu_ratio.append(cpus[id(a)] / max(cpus[id(b)], 1e-6))
    return ta, tb, ratio, cpu_ratio


def shown(v, scale=1000.0, unit=" ms", digits=0):
    return (f"{statistics.median(v) * scale:.{digits}f}{unit} "
            f"({min(v) * scale:.{digits}f}-{max(v) * scale:.{digits}f})")


def build_floor(d):
    """install_floor.c built into d with cc; None where it cannot be."""
    out = os.path.join(d, "install_floor")
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "install_floor.c")
    try:
        r = subprocess.run(["cc", "-O2", src, "-o", out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        return None
    return out if r.returncode == 0 else None


def main():
    lurmo, reps = gen_game.bench_options()
    d = tempfile.mkdtemp(prefix="lurmo-bench-install-", dir=os.environ.get("BENCH_DIR"))
    floor = build_floor(d)
    yes = [lurmo, "mod/mod.tp2", "--yes", "--no-exit-pause"]
    uninstall = [lurmo, "mod/mod.tp2", "--uninstall", "--no-exit-pause"]
    try:
        medians = {}
        for n in (500, 1000):
            folder = os.path.join(d, f"install{n}")
            write_mod(folder, n, True)
            ti, tc, r, rc = paired(folder, (lambda: reset(folder), yes),
                                   (lambda: reset(folder), ["cp", "-r", "mod/files", "copy"]), reps)
            medians[n] = statistics.median(ti)
            print(f"install {n} components: {shown(ti)}, cp -r {shown(tc, digits=1)}, "
                  f"ratio {shown(r, 1, '', 2)}, processor time {shown(rc, 1, '', 2)}")
            if floor:
                def floor_reset():
                    shutil.rmtree(os.path.join(folder, "floor"), ignore_errors=True)
                    reset(folder)

                tf, tc, r, rc = paired(folder, (floor_reset, [floor, str(n)]),
                                       (lambda: reset(folder), ["cp", "-r", "mod/files", "copy"]), reps)
                print(f"  the same files made by a plain loop: {shown(tf)}, cp -r {shown(tc, digits=1)}, "
                      f"ratio {shown(r, 1, '', 2)}; the install is "
                      f"{medians[n] / statistics.median(tf):.2f}x the loop")
        print(f"install 1,000 / 500: {medians[1000] / medians[500]:.2f}")

        for n in (250, 500):
            folder = os.path.join(d, f"uninstall{n}")
            write_mod(folder, n, False)

            def installed():
                reset(folder)
                gen_game.timed(yes, folder)

            tu, ti, r, rc = paired(folder, (installed, uninstall), (lambda: reset(folder), yes), reps)
            medians[-n] = statistics.median(tu)
            print(f"uninstall {n} components: {shown(tu)}, install {shown(ti)}, ratio {shown(r, 1, '', 2)}, "
                  f"processor time {shown(rc, 1, '', 2)}")
        print(f"uninstall 500 / 250: {medians[-500] / medians[-250]:.2f}")
    finally:
        shutil.rmtree(d)


if __name__ == "__main__":
    main()
