#!/usr/bin/env python3
"""Reference values of the intervals of the general designs, with SciPy.

An independent computation of the figures of src/intervals/general_ci.cpp
from the classical general mean squares: the exact chi-square interval of the
analytical variance (df_A degrees of freedom), Graybill and Wang's (1980)
interval of the measurement variance MS_S / k1 + (1 - 1/k1) MS_A, Ting et
al.'s (1990) interval of the sampling variance (MS_S - MS_A) / k1, both with
n1 = df_S and n2 = df_A, the Welch-Satterthwaite degrees of freedom and the t
quantile; without duplicate analyses (df_A = 0) the exact chi-square interval
of MS_S with df_S degrees of freedom and nu = df_S. Quantiles from
scipy.stats.

usage:
  general_reference.py            prints the rows of the table in general_ci_test.cpp
  general_reference.py --check F  compares the rows recorded in F (between
                                  "// BEGIN general_reference.py" and
                                  "// END general_reference.py") with a new
                                  computation; exit 0 when they agree to 1e-13
                                  relative, 1 when not, 77 when SciPy is missing

The nitrate rows hold the classical general figures of the bundled example
with values left out (tests/classical/general_reference.py).
"""
import math
import re
import sys

try:
    from scipy import stats
except ImportError:  # pragma: no cover
    stats = None

NAN = float("nan")

# (MS_S, df_S, MS_A, df_A, k1, mean, vm, k, P, comment)
CASES = [
    (324767.95833333331, 8, 24961.125, 8, 4.0 / 3.0, 4388.416666666667, 249816.25, 2.0, 95.0,
     "nitrate, S2A2 left out (three-value design)"),
    (545110.39583333337, 8, 22786.708333333332, 12, 5.0 / 3.0, 4317.4642857142853, 336180.92083333335, 2.0, 95.0,
     "nitrate, S2A2 left out at sites 2, 4, 6, 8 (mix)"),
    (13.0, 30, 4.0, 30, 4.0 / 3.0, 100.0, 10.75, 2.0, 95.0, "the header's example, three-value design"),
    (1.5, 10, 2.5, 10, 4.0 / 3.0, 5.0, 2.5, 2.0, 95.0, "MS_S < MS_A: sampling estimate below zero"),
    (7.0, 3, 3.0, 2, 1.6, -12.0, 5.5, 1.0, 50.0, "negative mean, P = 50"),
    (234332.0, 8, NAN, 0, 1.0, 4350.125, 234332.0, 2.0, 95.0, "nitrate, duplicate samples alone"),
    (9.0, 30, NAN, 0, 1.0, 50.0, 9.0, 2.0, 99.0, "duplicate samples alone, P = 99"),
]


def pos(x):
    return x if x > 0.0 else 0.0


def t_upper(p, nu):
    """The upper p quantile of Student's t: stats.t.isf polished by Newton
    steps on stats.t.sf (as in reference.py)."""
    x = stats.t.isf(p, nu)
    for _ in range(3):
        x += (stats.t.sf(x, nu) - p) / stats.t.pdf(x, nu)
    return x


