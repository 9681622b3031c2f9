#!/usr/bin/env python3
"""The WebAssembly build beside the native program: the same files, byte for byte.

usage: compare_native.py NATIVE_PROGRAM WASM_FILE [NATIVE_QUANTILES WASM_QUANTILES] [--quick]

Each case runs the native program and the WebAssembly build (in node, through
web/run_node.mjs and its host with the files in memory, the host the page
uses) in two fresh folders holding the same table, with the same arguments:
the exit statuses, standard output, standard error and every file left in
the folder must be the same bytes. Only what names the build and the time of
the run may differ: the program's name and build line, and the date and
time, in summary.json and report.html.

The cases: the bundled example (as it is; -k 3 -c 90; --bootstrap 200;
--check), generated tables of every layout (stacked, wide, long) with each
separator, the decimal comma, UTF-16 and Windows-1252 text, CR line ends and
quoted fields, and refused tables (rows that are not a multiple of four, a
long layout short of a position, a value that is not a number, a missing
table, a bad option). --quick leaves out the larger tables.

With the two builds of tests/wasm/quantile_figures.cpp: the classical
intervals of some thousand designs, whose quantiles Boost.Math computes with
each C library's exp, log and pow. Their doubles may differ in the last
bits; every figure is printed from its single-precision rounding, and those
must all be the same text. Says how many doubles differed.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RUNNER = os.path.join(ROOT, "web", "run_node.mjs")
EXAMPLE = os.path.join(ROOT, "examples", "nitrate-lettuce.csv")
sys.path.insert(0, os.path.join(ROOT, "bench"))

# What names the build and the run's time, in the two files that carry them.
STAMPS = [
    (re.compile(rb"VELMARO4B_EN(-64|-32)?"), b"PROGRAM"),
    (re.compile(rb"(64|32)-bit (Linux|Windows|WebAssembly)"), b"BUILD"),
    (re.compile(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"), b"TIME"),
]
# A usage error names the program.
PROGRAM_NAME = re.compile(rb"VELMARO4B_EN(-64|-32)?")
STAMPED = (b"summary.json", b"report.html")


def table(sites, variables, seed):
    """A stacked table of make_table.py: header, then four rows a site."""
    r = subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_table.py"), "--sites",
                        str(sites), "--vars", str(variables), "--seed", str(seed)],
                       stdout=subprocess.PIPE, check=True)
    lines = r.stdout.decode().splitlines()
    return [l.split(",") for l in lines]


def stacked(rows, sep=",", decimal=".", eol="\n"):
    def cell(c):
        return c.replace(".", ",") if decimal == "," and re.match(r"^[-+0-9.eE]+$", c) else c
    return eol.join(sep.join(cell(c) for c in row) for row in rows) + eol


def wide(rows, sep=","):
    head = rows[0]
    nv = len(head) - 2
    names = head[:nv]
    out = [["Site"] + ["%s_%s" % (n, p) for n in names for p in ("S1A1", "S1A2", "S2A1", "S2A2")]]
    body = rows[1:]
    for i in range(0, len(body), 4):
        site = body[i][nv]
        out.append([site] + [body[i + k][v] for v in range(nv) for k in range(4)])
    return "\n".join(sep.join(r) for r in out) + "\n"


def long(rows, sep=",", shuffle_seed=None):
    head = rows[0]
    nv = len(head) - 2
    out = []
    body = rows[1:]
    pos = [("1", "1"), ("1", "2"), ("2", "1"), ("2", "2")]
    for i in range(0, len(body), 4):
        for k in range(4):
            out.append([body[i][nv], pos[k][0], pos[k][1]] + body[i + k][:nv])
    if shuffle_seed is not None:
        random.Random(shuffle_seed).shuffle(out)
    return "\n".join(sep.join(r) for r in [["Site", "Sample", "Rep"] + head[:nv]] + out) + "\n"


def cases(quick):
    example = open(EXAMPLE, "rb").read()
    small = table(12, 3, 7)
    mid = table(40, 6, 11)
    out = [
        ("example", {"nitrate-lettuce.csv": example}, ["nitrate-lettuce.csv"]),
        ("example k3 P90", {"nitrate-lettuce.csv": example}, ["-k", "3", "-c", "90", "nitrate-lettuce.csv"]),
        ("example bootstrap", {"nitrate-lettuce.csv": example}, ["--bootstrap", "200", "nitrate-lettuce.csv"]),
        ("example check", {"nitrate-lettuce.csv": example}, ["--check", "nitrate-lettuce.csv"]),
        ("example into -o", {"nitrate-lettuce.csv": example}, ["-o", "out/here", "nitrate-lettuce.csv"]),
        ("stacked comma", {"t.csv": stacked(small).encode()}, ["t.csv"]),
        ("stacked semicolon decimal comma CRLF",
         {"t.csv": stacked(small, ";", ",", "\r\n").encode()}, ["t.csv"]),
        ("stacked tab CR", {"t.txt": stacked(small, "\t", ".", "\r").encode()}, ["t.txt"]),
        ("stacked UTF-16", {"t.csv": b"\xff\xfe" + stacked(small).encode("utf-16-le")}, ["t.csv"]),
        ("stacked Windows-1252 names",
         {"t.csv": stacked([[c.replace("Cu", "Cu\xb5g") for c in small[0]]] + small[1:]).encode("cp1252")},
         ["t.csv"]),
        ("wide", {"w.csv": wide(mid).encode()}, ["w.csv"]),
        ("wide semicolon", {"w.csv": wide(mid, ";").encode()}, ["--variables", "Pb,Cu", "w.csv"]),
        ("long shuffled", {"l.csv": long(mid, ",", 5).encode()}, ["l.csv"]),
        ("long bootstrap", {"l.csv": long(small).encode()}, ["--bootstrap", "100", "--seed", "9", "l.csv"]),
        ("quoted fields", {"q.csv": ('"Cu","Pb","Site","Label"\n' + "\n".join(
            '"%s","%s","%s","a, b"' % (r[0], r[1], r[3]) for r in small[1:]) + "\n").encode()}, ["q.csv"]),
        ("refused: rows not four a site", {"t.csv": stacked(small[:-1]).encode()}, ["t.csv"]),
        ("refused: long short of a position", {"l.csv": long(small).encode().rsplit(b"\n", 2)[0] + b"\n"},
         ["l.csv"]),
        ("refused: not a number", {"t.csv": stacked(small).replace(small[5][1], "1.2.3", 1).encode()}, ["t.csv"]),
        ("refused: wide layout forced on a stacked table", {"t.csv": stacked(small).encode()},
         ["--layout", "wide", "t.csv"]),
        ("missing table", {}, ["none.csv"]),
        ("bad option", {"t.csv": stacked(small).encode()}, ["-k", "x", "t.csv"]),
        ("two tables, one refused", {"a.csv": stacked(small).encode(), "b.csv": stacked(small[:-1]).encode()},
         ["a.csv"]),
    ]
    if not quick:
        big = table(300, 40, 3)
        out.append(("300 x 40 bootstrap", {"big.csv": stacked(big).encode()}, ["--bootstrap", "200", "big.csv"]))
    return out


def run(command, folder, files, args):
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    r = subprocess.run(command + args, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       stdin=subprocess.DEVNULL, timeout=600)
    left = {}
    for dirpath, _, names in os.walk(os.fsencode(folder)):
        for n in names:
            p = os.path.join(dirpath, n)
            rel = os.path.relpath(p, os.fsencode(folder))
            data = open(p, "rb").read()
            if os.path.basename(rel) in STAMPED:
                for pattern, stamp in STAMPS:
                    data = pattern.sub(stamp, data)
            left[rel] = data
    return r.returncode, r.stdout, PROGRAM_NAME.sub(b"PROGRAM", r.stderr), left


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    quick = "--quick" in sys.argv
    if len(args) not in (2, 4):
        print(__doc__)
        return 2
    native, wasm = os.path.abspath(args[0]), os.path.abspath(args[1])
    failed = 0
    if len(args) == 4:
        a = subprocess.run([args[2]], stdout=subprocess.PIPE, check=True).stdout.decode().splitlines()
        empty = tempfile.mkdtemp(prefix="wasm-quantiles-")
        b = subprocess.run(["node", RUNNER, os.path.abspath(args[3])], stdout=subprocess.PIPE,
                           check=True, cwd=empty).stdout.decode().splitlines()
        os.rmdir(empty)
        full = printed = total = 0
        for x, y in zip(a, b):
            xs, ys = x.split("|"), y.split("|")
            total += len(xs[1].split())
            full += sum(u != v for u, v in zip(xs[1].split(), ys[1].split()))
            bad = [(u, v) for u, v in zip(xs[2].split(), ys[2].split()) if u != v]
            printed += len(bad)
            if bad:
                print("FAIL quantiles %s: printed %s" % (xs[0].strip(), bad))
        if len(a) != len(b) or len(a) == 0 or printed:
            failed += 1
        print("%s  quantiles: %d figures, %d doubles differ in their bits, %d printed figures differ" % (
            "ok" if not printed and len(a) == len(b) else "FAIL", total, full, printed))
    work = tempfile.mkdtemp(prefix="wasm-compare-")
    try:
        for k, (title, files, argv) in enumerate(cases(quick)):
            a = os.path.join(work, "%02d-native" % k)
            b = os.path.join(work, "%02d-wasm" % k)
            os.makedirs(a)
            os.makedirs(b)
            got_a = run([native], a, files, argv)
            got_b = run(["node", RUNNER, wasm], b, files, argv)
            problems = []
            for what, x, y in (("status", got_a[0], got_b[0]), ("stdout", got_a[1], got_b[1]),
                               ("stderr", got_a[2], got_b[2])):
                if x != y:
                    problems.append("%s: native %r, wasm %r" % (what, x[:300] if isinstance(x, bytes) else x,
                                                                y[:300] if isinstance(y, bytes) else y))
            fa, fb = got_a[3], got_b[3]
            for name in sorted(set(fa) | set(fb)):
                if fa.get(name) != fb.get(name):
                    problems.append("file %r differs (native %s bytes, wasm %s bytes)" % (
                        name, len(fa[name]) if name in fa else "no", len(fb[name]) if name in fb else "no"))
            if problems:
                failed += 1
                print("FAIL %s (status %d)" % (title, got_a[0]))
                for p in problems:
                    print("    " + p)
            else:
                print("ok   %s (status %d, %d files)" % (title, got_a[0], len(fa)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d cases, %d failed" % (len(cases(quick)), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
