#!/usr/bin/env python3
"""The general classical and robust estimators beside R's lme4, on generated
unbalanced tables of known components: a check of each component's order of
size, not of equality (the program's classical estimator is the ANOVA-type
one, lme4's is REML, and they differ on unbalanced tables by design).

usage: lme4_check.py [--rscript RSCRIPT] PROGRAM...

The reference figures come from lme4_fit.R beside this file: a REML fit of
value ~ 1 + (1 | site / sample) by lme4 (Bates, Maechler, Bolker and Walker,
Journal of Statistical Software 67(1), 2015; Debian's r-cran-lme4), run here
on the very tables (long layout, the same text) that the program reads.
Exit status 77 (skipped) where Rscript or lme4 is missing.

For every table: the classical SD of each component (geochemical, sampling,
analytical, and the measurement SD) within 25 % of lme4's, and the robust one
within 25 % too (clean normal tables, where the robust figures estimate the
same SDs); a component whose true variance is under a tenth of the
measurement variance is checked only for staying small (under half the true
measurement SD) in both programs: there the two estimators part by design
(the ANOVA-type one truncates a negative variance at zero, REML finds the
boundary on its own way). The tables have 60 sites or more and fixed seeds, so the
figures are the same in every run; the table of figures is printed.
"""
import argparse
import csv
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_cases import program_command  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOLERANCE = 0.25
COMPONENTS = ('geochemical', 'sampling', 'analytical', 'measurement')

# name, sites, layout of a site, mean, true SDs (geochemical, sampling,
# analytical), seed. The layouts: 'three' S1A1 S1A2 S2A1; 'mix' the first
# half of the sites three values, the others four; 'lost' four values with
# one analysis in ten lost at random (a sample keeps at least one, so sites
# of two, three and four values mix).
CASES = (
    ('three_60', 60, 'three', 100.0, (10.0, 3.0, 1.5), 11),
    ('mix_60', 60, 'mix', 50.0, (4.0, 2.0, 2.0), 12),
    ('lost_120', 120, 'lost', 20.0, (2.0, 1.0, 0.8), 13),
    ('three_200', 200, 'three', 5.0, (1.0, 0.5, 0.5), 14),
    ('three_60_small_sampling', 60, 'three', 30.0, (5.0, 0.2, 1.0), 15),
    ('mix_60_small_analytical', 60, 'mix', 30.0, (3.0, 2.0, 0.3), 16),
)


