#!/usr/bin/env python3
"""The command line on tables of every design (two samples of two analyses
at every site, or not): what it reads, what it refuses, and the figures.

usage: design_cases.py PROGRAM... EXAMPLE_TABLE

  - the nitrate example with every S2A2 value left out gives the figures of
    the general classical estimators worked out by hand (s_anal 157.991,
    s_samp 474.189, s_geo 596.124, s_meas 499.816, mean 4388.417);
  - a three-value table in the stacked, the wide and the long layout (rows
    shuffled) gives the same files, byte for byte;
  - a balanced variable beside an unbalanced one gives the files it gives
    alone (the dialogue's analysis, byte for byte);
  - extended balanced tables (3 x 2, 2 x 3, 3 x 3, 5 x 5, 4 x 2) against a nested
    ANOVA computed here in double precision (independent of the program:
    the textbook balanced formulas, SS_T = b r sum (M_i - m)^2, SS_S = r sum
    (m_ij - M_i)^2, SS_A = sum (y_ijk - m_ij)^2, s_A^2 = MS_A, s_S^2 =
    (MS_S - MS_A) / r, s_G^2 = (MS_T - MS_S) / (b r));
  - summary.csv agrees with resultsX.txt for every design;
  - each note and refusal of the designs: status, and the words.
"""
import csv
import io
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_cases import program_command, read  # noqa: E402
from cli_cases import check_summary as check_summary_2x2, printed_figures  # noqa: E402


def check_summary(folder):
    """summary.csv beside resultsX.txt. The outliers' own check is of the 2 x 2
    design (a pair's residuals are half its difference): the general
    estimators list none (their counts are empty), and a sample of three
    analyses or a site of three samples has residuals of its own."""
    return [d for d in check_summary_2x2(folder) if 'outlier' not in d]