def row(ms_s, df_s, ms_a, df_a, k1, mean, vm, k, P):
    a = 1.0 - P / 100.0
    n1, n2 = float(df_s), float(df_a)
    chi1_lo, chi1_up = stats.chi2.ppf(a / 2, n1), stats.chi2.isf(a / 2, n1)
    if df_a == 0:
        sd_a = [NAN, NAN]
        sd_s = [NAN, NAN]
        sd_m = [math.sqrt(n1 * ms_s / chi1_up), math.sqrt(n1 * ms_s / chi1_lo)]
        nu = n1
    else:
        c1, c2m, c2s = 1.0 / k1, 1.0 - 1.0 / k1, 1.0 / k1
        chi2_lo, chi2_up = stats.chi2.ppf(a / 2, n2), stats.chi2.isf(a / 2, n2)
        fl, fu = stats.f.ppf(a / 2, n1, n2), stats.f.isf(a / 2, n1, n2)
        G1, H1 = 1 - n1 / chi1_up, n1 / chi1_lo - 1
        G2, H2 = 1 - n2 / chi2_up, n2 / chi2_lo - 1
        sd_a = [math.sqrt(n2 * ms_a / chi2_up), math.sqrt(n2 * ms_a / chi2_lo)]
        T = c1 * ms_s + c2m * ms_a
        sd_m = [math.sqrt(pos(T - math.sqrt(G1**2 * c1**2 * ms_s**2 + G2**2 * c2m**2 * ms_a**2))),
                math.sqrt(pos(T + math.sqrt(H1**2 * c1**2 * ms_s**2 + H2**2 * c2m**2 * ms_a**2)))]
        Ts = c1 * ms_s - c2s * ms_a
        G12 = ((fu - 1)**2 - G1**2 * fu**2 - H2**2) / fu
        H12 = ((1 - fl)**2 - H1**2 * fl**2 - G2**2) / fl
        VL = G1**2 * c1**2 * ms_s**2 + H2**2 * c2s**2 * ms_a**2 + G12 * c1 * c2s * ms_s * ms_a
        VU = H1**2 * c1**2 * ms_s**2 + G2**2 * c2s**2 * ms_a**2 + H12 * c1 * c2s * ms_s * ms_a
        sd_s = [math.sqrt(pos(Ts - math.sqrt(pos(VL)))), math.sqrt(pos(Ts + math.sqrt(pos(VU))))]
        nu = T**2 / ((c1 * ms_s)**2 / n1 + (c2m * ms_a)**2 / n2)
    u = sorted([sd_m[0] * 100 * k / mean, sd_m[1] * 100 * k / mean])
    kt = t_upper(a / 2, nu)
    ukt = kt * math.sqrt(vm) * 100 / mean
    return [ms_s, df_s, ms_a, df_a, k1, mean, vm, k, P] + sd_a + sd_m + sd_s + u + [nu, kt, ukt]


def cpp_number(x):
    if isinstance(x, int):
        return str(x)
    if math.isnan(x):
        return "nan"
    text = repr(float(x))
    return text if ("e" in text or "." in text) else text + ".0"


def table():
    lines = []
    for case in CASES:
        lines.append("    // " + case[9])
        lines.append("    {" + ", ".join(cpp_number(v) for v in row(*case[:9])) + "},")
    return lines


NUMBER = r"nan|[-+]?[0-9.]+(?:e[-+]?[0-9]+)?"


def recorded_rows(path):
    text = open(path, encoding="utf-8").read()
    block = text.split("// BEGIN general_reference.py", 1)[1].split("// END general_reference.py", 1)[0]
    rows = []
    for line in block.splitlines():
        line = line.strip()
        if line.startswith("{"):
            rows.append([float(x) for x in re.findall(NUMBER, line)])
    return rows


def same(x, y):
    if math.isnan(x) or math.isnan(y):
        return math.isnan(x) and math.isnan(y)
    return math.isclose(x, y, rel_tol=1e-13, abs_tol=1e-300)


def check(path):
    recorded = recorded_rows(path)
    fresh = [row(*case[:9]) for case in CASES]
    if len(recorded) != len(fresh):
        print(f"{len(recorded)} rows recorded, {len(fresh)} computed: regenerate the table")
        return 1
    bad = 0
    for i, (r, f) in enumerate(zip(recorded, fresh)):
        if len(r) != len(f):
            print(f"row {i + 1}: {len(r)} values recorded, {len(f)} computed")
            bad += 1
            continue
        for j, (x, y) in enumerate(zip(r, f)):
            if not same(x, float(y)):
                print(f"row {i + 1} ({CASES[i][9]}), value {j + 1}: recorded {x!r}, SciPy {float(y)!r}")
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
