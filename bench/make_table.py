#!/usr/bin/env python3
"""Write a made-up duplicate-sampling table for the benchmarks.

    make_table.py --sites N --vars M --seed S > table.csv

The table has the layout the program reads: a header line
"Cu,Pb,Zn,V4,...,VM,Site,Label", then four lines a site (sample 1
analysis 1, sample 1 analysis 2, sample 2 analysis 1, sample 2 analysis 2),
each "v1,...,vM,site,label". The values look like field data:

  - every variable has its own scale (0.01 to 10000) and a lognormal spread
    of the site levels;
  - each of the two samples of a site scatters around the site level by a
    multiplicative sampling error (10 to 30 %), each analysis around its
    sample by an analytical error (2 to 10 %);
  - a few percent of the values are outliers (3 to 10 times too high),
    some variables have a rare zero (below detection);
  - values are written with 3 to 6 significant digits, now and then in
    exponent form (1.23e3, 4.5E-02).

With --three-values every site's S2A2 value is left out (the three-value
design: an empty cell); with --long the table is in the long layout, one
row an analysis "Site,Sample,Analysis,v1,...,vM" (a three-value table's
S2A2 rows not written at all). The values are the same in every form.

The same arguments always give the same bytes (Python 3 standard library
only). The program takes at most 2000 sites and 499 variables; larger
tables are written all the same, to try its checks.
"""

import argparse
import math
import random
import sys

# Exponent forms that turn up in exported tables, chosen at random.
EXPONENT_STYLES = ("e", "E", "e+", "E+")


def variable_names(m):
    names = ["Cu", "Pb", "Zn"][:m]
    names += ["V%d" % k for k in range(len(names) + 1, m + 1)]
    return names


class Variable:
    """The made-up properties of one measured variable."""

    def __init__(self, rng):
        # 1. scale and spread between sites
        self.scale = 10.0 ** rng.uniform(-2.0, 4.0)
        self.sigma_site = rng.uniform(0.3, 1.2)
        # 2. relative sampling and analytical errors (as log-scale sd)
        self.sigma_sample = rng.uniform(0.10, 0.30)
        self.sigma_analysis = rng.uniform(0.02, 0.10)
        # 3. outliers: single values, and now and then a whole sample
        self.outlier_share = rng.uniform(0.0, 0.04)
        self.sample_outlier_share = rng.uniform(0.0, 0.02)
        # 4. zeros: most variables have none
        self.zero_share = rng.choice((0.0, 0.0, 0.0, 0.001, 0.005))
        # 5. digits the laboratory reports, and how often in exponent form
        self.digits = rng.randint(3, 6)
        self.exponent_share = rng.choice((0.0, 0.0, 0.002, 0.02))


def fixed_text(x, digits):
    """x with the given number of significant digits, without exponent."""
    if x == 0.0:
        return "0"
    decimals = digits - 1 - math.floor(math.log10(x))
    if decimals >= 0:
        return "%.*f" % (decimals, x)
    return "%d" % round(x, decimals)


def exponent_text(x, digits, rng):
    """x in exponent form: 1.23e+03 becomes 1.23e3, 1.23E+03 or the like."""
    mantissa, exponent = ("%.*e" % (digits - 1, x)).split("e")
    sign = "-" if exponent.startswith("-") else ""
    power = exponent.lstrip("+-").lstrip("0") or "0"
    style = rng.choice(EXPONENT_STYLES)
    letter = style[0]
    if not sign and style.endswith("+"):
        sign = "+"
    return mantissa + letter + sign + power


def value_text(x, v, rng):
    if x != 0.0 and rng.random() < v.exponent_share:
        return exponent_text(x, v.digits, rng)
    return fixed_text(x, v.digits)


def site_lines(site, variables, rng):
    """The four lines of one site, as lists of fields."""
    columns = []
    for v in variables:
        level = v.scale * math.exp(rng.gauss(0.0, v.sigma_site))
        values = []
        for _sample in range(2):
            sample = level * math.exp(rng.gauss(0.0, v.sigma_sample))
            if rng.random() < v.sample_outlier_share:
                sample *= rng.uniform(3.0, 10.0)
            for _analysis in range(2):
                x = sample * math.exp(rng.gauss(0.0, v.sigma_analysis))
                if rng.random() < v.outlier_share:
                    x *= rng.uniform(3.0, 10.0)
                if rng.random() < v.zero_share:
                    x = 0.0
                values.append(value_text(x, v, rng))
        columns.append(values)
    lines = []
    for position in range(4):
        sample, analysis = position // 2 + 1, position % 2 + 1
        fields = [column[position] for column in columns]
        fields.append(str(site))
        fields.append("S%d_S%dA%d" % (site, sample, analysis))
        lines.append(fields)
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sites", type=int, required=True, help="number of sites (four lines each)")
    parser.add_argument("--vars", type=int, required=True, help="number of variables")
    parser.add_argument("--seed", type=int, default=1, help="seed of the generator (default 1)")
    parser.add_argument("--crlf", action="store_true", help="end lines with CR LF instead of LF")
    parser.add_argument("--three-values", action="store_true", help="leave every S2A2 value out")
    parser.add_argument("--long", action="store_true", help="one row an analysis (the long layout)")
    args = parser.parse_args()
    if args.sites < 0 or args.vars < 0:
        parser.error("--sites and --vars must not be negative")

    # 1. one generator for the variables' properties, one for the values, so
    #    that a table with more sites keeps the same variables.
    rng = random.Random(args.seed)
    variables = [Variable(rng) for _ in range(args.vars)]
    values_rng = random.Random(rng.getrandbits(64))

    # 2. header and data lines, written as bytes so the line ends are exact.
    end = b"\r\n" if args.crlf else b"\n"
    out = sys.stdout.buffer
    if args.long:
        header = ["Site", "Sample", "Analysis"] + variable_names(args.vars)
    else:
        header = variable_names(args.vars) + ["Site", "Label"]
    out.write(",".join(header).encode("ascii") + end)
    for site in range(1, args.sites + 1):
        for position, fields in enumerate(site_lines(site, variables, values_rng)):
            three = args.three_values and position == 3
            if args.long:
                if three:
                    continue
                fields = [str(site), str(position // 2 + 1), str(position % 2 + 1)] + fields[:-2]
            elif three:
                fields = [""] * (len(fields) - 2) + fields[-2:]
            out.write(",".join(fields).encode("ascii") + end)
    out.flush()


if __name__ == "__main__":
    main()
