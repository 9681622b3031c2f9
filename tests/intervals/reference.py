#!/usr/bin/env python3
"""Reference values of the classical intervals, computed with SciPy.

An independent computation of the figures of src/intervals/classical_ci.cpp
(the formulas of the intervals note: exact chi-square interval of the
analytical variance, Graybill and Wang's interval of the measurement
variance, Ting et al.'s interval of the sampling variance, Welch-Satterthwaite
degrees of freedom and the t quantile), with the quantiles of scipy.stats.

usage:
  reference.py            prints the rows of the table in classical_ci_test.cpp
  reference.py --check F  compares the rows recorded in F (between the lines
                          "// BEGIN reference.py" and "// END reference.py")
                          with a new computation; exit 0 when they agree to
                          1e-13 relative, 1 when not, 77 when SciPy is missing

The inputs are single-precision values, as the result record holds them: each
is rounded to float32 first. The nitrate rows hold the classical mean squares
of examples/nitrate-lettuce.csv (the anova of its 8 sites; the test
ClassicalIntervals.NitrateMeanSquaresComeFromTheExample checks them).
"""
import math
import re
import sys

try:
    import numpy as np
    from scipy import stats
except ImportError:  # pragma: no cover
    np = None
    stats = None

# (msb, mse, n, ybar, measurement SD sd[3], k, P, comment)
CASES = [
    (float.fromhex("0x1.10eb5cp+19"), float.fromhex("0x1.5716p+14"), 8, float.fromhex("0x1.0f99p+12"),
     float.fromhex("0x1.0d775cp+9"), 2.0, 95.0, "nitrate example"),
    (float.fromhex("0x1.10eb5cp+19"), float.fromhex("0x1.5716p+14"), 8, float.fromhex("0x1.0f99p+12"),
     float.fromhex("0x1.0d775cp+9"), 2.0, 90.0, "nitrate example, P = 90"),
    (float.fromhex("0x1.10eb5cp+19"), float.fromhex("0x1.5716p+14"), 8, float.fromhex("0x1.0f99p+12"),
     float.fromhex("0x1.0d775cp+9"), 3.0, 99.0, "nitrate example, k = 3, P = 99"),
    (13.0, 4.0, 30, 100.0, math.sqrt(8.5), 2.0, 95.0, "the header's example"),
    (13.0, 4.0, 30, -100.0, math.sqrt(8.5), 2.0, 95.0, "negative mean: U' limits turned round"),
    (1.5, 2.5, 10, 5.0, math.sqrt(2.5), 2.0, 95.0, "msb < mse: sampling estimate below zero"),
    (3.0, 1.0, 1, 10.0, math.sqrt(2.0), 2.0, 95.0, "one site"),
    (50.0, 1.0, 2, 20.0, math.sqrt(25.5), 2.0, 99.0, "two sites, P = 99"),
    (7.0, 3.0, 3, 12.0, 2.2360680, 1.0, 50.0, "P = 50"),
    (9.0, 4.0, 2000, 50.0, math.sqrt(6.5), 2.0, 95.0, "2000 sites"),
    (2.0, 0.0, 5, 1.0, 1.0, 2.0, 95.0, "mse = 0: analytical [0, 0], nu = n"),
    (0.25, 0.0625, 20, 3.5, 0.3952847, 2.5, 99.9, "P = 99.9"),
]


def f32(x):
    return float(np.float32(x))


def pos(x):
    return x if x > 0.0 else 0.0


def t_upper(p, nu):
    """The upper p quantile of Student's t: stats.t.isf polished by Newton
    steps on stats.t.sf. (SciPy 1.10's t.isf is off by up to 1e-9 relative for
    degrees of freedom that are not whole; its sf is good to about 1e-16.)"""
    x = stats.t.isf(p, nu)
    for _ in range(3):
        x += (stats.t.sf(x, nu) - p) / stats.t.pdf(x, nu)
    return x


