#!/usr/bin/env python3
"""Makes a benchmark workload: folder A, a real copy B, and optionally a few differences.

W1  100,000 files of 0-4 KiB in about 5,000 folders
W2  about 2 GiB in 40 large files
W3  a chain of 1,000 nested folders with a few files each
W4  1,000,000 tiny files
WN  10,000 files of 0-4 KiB in 500 folders (for a network mount)

Usage: generate.py W1|W2|W3|W4|WN TARGET [--differences N] [--seed S]
The same seed makes the same trees. Nothing is written outside TARGET.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys

sys.setrecursionlimit(10000)  # os.walk recurses once per level of the W3 chain


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def w1(root, rng):
    for i in range(50):
        for j in range(100):
            d = os.path.join(root, f"dir{i:02d}", f"sub{j:03d}")
            os.makedirs(d)
            for k in range(20):
                write(os.path.join(d, f"file{k:02d}.dat"), rng.randbytes(rng.randint(0, 4096)))


def w2(root, rng):
    os.makedirs(root)
    block = rng.randbytes(1 << 20)
    for i in range(40):
        with open(os.path.join(root, f"large{i:02d}.bin"), "wb") as f:
            for _ in range(51):
                # each MiB distinct, cheaply: a fresh 8-byte stamp in front of a shared block
                f.write(rng.randbytes(8) + block[8:])


def w3(root, rng):
    d = root
    os.makedirs(d)
    for level in range(1000):
        for k in range(3):
            write(os.path.join(d, f"f{k}.txt"), rng.randbytes(rng.randint(0, 2048)))
        # Two-digit names keep the deepest path under 4,096 bytes, so diff -rq can run too.
        d = os.path.join(d, f"{level % 100:02d}")
        os.mkdir(d)


def w4(root, rng):
    for i in range(1000):
        d = os.path.join(root, f"d{i:03d}")
        os.makedirs(d)
        for k in range(1000):
            write(os.path.join(d, f"f{k:03d}"), rng.randbytes(rng.randint(0, 64)))


def wn(root, rng):
    # 20 folders of 24 subfolders: 500 folders in all, 20 files in each.
    for i in range(20):
        top = os.path.join(root, f"dir{i:02d}")
        for d in [top] + [os.path.join(top, f"sub{j:02d}") for j in range(24)]:
            os.makedirs(d)
            for k in range(20):
                write(os.path.join(d, f"file{k:02d}.dat"), rng.randbytes(rng.randint(0, 4096)))


def differ(b, rng, count):
    files = []
    for dirpath, dirnames, names in os.walk(b):
        dirnames.sort()  # the file system's listing order must not change which files differ
        files.extend(os.path.join(dirpath, n) for n in names)
        if len(files) > 10000:
            break
    files.sort()
    for path in rng.sample(files, min(count, len(files))):
        with open(path, "ab") as f:
            f.write(b"!")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("workload", choices=["W1", "W2", "W3", "W4", "WN"])
    ap.add_argument("target")
    ap.add_argument("--differences", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    target = os.path.abspath(args.target)
    a, b = os.path.join(target, "A"), os.path.join(target, "B")
    if os.path.exists(target):
        shutil.rmtree(target)
    os.makedirs(target)
    {"W1": w1, "W2": w2, "W3": w3, "W4": w4, "WN": wn}[args.workload](a, rng)
    subprocess.run(["cp", "-a", a, b], check=True)
    if args.differences:
        differ(b, rng, args.differences)
    print(f"{args.workload}: {a} and {b}")


if __name__ == "__main__":
    main()
