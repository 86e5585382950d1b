#!/usr/bin/env python3
"""Times --yes installs of N empty components (N = 500 and N = 1,000): each
component still includes the nine automatic library texts first, so the run
shows whether that inclusion is linear and whether the texts are parsed once
per run.

The yardstick, in the same run: the same N components, each re-reading the
nine texts with REINCLUDE (a fresh parse every time, then the same
definitions). Its extra time over the empty run, divided by N, is what one
parse of the nine texts costs; an empty component that parsed them again
would cost at least that much. Linear: 1,000 / 500 at most 2.2.

Each timing is the fastest of REPS runs, the game put back between runs.

usage: bench_library.py [LURMO] [--reps N]
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_game  # noqa: E402

NINE = ("kx_are_struct.tpa", "kx_cre_validity.tpa", "get_unique_file_name.tpa", "g_functions.tpa",
        "g_macros.tpa", "res_of_spell_ids.tpa", "zr#addwmpare.tpa", "qv#macros.tpa", "qv#tob_hacks.tpa")


def write_game(folder, n, body):
    gen_game.write_game(folder, 10, 10)
    os.makedirs(os.path.join(folder, "mod"))
    lines = ["BACKUP ~mod/backup~ AUTHOR ~bench~\n"]
    for i in range(n):
        lines.append(f"BEGIN ~component {i}~\n{body}")
    with open(os.path.join(folder, "mod", "mod.tp2"), "w") as f:
        f.writelines(lines)


def reset(folder):
    for name in ("override", os.path.join("mod", "backup")):
        shutil.rmtree(os.path.join(folder, name), ignore_errors=True)
    os.makedirs(os.path.join(folder, "override"))
    for name in ("Lurmo.log", "Lurmo.DEBUG"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))


def run_once(cmd, cwd, n):
    reset(cwd)
    took = gen_game.timed(cmd, cwd)
    with open(os.path.join(cwd, "Lurmo.log")) as f:
        installed = sum(1 for line in f if line.startswith("~MOD/MOD.TP2~"))
    if installed != n:
        sys.exit(f"{cwd}: {installed} of {n} components installed")
    return took


def main():
    lurmo, reps = gen_game.bench_options()
    reinclude = "REINCLUDE " + " ".join(f"~{t}~" for t in NINE) + "\n"
    d = tempfile.mkdtemp(prefix="lurmo-bench-library-")
    try:
        best = {}
        for n in (500, 1000):
            for kind, body in (("empty", ""), ("reparse", reinclude)):
                folder = os.path.join(d, f"{kind}{n}")
                write_game(folder, n, body)
            cmd = [lurmo, "mod/mod.tp2", "--yes", "--no-exit-pause"]
            t = {"empty": float("inf"), "reparse": float("inf")}
            for _ in range(reps):
                for kind in t:
                    t[kind] = min(t[kind], run_once(cmd, os.path.join(d, f"{kind}{n}"), n))
            best[n] = t
            per_component = t["empty"] / n
            per_parse = (t["reparse"] - t["empty"]) / n
            print(f"{n} empty components: {t['empty'] * 1000:.0f} ms ({per_component * 1000:.3f} ms each); "
                  f"re-parsing the nine texts in each: {t['reparse'] * 1000:.0f} ms "
                  f"(one parse {per_parse * 1000:.3f} ms)")
        marginal = (best[1000]["empty"] - best[500]["empty"]) / 500
        parse = (best[1000]["reparse"] - best[1000]["empty"]) / 1000
        print(f"empty install 1,000 / 500: {best[1000]['empty'] / best[500]['empty']:.2f} (at most 2.2)")
        print(f"one more empty component / one parse of the nine texts: {marginal / parse:.2f} "
              f"(below 1: no component parses them again)")
    finally:
        shutil.rmtree(d)


if __name__ == "__main__":
    main()
