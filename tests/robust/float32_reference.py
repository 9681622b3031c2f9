#!/usr/bin/env python3
"""Reference values for tests/classical/anova_test.cpp and
tests/robust/rivada_test.cpp.

Both analyses written out again in Python, each single-precision operation
done in double and rounded at once to single precision (struct's 'f'
format). A double result of +, -, *, / or the square root of two floats,
rounded to float, is the correctly rounded float result (double carries more
than twice the bits of float, plus two), so these are the IEEE
single-precision results. The order of every sum is the program's: site
outermost, analysis innermost. Prints each table's results as float bits,
and the passes of every robust level. Run once; the values are in the tests.
"""
import math
import struct

NAN = float("nan")
INF = float("inf")


def f(x):
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(INF, x)


def bits(x):
    return "0x%08xu" % struct.unpack("<I", struct.pack("<f", x))[0]


def add(a, b): return f(a + b)
def sub(a, b): return f(a - b)
def mul(a, b): return f(a * b)


def div(a, b):
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return NAN
        return math.copysign(INF, a) * math.copysign(1.0, b)
    return f(a / b)


def sqrt(a):
    if math.isnan(a) or a < 0.0:
        return NAN
    return f(math.sqrt(a))


def pos(x): return x if x > 0.0 else 0.0


def ln(x):
    return f(math.log(x)) if x > 0.0 else NAN


def median(values):
    """Straight insertion: a value goes in front of the first slot it does
    not exceed; the middle slot, or half the sum of the two middle slots."""
    n = len(values)
    if n < 1:
        return NAN
    ws = []
    for x in values:
        j = 0
        while j < len(ws) and x > ws[j]:
            j += 1
        ws.insert(j, x)
    n2 = n // 2
    if 2 * n2 == n:
        return mul(0.5, add(ws[n2 - 1], ws[n2]))
    return ws[n2]


def anova(data):
    """data[i][j][k]: site i, sample j, analysis k (0-based)."""
    nl, nb, nr = len(data), 2, 2
    r = {}
    batch = [[0.0] * nb for _ in range(nl)]
    batchln = [[0.0] * nb for _ in range(nl)]
    for i in range(nl):
        for j in range(nb):
            a = aln = 0.0
            for k in range(nr):
                a = add(a, data[i][j][k])
                aln = add(aln, ln(data[i][j][k]))
            batch[i][j] = div(a, float(nr))
            batchln[i][j] = div(aln, float(nr))
    labs = [0.0] * nl
    labsln = [0.0] * nl
    for i in range(nl):
        a = aln = 0.0
        for j in range(nb):
            a = add(a, batch[i][j])
            aln = add(aln, batchln[i][j])
        labs[i] = div(a, float(nb))
        labsln[i] = div(aln, float(nb))
    a = 0.0
    for i in range(nl):
        a = add(a, labs[i])
    ybar = div(a, float(nl))
    s = 0.0
    for i in range(nl):
        d = sub(labs[i], ybar)
        s = add(s, mul(d, d))
    ssl = mul(mul(s, float(nr)), float(nb))
    s = sln = 0.0
    for i in range(nl):
        for j in range(nb):
            d = sub(batch[i][j], labs[i])
            s = add(s, mul(d, d))
            d = sub(batchln[i][j], labsln[i])
            sln = add(sln, mul(d, d))
    ssb = mul(float(nr), s)
    ssbln = mul(float(nr), sln)
    s = sln = 0.0
    for i in range(nl):
        for j in range(nb):
            for k in range(nr):
                d = sub(data[i][j][k], batch[i][j])
                s = add(s, mul(d, d))
                d = sub(ln(data[i][j][k]), batchln[i][j])
                sln = add(sln, mul(d, d))
    sse, sseln = s, sln
    msl = div(ssl, float(nl - 1))
    msb = div(ssb, float(nl * (nb - 1)))
    mse = div(sse, float(nl * nb * (nr - 1)))
    msbln = div(ssbln, float(nl * (nb - 1)))
    mseln = div(sseln, float(nl * nb * (nr - 1)))
    se = sqrt(mse)
    sb = sqrt(div(pos(sub(msb, mse)), float(nr)))
    sl = sqrt(div(pos(sub(msl, msb)), float(nb * nr)))
    sm = add(mul(sb, sb), mul(se, se))
    smo = sqrt(sm)
    seln = sqrt(mseln)
    sbln = sqrt(div(pos(sub(msbln, mseln)), float(nr)))
    smln = add(mul(sbln, sbln), mul(seln, seln))
    smoln = sqrt(smln)
    sr = add(add(mul(sl, sl), mul(sb, sb)), mul(se, se))
    smp = add(mul(div(mul(sb, sb), sr), 100.0), mul(div(mul(se, se), sr), 100.0))
    r.update(batch=batch, labs=labs, ybar=ybar, ssl=ssl, ssb=ssb, sse=sse, msl=msl,
             msb=msb, mse=mse, se=se, sb=sb, sl=sl, sm=sm, smo=smo, sr=sr, smp=smp,
             seln=seln, sbln=sbln, smoln=smoln)
    return r


