#!/usr/bin/env python3
"""Times installer-script runs of lurmo: a script of N components, each
copying one file, installed with --yes on a generated game, for N = 1,000
and N = 2,000, each next to its yardstick in the same run (cp -r of the
same N files). A linear installer gives a 2,000 / 1,000 ratio near 2.

Each timing is the fastest of REPS runs, the game put back between runs.

usage: bench_install.py [LURMO] [--reps N]
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_game  # noqa: E402


def write_mod(folder, n):
    gen_game.write_game(folder, 10, 10)
    files = os.path.join(folder, "mod", "files")
    os.makedirs(files)
    lines = ["BACKUP ~mod/backup~ AUTHOR ~bench~\n"]
    for i in range(n):
        with open(os.path.join(files, f"f{i}.txt"), "w") as f:
            f.write(f"file {i}\n" * 20)
        lines.append(f"BEGIN ~component {i}~\nCOPY ~mod/files/f{i}.txt~ ~override~\n")
    with open(os.path.join(folder, "mod", "mod.tp2"), "w") as f:
        f.writelines(lines)


def reset(folder):
    for name in ("override", os.path.join("mod", "backup"), "copy"):
        shutil.rmtree(os.path.join(folder, name), ignore_errors=True)
    os.makedirs(os.path.join(folder, "override"))
    if os.path.exists(os.path.join(folder, "Lurmo.log")):
        os.remove(os.path.join(folder, "Lurmo.log"))


def run_once(cmd, cwd):
    reset(cwd)
    return gen_game.timed(cmd, cwd)


def main():
    lurmo, reps = gen_game.bench_options()
    d = tempfile.mkdtemp(prefix="lurmo-bench-install-")
    try:
        best = {}
        for n in (1000, 2000):
            folder = os.path.join(d, str(n))
            write_mod(folder, n)
            install = [lurmo, "mod/mod.tp2", "--yes", "--no-exit-pause"]
            copy = ["cp", "-r", "mod/files", "copy"]
            t_install = t_copy = float("inf")
            for _ in range(reps):
                t_install = min(t_install, run_once(install, folder))
                t_copy = min(t_copy, run_once(copy, folder))
            best[n] = (t_install, t_copy)
            print(f"{n} components: install {t_install * 1000:.0f} ms, cp -r {t_copy * 1000:.1f} ms, "
                  f"ratio {t_install / t_copy:.1f}")
        print(f"install 2,000 / 1,000: {best[2000][0] / best[1000][0]:.2f}   "
              f"(cp -r 2,000 / 1,000: {best[2000][1] / best[1000][1]:.2f})")
    finally:
        shutil.rmtree(d)


if __name__ == "__main__":
    main()
