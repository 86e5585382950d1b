#!/usr/bin/env python3
"""Writes a generated game folder for the command benchmarks: CHITIN.KEY with
RESOURCES entries spread over a few archives (the archives themselves are not
written), dialog.tlk with STRINGS entries and, optionally, a second talk
table of the same size to merge in.

usage: gen_game.py FOLDER RESOURCES STRINGS [MERGE_TLK]
"""
import argparse
import os
import struct
import subprocess
import sys
import time

TYPES = [0x3ED, 0x3E9, 0x3F2, 0x3F4, 0x3EE, 0x3F8, 0x3EF, 0x3F1, 0x3F0]


def key_bytes(resources):
    biffs = [b"data\\area%02d.bif" % i for i in range(8)]
    head = 24
    names = b"".join(b + b"\0" for b in biffs)
    boff = head
    noff = boff + 12 * len(biffs)
    roff = noff + len(names)
    out = bytearray(b"KEY V1  ")
    out += struct.pack("<IIII", len(biffs), resources, boff, roff)
    p = noff
    for b in biffs:
        out += struct.pack("<IIHH", 1000, p, len(b) + 1, 1)
        p += len(b) + 1
    out += names
    for i in range(resources):
        name = b"R%07d" % i
        typ = TYPES[i % len(TYPES)]
        loc = (i % 8) << 20 | (i // 8) % 16384
        out += name + struct.pack("<HI", typ, loc)
    return bytes(out)


def tlk_bytes(strings, tag):
    texts = []
    for i in range(strings):
        t = b"%s string number %d " % (tag, i) + b"x" * (20 + i % 80)
        if i % 11 == 0:
            t += b"\r\nsecond line ~quoted~"
        texts.append(t)
    data_off = 18 + 26 * strings
    out = bytearray(b"TLK V1  \0\0")
    out += struct.pack("<II", strings, data_off)
    off = 0
    for i, t in enumerate(texts):
        sound = (b"SND%d" % (i % 10000)) if i % 7 == 0 else b""
        out += struct.pack("<H", 1 if not sound else 3) + sound.ljust(8, b"\0")
        out += struct.pack("<IIII", 0, 0, off, len(t))
        off += len(t)
    out += b"".join(texts)
    return bytes(out)


def write_game(folder, resources, strings):
    """The override folder, CHITIN.KEY and dialog.tlk of a generated game."""
    os.makedirs(os.path.join(folder, "override"), exist_ok=True)
    with open(os.path.join(folder, "chitin.key"), "wb") as f:
        f.write(key_bytes(resources))
    with open(os.path.join(folder, "dialog.tlk"), "wb") as f:
        f.write(tlk_bytes(strings, b"Male"))


def bench_options():
    """The lurmo binary (the dev build's unless given) and --reps of an
    installer benchmark's command line."""
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("lurmo", nargs="?", default=os.path.join(here, "..", "build", "dev", "src", "driver", "lurmo"))
    ap.add_argument("--reps", type=int, default=3)
    a = ap.parse_args()
    return os.path.abspath(a.lurmo), a.reps


def timed(cmd, cwd):
    """Seconds one run of cmd in cwd takes, its input empty, its output dropped."""
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def main():
    folder, resources, strings = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    write_game(folder, resources, strings)
    if len(sys.argv) > 4:
        with open(sys.argv[4], "wb") as f:
            f.write(tlk_bytes(strings, b"Merged"))


if __name__ == "__main__":
    main()