def run(program, args, cwd):
    p = subprocess.run(program + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return p.returncode, p.stdout.decode('utf-8', 'replace'), p.stderr.decode('utf-8', 'replace')


def write(folder, name, text):
    with open(os.path.join(folder, name), 'w', newline='') as f:
        f.write(text)
    return name


def files(folder, leave_out=(b'summary.json', b'report.html', b'.velmaro-results')):
    out = {}
    for n in sorted(os.listdir(folder.encode())):
        if n not in leave_out:
            out[n] = read(os.path.join(folder.encode(), n))
    return out


def figures(folder):
    """The printed figures of each variable: {label: [values]} of both blocks."""
    return printed_figures(read(os.path.join(folder, 'resultsX.txt')))


def nitrate_three_values(program, work, example):
    rows = list(csv.reader(open(example, newline='')))
    out = [rows[0]]
    for k, r in enumerate(rows[1:]):
        if k % 4 == 3:
            r = [''] + r[1:]
        out.append(r)
    text = '\n'.join(','.join(r) for r in out) + '\n'
    name = write(work, 'nitrate3.csv', text)
    status, stdout, stderr = run(program, ['-q', '-o', 'n3', name], work)
    if status != 0:
        return ['status %d: %s' % (status, stderr)]
    fig = figures(os.path.join(work, 'n3'))[0]
    want = {'sd_geochemical': 596.124, 'sd_sampling': 474.189, 'sd_analytical': 157.991,
            'sd_measurement': 499.816, 'mean': 4388.417}
    diffs = []
    for col, value in want.items():
        got = float(fig['c_' + col])
        if abs(got - value) > 5e-4 * max(1.0, abs(value)) / 100:
            diffs.append('%s: %s, not %s' % (col, fig['c_' + col], value))
    # The design's columns, after all others: the pure three-value design has
    # k1 = 4/3, k2 = 5/3, k3 = 3.
    rows = list(csv.DictReader(io.StringIO(read(os.path.join(work, 'n3', 'summary.csv')).decode())))
    header = read(os.path.join(work, 'n3', 'summary.csv')).decode().split('\n')[0].split(',')
    if header[-6:] != ['design', 'sites_used', 'values_used', 'k1', 'k2', 'k3']:
        diffs.append('summary.csv ends with %r' % header[-6:])
    row = rows[0]
    got = (row['design'], row['sites_used'], row['values_used'])
    if got != ('unbalanced', '8', '24'):
        diffs.append('summary.csv design, sites_used, values_used: %r' % (got,))
    for col, value in (('k1', 4 / 3), ('k2', 5 / 3), ('k3', 3.0)):
        if abs(float(row[col]) - value) > 1e-6:
            diffs.append('summary.csv %s = %s' % (col, row[col]))
    html = read(os.path.join(work, 'n3', 'report.html')).decode()
    if ('<small class="design">unbalanced: 2 samples a site' not in html or '<b>Designs.</b>' not in html
            or '24 values \u00b7 k1 = 1.333, k2 = 1.667, k3 = 3' not in html):
        diffs.append('report.html does not name the design in the heading and the guide')
    return diffs + check_summary(os.path.join(work, 'n3'))


def three_value_data(rnd, sites=9, names=('Cu', 'Pb')):
    data = {}
    for i in range(sites):
        s = 'S%02d' % (i + 1)
        for v in names:
            centre = rnd.uniform(20, 80)
            vals = []
            for j in range(2):
                m = centre + rnd.gauss(0, 3)
                vals.append([round(m + rnd.gauss(0, 1), 3) for _ in range(2)])
            # Three values a site, and one site of four.
            if i != 4:
                vals[1][1] = None
            data[(s, v)] = vals
    return [('S%02d' % (i + 1)) for i in range(sites)], list(names), data


def cell(x):
    return '' if x is None else repr(x)


def layouts_alike(program, work):
    rnd = random.Random(7)
    sites, names, data = three_value_data(rnd)
    stacked = [','.join(names) + ',Site']
    for s in sites:
        for j in range(2):
            for k in range(2):
                stacked.append(','.join(cell(data[(s, v)][j][k]) for v in names) + ',' + s)
    wide = ['Site,' + ','.join('%s_S%dA%d' % (v, j + 1, k + 1) for v in names for j in range(2) for k in range(2))]
    for s in sites:
        wide.append(s + ',' + ','.join(cell(data[(s, v)][j][k]) for v in names for j in range(2) for k in range(2)))
    long_rows = []
    for s in sites:
        for j in range(2):
            for k in range(2):
                vals = [data[(s, v)][j][k] for v in names]
                if all(x is None for x in vals):
                    continue  # the row is not there at all
                long_rows.append('%s;%s;%s;%s' % (s, 'AB'[j], k + 1, ';'.join(cell(x).replace('.', ',') for x in vals)))
    rnd.shuffle(long_rows)
    longt = ['Site;Sample;Replicate;' + ';'.join(names)] + long_rows
    out = {}
    diffs = []
    for name, text in (('stacked.csv', stacked), ('wide.csv', wide), ('long.csv', longt)):
        write(work, name, '\n'.join(text) + '\n')
        status, stdout, stderr = run(program, ['-q', '-o', name + '.out', name], work)
        if status != 0:
            diffs.append('%s: status %d: %s' % (name, status, stderr))
            continue
        out[name] = files(os.path.join(work, name + '.out'), leave_out=(b'summary.json', b'report.html',
                                                                          b'summary.csv', b'.velmaro-results'))
    if len(out) == 3:
        for name in ('wide.csv', 'long.csv'):
            if out[name] != out['stacked.csv']:
                differ = [n for n in out['stacked.csv'] if out[name].get(n) != out['stacked.csv'][n]]
                diffs.append('%s differs from the stacked table in %s' % (name, differ))
        diffs += check_summary(os.path.join(work, 'stacked.csv.out'))
    return diffs


def balanced_beside_unbalanced(program, work):
    rnd = random.Random(11)
    sites, names, data = three_value_data(rnd, names=('Pb',))
    rows_both = ['Cu,Pb,Site']
    rows_cu = ['Cu,Site']
    for s in sites:
        for j in range(2):
            for k in range(2):
                cu = round(rnd.uniform(10, 20), 2)
                rows_both.append('%r,%s,%s' % (cu, cell(data[(s, 'Pb')][j][k]), s))
                rows_cu.append('%r,%s' % (cu, s))
    write(work, 'both.csv', '\n'.join(rows_both) + '\n')
    write(work, 'cu.csv', '\n'.join(rows_cu) + '\n')
    diffs = []
    for name in ('both.csv', 'cu.csv'):
        status, _, stderr = run(program, ['-q', '-o', name + '.out', name], work)
        if status != 0:
            diffs.append('%s: status %d: %s' % (name, status, stderr))
    if diffs:
        return diffs
    both = files(os.path.join(work, 'both.csv.out'))
    cu = files(os.path.join(work, 'cu.csv.out'))
    for n in (b'CuX.TXT', b'CuP.DAT'):
        if both.get(n) != cu.get(n):
            diffs.append('%s differs beside an unbalanced variable' % n.decode())
    # resultsX.txt: Cu's part is the whole of the balanced table's.
    if not both[b'resultsX.txt'].startswith(cu[b'resultsX.txt']):
        diffs.append("resultsX.txt: Cu's blocks differ beside an unbalanced variable")
    a = list(csv.DictReader(io.StringIO(read(os.path.join(work, 'both.csv.out', 'summary.csv')).decode())))
    b = list(csv.DictReader(io.StringIO(read(os.path.join(work, 'cu.csv.out', 'summary.csv')).decode())))
    for col in b[0]:
        if col not in ('variable',) and a[0].get(col) != b[0][col]:
            diffs.append('summary.csv %s: %r beside, %r alone' % (col, a[0].get(col), b[0][col]))
    return diffs + check_summary(os.path.join(work, 'both.csv.out'))


def extended(program, work):
    diffs = []
    for b, r, a in ((3, 2, 12), (2, 3, 9), (3, 3, 7), (5, 5, 4), (4, 2, 10)):
        diffs += [('%dx%d: ' % (b, r)) + d for d in extended_one(program, work, b, r, a)]
    return diffs


def robust_beside_classical(program, work):
    """The robust analysis of an extended design on clean normal data of known
    components (sd 10 geochemical, 3 sampling, 1.5 analytical; 300 sites):
    within 12 % of the truth, the classical within 6 %. (With groups of three
    at a level the robust component of that level comes out low: over 6
    tables of 1000 sites the robust sampling SD of 3 x 2 tables was 0.91 of
    the classical, the analytical SD of 2 x 3 tables 0.93; 2 x 2 tables 1.00.
    The check leaves room for that; it catches a design read wrongly.)"""
    diffs = []
    for b, r in ((3, 2), (2, 3), (4, 4)):
        rnd = random.Random(b * 7 + r)
        rows = ['Site,Sample,Analysis,Fe']
        for i in range(300):
            g = 100 + rnd.gauss(0, 10)
            for j in range(b):
                s = g + rnd.gauss(0, 3)
                for k in range(r):
                    rows.append('P%d,%d,%d,%.4f' % (i, j + 1, k + 1, s + rnd.gauss(0, 1.5)))
        write(work, 'clean.csv', '\n'.join(rows) + '\n')
        shutil.rmtree(os.path.join(work, 'clean'), ignore_errors=True)
        status, _, stderr = run(program, ['-q', '-o', 'clean', 'clean.csv'], work)
        if status != 0:
            diffs.append('%dx%d: status %d %s' % (b, r, status, stderr))
            continue
        fig = figures(os.path.join(work, 'clean'))[0]
        for col, truth in (('sd_geochemical', 10.0), ('sd_sampling', 3.0), ('sd_analytical', 1.5)):
            c, rob = float(fig['c_' + col]), float(fig['r_' + col])
            if abs(c - truth) > 0.06 * truth or abs(rob - truth) > 0.12 * truth:
                diffs.append('%dx%d %s: robust %s, classical %s, truth %s' % (b, r, col, rob, c, truth))
    return diffs


def extended_one(program, work, b, r, a):
    rnd = random.Random(3 + 10 * b + r)
    y = [[[round(50 + 10 * i % 7 + rnd.gauss(0, 2) + rnd.gauss(0, 0.7), 2) for _ in range(r)] for _ in range(b)]
         for i in range(a)]
    rows = ['Site,Sample,Analysis,Zn']
    for i in range(a):
        for j in range(b):
            for k in range(r):
                rows.append('P%d,%d,%d,%r' % (i + 1, j + 1, k + 1, y[i][j][k]))
    write(work, 'ext.csv', '\n'.join(rows) + '\n')
    shutil.rmtree(os.path.join(work, 'ext'), ignore_errors=True)
    status, stdout, stderr = run(program, ['-q', '-o', 'ext', 'ext.csv'], work)
    if status != 0:
        return ['status %d: %s' % (status, stderr)]
    # The balanced nested ANOVA in double precision.
    mij = [[sum(y[i][j]) / r for j in range(b)] for i in range(a)]
    Mi = [sum(mij[i]) / b for i in range(a)]
    m = sum(Mi) / a
    sst = b * r * sum((x - m) ** 2 for x in Mi)
    sss = r * sum((mij[i][j] - Mi[i]) ** 2 for i in range(a) for j in range(b))
    ssa = sum((y[i][j][k] - mij[i][j]) ** 2 for i in range(a) for j in range(b) for k in range(r))
    mst, mss, msa = sst / (a - 1), sss / (a * (b - 1)), ssa / (a * b * (r - 1))
    want = {'mean': m, 'sd_analytical': math.sqrt(msa), 'sd_sampling': math.sqrt(max(mss - msa, 0) / r),
            'sd_geochemical': math.sqrt(max(mst - mss, 0) / (b * r))}
    want['sd_measurement'] = math.sqrt(want['sd_sampling'] ** 2 + want['sd_analytical'] ** 2)
    fig = figures(os.path.join(work, 'ext'))[0]
    diffs = []
    for col, value in want.items():
        if abs(float(fig['c_' + col]) - value) > 2e-5 * abs(value) + 1e-6:
            diffs.append('%s: %s, computed %.9g' % (col, fig['c_' + col], value))
    line = 'Zn: %d values at %d sites (%d samples x %d analyses)' % (b * r, a, b, r)
    if line not in run(program, ['--check', 'ext.csv'], work)[1]:
        diffs.append('--check does not say %r' % line)
    return diffs + check_summary(os.path.join(work, 'ext'))


def intervals_and_bootstrap(program, work, example):
    """The classical intervals and the bootstrap's for each kind of design:
    computed, and around the figure they bound."""
    rows = list(csv.reader(open(example, newline='')))
    three = [rows[0]] + [([''] + r[1:]) if k % 4 == 3 else r for k, r in enumerate(rows[1:])]
    dup = [rows[0]] + [([''] + r[1:]) if k % 2 == 1 else r for k, r in enumerate(rows[1:])]
    ext = ['Site,Sample,Analysis,Zn'] + ['P%d,%d,%d,%r' % (i, j, k, 50 + 3 * (i % 5) + j * 0.7 + k * 0.2 + (i * j * k % 3) * 0.3)
                                         for i in range(1, 11) for j in (1, 2, 3) for k in (1, 2)]
    tables = {'three.csv': '\n'.join(','.join(r) for r in three), 'dup.csv': '\n'.join(','.join(r) for r in dup),
              'ext.csv': '\n'.join(ext)}
    diffs = []
    for name, text in tables.items():
        write(work, name, text + '\n')
        status, _, stderr = run(program, ['-q', '--bootstrap', '99', '-o', name + '.iv', name], work)
        if status != 0:
            diffs.append('%s: status %d %s' % (name, status, stderr))
            continue
        row = list(csv.DictReader(io.StringIO(read(os.path.join(work, name + '.iv', 'summary.csv')).decode())))[0]
        for lo, hi, figure in (('c_sd_measurement_lo', 'c_sd_measurement_hi', 'c_sd_measurement'),
                               ('r_sd_measurement_lo', 'r_sd_measurement_hi', 'r_sd_measurement')):
            if row[lo] == '' or row[hi] == '':
                diffs.append('%s: no %s' % (name, lo))
            elif not float(row[lo]) <= float(row[figure]) <= float(row[hi]):
                diffs.append('%s: %s %s not in [%s, %s]' % (name, figure, row[figure], row[lo], row[hi]))
        if row['c_k_t'] == '' or row['bootstrap_replicates'] != '99':
            diffs.append('%s: k_t %r, replicates %r' % (name, row['c_k_t'], row['bootstrap_replicates']))
        if name == 'dup.csv' and (row['c_sd_analytical'] != '' or 'not told apart' not in row['notes']):
            diffs.append('dup.csv: analytical SD %r, notes %r' % (row['c_sd_analytical'], row['notes']))
    return diffs


def notes_and_refusals(program, work):
    whole = ''.join('%d,%d,%d,S%d\n' % (10 + i + k, 20 + k, 5 + i * k, i) for i in range(5) for k in range(4))
    cases = [
        # (what, table, args, status, text on stdout or stderr)
        ('a site of one sample is left out',
         'Cu,Pb,Zn,Site\n' + whole + '1,2,3,S9\n2,3,4,S9\n,4,5,S9\n,5,6,S9\n', [], 0,
         'note: Cu: 1 site left out, fewer than two samples holding a value: "S9"'),
        ('--missing n.d.',
         'Cu,Pb,Zn,Site\n' + whole.replace('\n', '\n', 1) + '1,2,3,S9\n2,3,4,S9\n1,4,5,S9\nn.d.,5,6,S9\n',
         ['--missing', 'n.d.'], 0, 'Cu: 3 to 4 values at 6 sites (unbalanced)'),
        ('n.d. without --missing is refused',
         'Cu,Pb,Zn,Site\n' + whole + '1,2,3,S9\n2,3,4,S9\n1,4,5,S9\nn.d.,5,6,S9\n', [], 3,
         'line 25, column "Cu": "n.d." (below a limit'),
        ('duplicate samples only',
         'Cu,Site\n' + ''.join('%d,S%d\n,S%d\n%d,S%d\n,S%d\n' % (10 + i, i, i, 11 + 2 * (i % 2), i, i) for i in range(6)),
         [], 0, 'Cu: 2 values at 6 sites (duplicate samples only)'),
        ('a site of three samples among sites of two',
         'Site,Sample,Rep,Cu\n' + ''.join('P%d,%d,%d,%d\n' % (i, j, k, i + j + k) for i in range(4) for j in (1, 2)
                                          for k in (1, 2)) + 'P9,1,1,1\nP9,2,1,2\nP9,3,1,3\n', [], 3,
         'refused: variable "Cu": '),
        ('fewer than two sites hold two samples',
         'Cu,Site\n1,A\n2,A\n3,A\n,A\n1,B\n2,B\n,B\n,B\n', [], 3,
         'refused: variable "Cu": 1 site holds two samples'),
    ]
    diffs = []
    for what, text, args, want_status, want_text in cases:
        name = write(work, 'case.csv', text)
        shutil.rmtree(os.path.join(work, 'case-results'), ignore_errors=True)
        status, stdout, stderr = run(program, args + [name], work)
        if status != want_status:
            diffs.append('%s: status %d, not %d (%s)' % (what, status, want_status, stderr.strip()))
        elif want_text not in stdout + stderr:
            diffs.append('%s: %r not in %r' % (what, want_text, stdout + stderr))
        elif status == 3 and os.path.exists(os.path.join(work, 'case-results')):
            diffs.append('%s: refused, yet a results folder is left' % what)
    # --analytical-sd on duplicate samples alone: the parts told apart.
    name = write(work, 'dup.csv', 'Cu,Site\n' + ''.join('%d,S%d\n,S%d\n%d,S%d\n,S%d\n' % (10 + i, i, i, 12 + i % 3, i, i)
                                                        for i in range(6)))
    for args, want in ((['--analytical-sd', '0.5'], '0.500000'), (['--analytical-sd', 'Cu=0.25'], '0.250000'),
                       ([], 'NaN')):
        shutil.rmtree(os.path.join(work, 'dup-results'), ignore_errors=True)
        status, _, stderr = run(program, ['-q'] + args + [name], work)
        if status != 0:
            diffs.append('--analytical-sd %s: status %d %s' % (args, status, stderr))
            continue
        fig = figures(os.path.join(work, 'dup-results'))[0]
        if want not in fig['c_sd_analytical']:
            diffs.append('--analytical-sd %s: analytical SD %r' % (args, fig['c_sd_analytical']))
    # Names of --analytical-sd that are no variable, or one with analyses of its own.
    write(work, 'both.csv', 'Cu,Pb,Site\n' + ''.join('%d,%d,S%d\n,%d,S%d\n%d,%d,S%d\n,%d,S%d\n' %
                                                     (10 + i, 5 + i, i, 6, i, 12 + i % 3, 5, i, 7 + i % 2, i)
                                                     for i in range(6)))
    shutil.rmtree(os.path.join(work, 'both-results'), ignore_errors=True)
    status, stdout, stderr = run(program, ['--analytical-sd', 'Cu=0.5,Pb=0.1,Hg=1', 'both.csv'], work)
    for want in ('note: --analytical-sd: no variable "Hg" in this table',
                 'note: --analytical-sd: "Pb" has duplicate analyses of its own; the SD given is not used'):
        if status != 0 or want not in stdout:
            diffs.append('--analytical-sd notes: status %d, %r not in %r' % (status, want, stdout))
    return diffs


def main():
    program = program_command(sys.argv[1:-1])
    example = sys.argv[-1]
    work = tempfile.mkdtemp(prefix='design-cases-')
    outcomes = []
    try:
        outcomes.append(('the nitrate example without S2A2', nitrate_three_values(program, work, example)))
        outcomes.append(('a three-value table in each layout', layouts_alike(program, work)))
        outcomes.append(('a balanced variable beside an unbalanced one', balanced_beside_unbalanced(program, work)))
        outcomes.append(('extended designs', extended(program, work)))
        outcomes.append(('robust beside classical on extended designs', robust_beside_classical(program, work)))
        outcomes.append(('notes and refusals', notes_and_refusals(program, work)))
        outcomes.append(('intervals and bootstrap of each design', intervals_and_bootstrap(program, work, example)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    failed = 0
    for name, diffs in outcomes:
        if diffs:
            failed += 1
            print('FAIL %s' % name)
            for d in diffs[:8]:
                print('    ' + d)
    print('%d passed, %d failed' % (len(outcomes) - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
