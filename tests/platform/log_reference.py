#!/usr/bin/env python3
"""Reference values of the natural logarithm for tests/platform/fpenv_test.cpp.

For each float argument (given by its bits), ln(x) is computed with mpmath at
200 bits and rounded once, to nearest, to 24 significant bits: the correctly
rounded single-precision logarithm. It is checked against a second way, the
decimal module's ln at 60 digits, rounded by comparing with the neighbouring
floats. Prints one table row a value. Run once; the rows are in the test.
"""
import struct
from decimal import Decimal, getcontext
from fractions import Fraction

import mpmath

ARGS = [
    0x3f800000,  # 1
    0x40000000,  # 2
    0x3f000000,  # 0.5
    0x41200000,  # 10
    0x402df854,  # 2.7182817, the float below e
    0x3f800001,  # 1 + 2^-23
    0x3f7fffff,  # 1 - 2^-24
    0x449a522b,  # 1234.5677
    0x7f7fffff,  # largest float
    0x00800000,  # smallest normal
    0x000116c2,  # 1e-40, subnormal
    0x00000001,  # smallest subnormal
]


def f32(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def bits32(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def by_mpmath(x):
    mpmath.mp.prec = 200
    y = mpmath.log(mpmath.mpf(x))
    with mpmath.workprec(24):
        r = +y
    return bits32(float(r))


def by_decimal(x):
    getcontext().prec = 60
    y = Fraction(Decimal(x).ln())
    c = bits32(float(y))
    best = None
    for b in (b for b in (c - 1, c, c + 1) if b >= 0):
        d = abs(Fraction(f32(b)) - y)
        if best is None or d < best[0]:
            best = (d, b)
    return best[1]


for a in ARGS:
    x = f32(a)
    r = by_mpmath(x)
    assert r == by_decimal(x), hex(a)
    print("      {0x%08xu, 0x%08xu},  // ln(%.9g) = %.9g" % (a, r, x, f32(r)))