def generate(name, sites, layout, mean, sds, seed):
    """The rows (site, sample, rep, value text) of a table of known components."""
    rnd = random.Random(seed)
    rows = []
    for i in range(sites):
        site = 'P%03d' % (i + 1)
        g = rnd.gauss(0, sds[0])
        for j in (1, 2):
            s = rnd.gauss(0, sds[1])
            reps = [1, 2]
            if layout == 'three' or (layout == 'mix' and i < sites // 2):
                reps = [1, 2] if j == 1 else [1]
            values = [(k, mean + g + s + rnd.gauss(0, sds[2])) for k in reps]
            if layout == 'lost' and rnd.random() < 0.2:
                values.pop(rnd.randrange(2))
            rows += [(site, j, k, '%.6f' % v) for k, v in values]
    return rows


def tiny(sds, c):
    """A component too small for its SD to be compared: its true variance
    under a tenth of the measurement variance."""
    g, s, a = (x * x for x in sds)
    m = s + a
    return {'geochemical': g, 'sampling': s, 'analytical': a, 'measurement': m}[c] < 0.1 * m


def small(x, meas):
    """Staying small: under half the measurement SD."""
    return x < 0.5 * meas


def have_lme4(rscript):
    if shutil.which(rscript) is None:
        return False
    p = subprocess.run([rscript, '-e', 'suppressMessages(library(lme4))'],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return p.returncode == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--rscript', default='Rscript')
    ap.add_argument('program', nargs='+')
    args = ap.parse_args()
    if not have_lme4(args.rscript):
        print('lme4_check: Rscript with lme4 is not installed (Debian: r-base-core r-cran-lme4); skipped')
        return 77
    program = program_command(args.program)
    work = tempfile.mkdtemp(prefix='lme4-')
    try:
        return check(program, args.rscript, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check(program, rscript, work):
    tables = []
    for name, sites, layout, mean, sds, seed in CASES:
        path = os.path.join(work, name + '.csv')
        with open(path, 'w', newline='') as f:
            f.write('Site,Sample,Rep,X\n')
            f.write(''.join('%s,%d,%d,%s\n' % r for r in generate(name, sites, layout, mean, sds, seed)))
        tables.append(path)

    p = subprocess.run([rscript, os.path.join(HERE, 'lme4_fit.R')] + tables,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if p.returncode != 0:
        print('lme4_fit.R failed (status %d):\n%s' % (p.returncode, p.stderr.decode('utf-8', 'replace')))
        return 1
    lme4 = {}
    for row in csv.DictReader(p.stdout.decode().splitlines()):
        f = {c: float(row['sd_' + c]) for c in COMPONENTS[:3]}
        f['measurement'] = math.hypot(f['sampling'], f['analytical'])
        f['mean'] = float(row['mean'])
        f['singular'] = row['singular']
        lme4[row['table'][:-4]] = f

    failures = []
    lines = []
    for (name, sites, layout, mean, sds, seed), path in zip(CASES, tables):
        out = os.path.join(work, name + '.out')
        r = subprocess.run(program + ['-q', '-o', out, path], cwd=work,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        if r.returncode != 0:
            failures.append('%s: status %d: %s' % (name, r.returncode, r.stderr.decode('utf-8', 'replace')))
            continue
        with open(os.path.join(out, 'summary.csv'), newline='') as f:
            row = next(csv.DictReader(f))
        ours = {k: {c: float(row['%s_sd_%s' % (k, c)]) for c in COMPONENTS} for k in 'cr'}
        ref = lme4[name]
        truth = dict(zip(COMPONENTS, sds + (math.hypot(sds[1], sds[2]),)))
        lines.append('%s (%d sites, %s design%s, %s)' % (
            name, sites, row.get('design', '?'), ', lme4 singular fit' if ref['singular'] == 'yes' else '',
            'mean: ours %.4g, lme4 %.4g' % (float(row['c_mean']), ref['mean'])))
        for c in COMPONENTS:
            rc = ours['c'][c] / ref[c] if ref[c] > 0 else math.nan
            rr = ours['r'][c] / ref[c] if ref[c] > 0 else math.nan
            if tiny(sds, c):
                verdict = 'small'
                for who, x in (('classical', ours['c'][c]), ('robust', ours['r'][c]), ('lme4', ref[c])):
                    if not small(x, truth['measurement']):
                        failures.append('%s %s: %s SD %.4g is not small (true %.4g, measurement %.4g)'
                                        % (name, c, who, x, truth[c], truth['measurement']))
            else:
                verdict = 'within %d %%' % round(TOLERANCE * 100)
                for who, ratio in (('classical', rc), ('robust', rr)):
                    if not abs(ratio - 1) <= TOLERANCE:
                        failures.append('%s %s: %s / lme4 = %.3f' % (name, c, who, ratio))
            lines.append('  %-12s true %8.4f  classical %8.4f  robust %8.4f  lme4 %8.4f  c/lme4 %.3f  r/lme4 %.3f  %s'
                         % (c, truth[c], ours['c'][c], ours['r'][c], ref[c], rc, rr, verdict))
    print('Standard deviations: this program (classical, robust) and lme4 (REML), lme4_fit.R')
    print('\n'.join(lines))
    if failures:
        print('FAILED:\n  ' + '\n  '.join(failures))
        return 1
    print('lme4_check: every component of the order of size of lme4\'s')
    return 0


if __name__ == '__main__':
    sys.exit(main())
