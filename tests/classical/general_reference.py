#!/usr/bin/env python3
"""Reference figures for tests/classical/general_test.cpp, by a route of its
own: the analysis-of-variance method (Henderson's method I) with the
expected mean squares taken from the quadratic forms themselves, not from
the closed-form k-coefficients.

Each sum of squares is y'Qy with Q a difference of averaging matrices
(P_sample - P_site and so on). For the nested random model
    y = mu + g_i + s_ij + e_ijk,  V = vg Zg Zg' + vs Zs Zs' + va I,
E(y'Qy) = vg tr(Q Zg Zg') + vs tr(Q Zs Zs') + va tr(Q) (Q annihilates the
mean), so equating the three mean squares with their expectations is a 3 x 3
linear system for (vg, vs, va); without duplicate analyses a 2 x 2 system
for (vg, vs + va). Plain Python, exact fractions for the coefficients.

Run: python3 tests/classical/general_reference.py
"""
from fractions import Fraction as Fr

NITRATE = [(3898, 4139, 4466, 4693), (3910, 3993, 4201, 4126), (5708, 5903, 4061, 3782),
           (5028, 4754, 5450, 5416), (4640, 4401, 4248, 4191), (5182, 5023, 4662, 4839),
           (3028, 3224, 3023, 2901), (3966, 4283, 4131, 3788)]


def tables():
    """Each table: a list of sites, a site a pair of samples, a sample a list of values."""
    yield "nitrate, S2A2 left out", [[[s[0], s[1]], [s[2]]] for s in NITRATE]
    yield "nitrate, S2A2 left out at sites 2, 4, 6, 8", [
        [[s[0], s[1]], [s[2]] if i % 2 else [s[2], s[3]]] for i, s in enumerate(NITRATE)]
    yield "nitrate, S1A1 and S2A1 alone", [[[s[0]], [s[2]]] for s in NITRATE]
    yield "five sites, mixed", [
        [[10.0, 11.5], [12.0]], [[20.0], [17.0, 18.0]], [[5.0, 5.5], [7.0, 6.0]],
        [[14.0], [13.0]], [[9.0, 9.75], [8.5]]]


def figures(table):
    cells = []  # (site, sample) of every value, in order
    y = []
    for i, site in enumerate(table):
        for j, sample in enumerate(site):
            for v in sample:
                cells.append((i, j))
                y.append(Fr(v))
    n = len(y)
    a = len(table)
    r = {(i, j): len(s) for i, site in enumerate(table) for j, s in enumerate(site)}
    ni = {i: sum(len(s) for s in site) for i, site in enumerate(table)}

    def p_sample(u, v):
        return Fr(1, r[cells[u]]) if cells[u] == cells[v] else Fr(0)

    def p_site(u, v):
        return Fr(1, ni[cells[u][0]]) if cells[u][0] == cells[v][0] else Fr(0)

    def p_mean(u, v):
        return Fr(1, n)

    def identity(u, v):
        return Fr(1) if u == v else Fr(0)

    forms = {
        "T": lambda u, v: p_site(u, v) - p_mean(u, v),
        "S": lambda u, v: p_sample(u, v) - p_site(u, v),
        "A": lambda u, v: identity(u, v) - p_sample(u, v),
    }
    df = {"T": a - 1, "S": a, "A": n - 2 * a}
    ms, coef = {}, {}
    for name, q in forms.items():
        if df[name] == 0:
            continue
        ss = sum(q(u, v) * y[u] * y[v] for u in range(n) for v in range(n))
        ms[name] = ss / df[name]
        same_site = sum(q(u, v) for u in range(n) for v in range(n) if cells[u][0] == cells[v][0])
        same_sample = sum(q(u, v) for u in range(n) for v in range(n) if cells[u] == cells[v])
        trace = sum(q(u, u) for u in range(n))
        coef[name] = [same_site / df[name], same_sample / df[name], trace / df[name]]
    mean = sum(y) / n
    if "A" in ms:
        rows = [coef["T"], coef["S"], coef["A"]]
        rhs = [ms["T"], ms["S"], ms["A"]]
        vg, vs, va = solve(rows, rhs)
        return mean, ms, coef, {"vg*": vg, "vs*": vs, "va": va}
    # Without duplicate analyses vs and va enter together: columns vg, vs + va.
    rows = [[coef["T"][0], coef["T"][1]], [coef["S"][0], coef["S"][1]]]
    vg, vm = solve(rows, [ms["T"], ms["S"]])
    return mean, ms, coef, {"vg*": vg, "vm": vm}


def solve(rows, rhs):
    """Gaussian elimination in exact fractions."""
    m = [list(row) + [b] for row, b in zip(rows, rhs)]
    k = len(m)
    for c in range(k):
        p = next(i for i in range(c, k) if m[i][c] != 0)
        m[c], m[p] = m[p], m[c]
        for i in range(k):
            if i != c and m[i][c] != 0:
                f = m[i][c] / m[c][c]
                m[i] = [x - f * z for x, z in zip(m[i], m[c])]
    return [m[i][k] / m[i][i] for i in range(k)]


def main():
    for name, table in tables():
        mean, ms, coef, v = figures(table)
        print(name)
        print("  mean %.17g" % float(mean))
        for key in ms:
            print("  MS_%s %.17g  E(MS_%s) = %s vg + %s vs + %s va" % (
                key, float(ms[key]), key, coef[key][0], coef[key][1], coef[key][2]))
        for key, x in v.items():
            print("  %s %.17g" % (key, float(x)))


if __name__ == "__main__":
    main()