C = 1.5
BETA = f(0.7785)
MAX_PASSES = 100000
REMEMBERED = 16


def winsor(x, b):
    w = x
    if x > b:
        w = b
    if x < -b:
        w = -b
    return w


def repeats(states):
    """Whether the last state equals one of the sixteen before it."""
    now = states[-1]
    for back in range(1, min(REMEMBERED, len(states) - 1) + 1):
        old = states[-1 - back]
        if old[0] == now[0] and all(a == b for a, b in zip(old[1], now[1])):
            return True
    return False


def rivada(data, r):
    nl, nb, nr = len(data), 2, 2
    batch = [row[:] for row in r["batch"]]
    passes = []
    # 1. Analytical level.
    ws = [abs(sub(data[i][j][k], batch[i][j]))
          for i in range(nl) for j in range(nb) for k in range(nr)]
    as_ = median(ws)
    if as_ <= 0.0:
        as_ = sqrt(r["mse"])
    c1 = mul(C, sqrt(div(sub(float(nr), 1.0), float(nr))))
    divisor = mul(mul(mul(float(nr - 1), BETA), float(nb)), float(nl))
    states = [(as_, [x for row in batch for x in row])]
    n = 0
    while not math.isnan(as_):
        as1 = as_
        b = mul(c1, as_)
        sum2 = 0.0
        wbatch = [[0.0] * nb for _ in range(nl)]
        for i in range(nl):
            for j in range(nb):
                for k in range(nr):
                    v = winsor(sub(data[i][j][k], batch[i][j]), b)
                    wbatch[i][j] = add(v, wbatch[i][j])
                    sum2 = add(mul(v, v), sum2)
        as_ = sqrt(div(sum2, divisor))
        for i in range(nl):
            for j in range(nb):
                batch[i][j] = add(batch[i][j], div(wbatch[i][j], float(nr)))
        n += 1
        if as_ == as1 or math.isnan(as_) or n == MAX_PASSES:
            break
        states.append((as_, [x for row in batch for x in row]))
        if repeats(states):
            break
    passes.append(n)
    mse = mul(as_, as_)
    # 2. Sampling level.
    labs = [median(batch[i]) for i in range(nl)]
    ws = [abs(sub(batch[i][j], labs[i])) for i in range(nl) for j in range(nb)]
    as_ = mul(f(1.483), median(ws))
    if as_ <= 0.0:
        as_ = sqrt(div(r["msb"], float(nr)))
    c2 = mul(C, sqrt(div(sub(float(nb), 1.0), float(nb))))
    divisor = mul(float(nb - 1), mul(float(nl), BETA))
    states = [(as_, labs[:])]
    n = 0
    while not math.isnan(as_):
        as1 = as_
        b = mul(c2, as_)
        sum2 = 0.0
        wlab = [0.0] * nl
        for i in range(nl):
            for j in range(nb):
                v = winsor(sub(batch[i][j], labs[i]), b)
                wlab[i] = add(v, wlab[i])
                sum2 = add(mul(v, v), sum2)
        for i in range(nl):
            labs[i] = add(labs[i], div(wlab[i], float(nb)))
        as_ = sqrt(div(sum2, divisor))
        n += 1
        if as_ == as1 or math.isnan(as_) or n == MAX_PASSES:
            break
        states.append((as_, labs[:]))
        if repeats(states):
            break
    passes.append(n)
    msb = mul(mul(float(nr), as_), as_)
    # 3. Geochemical level.
    am = median(labs)
    ws = [abs(sub(labs[i], am)) for i in range(nl)]
    as_ = mul(f(1.483), median(ws))
    if as_ <= 0.0:
        as_ = sqrt(div(r["msl"], float(nb * nr)))
    fnl = float(nl)
    c3 = mul(C, sqrt(div(sub(fnl, 1.0), fnl)))
    divisor = mul(BETA, float(nl - 1))
    states = [(as_, [am])]
    n = 0
    while not math.isnan(as_):
        as1 = as_
        b = mul(c3, as_)
        sum1 = sum2 = 0.0
        for i in range(nl):
            v = winsor(sub(labs[i], am), b)
            sum1 = add(v, sum1)
            sum2 = add(mul(v, v), sum2)
        as_ = sqrt(div(sum2, divisor))
        am = add(am, div(sum1, fnl))
        if div(abs(sub(as_, as1)), as_) < f(1.0e-7):
            as1 = as_
        n += 1
        if as_ == as1 or math.isnan(as_) or n == MAX_PASSES:
            break
        states.append((as_, [am]))
        if repeats(states):
            break
    passes.append(n)
    msl = mul(float(nb), mul(mul(as_, as_), float(nr)))
    se = sqrt(mse)
    sb = sqrt(div(pos(sub(msb, mse)), float(nr)))
    sl = sqrt(div(pos(sub(msl, msb)), float(nb * nr)))
    sm = add(mul(se, se), mul(sb, sb))
    smo = sqrt(sm)
    return dict(passes=passes, am=am, mse=mse, msb=msb, msl=msl, se=se, sb=sb, sl=sl,
                sm=sm, smo=smo)