def row(msb, mse, n, ybar, sd3, k, P):
    msb, mse, ybar, sd3 = f32(msb), f32(mse), f32(ybar), f32(sd3)
    a = 1.0 - P / 100.0
    n1, n2 = float(n), 2.0 * n
    c1 = c2 = 0.5
    chi1_lo, chi1_up = stats.chi2.ppf(a / 2, n1), stats.chi2.isf(a / 2, n1)
    chi2_lo, chi2_up = stats.chi2.ppf(a / 2, n2), stats.chi2.isf(a / 2, n2)
    fl, fu = stats.f.ppf(a / 2, n1, n2), stats.f.isf(a / 2, n1, n2)
    G1, H1 = 1 - n1 / chi1_up, n1 / chi1_lo - 1
    G2, H2 = 1 - n2 / chi2_up, n2 / chi2_lo - 1

    # Analytical variance, exact.
    va = (n2 * mse / chi2_up, n2 * mse / chi2_lo)
    # Measurement variance, Graybill and Wang (1980).
    T = c1 * msb + c2 * mse
    vm = (T - math.sqrt(G1**2 * c1**2 * msb**2 + G2**2 * c2**2 * mse**2),
          T + math.sqrt(H1**2 * c1**2 * msb**2 + H2**2 * c2**2 * mse**2))
    # Sampling variance, Ting et al. (1990).
    Ts = c1 * msb - c2 * mse
    G12 = ((fu - 1)**2 - G1**2 * fu**2 - H2**2) / fu
    H12 = ((1 - fl)**2 - H1**2 * fl**2 - G2**2) / fl
    VL = G1**2 * c1**2 * msb**2 + H2**2 * c2**2 * mse**2 + G12 * c1 * c2 * msb * mse
    VU = H1**2 * c1**2 * msb**2 + G2**2 * c2**2 * mse**2 + H12 * c1 * c2 * msb * mse
    if VL < 0 or VU < 0:
        print(f"warning: V_L = {VL}, V_U = {VU} below zero", file=sys.stderr)
    vs = (Ts - math.sqrt(pos(VL)), Ts + math.sqrt(pos(VU)))

    sd = [math.sqrt(pos(lo)) for lo in (va[0], va[1], vm[0], vm[1], vs[0], vs[1])]
    u = sorted([sd[2] * 100 * k / ybar, sd[3] * 100 * k / ybar])
    nu = T**2 / ((c1 * msb)**2 / n1 + (c2 * mse)**2 / n2)
    kt = t_upper(a / 2, nu)
    ukt = kt * sd3 * 100 / ybar
    return [msb, mse, ybar, sd3, n, k, P] + sd + u + [nu, kt, ukt]


def cpp_number(x):
    if isinstance(x, int):
        return str(x)
    text = repr(float(x))
    return text if ("e" in text or "." in text) else text + ".0"


def table():
    lines = []
    for case in CASES:
        values = row(*case[:7])
        lines.append("    // " + case[7])
        lines.append("    {" + ", ".join(cpp_number(v) for v in values) + "},")
    return lines


def recorded_rows(path):
    text = open(path, encoding="utf-8").read()
    block = text.split("// BEGIN reference.py", 1)[1].split("// END reference.py", 1)[0]
    rows = []
    for line in block.splitlines():
        line = line.strip()
        if line.startswith("{"):
            rows.append([float(x) for x in re.findall(r"[-+]?[0-9.]+(?:e[-+]?[0-9]+)?", line)])
    return rows


def check(path):
    recorded = recorded_rows(path)
    fresh = [row(*case[:7]) for case in CASES]
    if len(recorded) != len(fresh):
        print(f"{len(recorded)} rows recorded, {len(fresh)} computed: regenerate the table")
        return 1
    bad = 0
    for i, (r, f) in enumerate(zip(recorded, fresh)):
        for j, (x, y) in enumerate(zip(r, f)):
            if not math.isclose(x, float(y), rel_tol=1e-13, abs_tol=1e-300):
                print(f"row {i + 1} ({CASES[i][7]}), value {j + 1}: recorded {x!r}, SciPy {float(y)!r}")
                bad += 1
    print(f"{len(fresh)} rows checked, {bad} values differ")
    return 1 if bad else 0


def main():
    if stats is None:
        print("SciPy is missing: skipped")
        return 77
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        return check(sys.argv[2])
    print("\n".join(table()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