def sites(rows):
    return [[[f(s[0]), f(s[1])], [f(s[2]), f(s[3])]] for s in rows]


TABLES = {
    "worked example": [[1, 2, 3, 4], [11, 12, 13, 14], [21, 22, 23, 24], [31, 32, 33, 34]],
    "duplicates agree": [[1, 1, 3, 3], [5, 5, 6, 6]],
    "sampling fall-back": [[10, 12, 10, 12], [20, 22, 20, 22], [30, 32, 30, 32]],
    "identical analyses": [[1, 1, 3, 3], [5, 5, 6, 6], [9, 9, 7, 7]],
    "one site": [[10, 12, 14, 15]],
    "NaN value": [[1, 2, 3, 4], [11, NAN, 13, 14], [21, 22, 23, 24]],
    "analytical cycle": [
        [2.93571, 4.22161, 2.45117, 4.97317], [9.89832, 8.26591, 12.7442, 9.68177],
        [2.72463, 2.29477, 1.90149, 3.06075], [1.441, 0.174193, 2.22653, 2.57243],
        [1.48755, 1.45426, 1.60924, 1.79658], [3.22257, 3.66809, 3.44637, 4.11348],
        [1.07015, 1.34852, 0.844802, 1.17021], [2.38257, 2.30218, 1.74659, 2.49454],
        [12.1811, 9.05022, 11.1527, 10.8263], [0.923026, 0.756445, 0.571656, 0.887795]],
    "sampling cycle": [[13.9, 12.1, 32.3, 36.3], [195, 21, 14.8, 18.4], [8.04, 10.3, 10, 133],
                       [13.3, 14.1, 13, 14.9]],
    "geochemical cycle": [[0.3569, 0.5738, 0.8661, 1.037], [0.6851, 0.6045, 1.432, 1.058],
                          [0.08454, 0.1553, 0.07622, 0.1045], [0.5751, 0.6085, 0.771, 0.769]],
}

if __name__ == "__main__":
    for name, rows in TABLES.items():
        data = sites(rows)
        r = anova(data)
        print(name)
        print("  classical:", " ".join("%s=%s" % (k, bits(r[k])) for k in
              ("ybar", "msl", "msb", "mse", "se", "sb", "sl", "sm", "smo", "sr", "smp")))
        if len(data) > 0:
            q = rivada(data, r)
            print("  robust: passes=%s" % q["passes"],
                  " ".join("%s=%s" % (k, bits(q[k])) for k in
                           ("am", "mse", "msb", "msl", "se", "sb", "sl", "sm", "smo")))
