#!/usr/bin/env python3
"""The command line beside the dialogue, on the golden cases' tables (and the
shared reference runs' tables when they are at hand) and on generated tables.

usage: cli_cases.py [--corpus DIR] PROGRAM... E2E_DIR

For every case whose answers are a table's name, a coverage factor and a
confidence level written as plain numbers:
  - the dialogue runs in one folder, `PROGRAM -k K -c P -o out TABLE` in
    another: the files the dialogue leaves (but the table) are exactly the
    files in `out` (but the three summary files), byte for byte, and the exit
    statuses agree;
  - where the run ends normally, every figure of summary.csv is the figure
    that resultsX.txt prints in its place (within half a unit of the printed
    last decimal; a field of asterisks, NaN or Infinity as such).
Then several tables in one call (one good, one refused, one missing), and
generated tables of 1 to 40 sites and 1 to 12 variables.
"""
import argparse
import csv
import io
import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_cases import prepare, program_command, read, read_dir  # noqa: E402

SUMMARY = {b'summary.csv', b'summary.json', b'report.html'}


def plain_number(text):
    try:
        float(text)
    except ValueError:
        return False
    return text.strip() == text and text != '' and all(c in '0123456789.+-eE' for c in text)


def answers(case_dir):
    lines = read(os.path.join(case_dir, 'stdin.txt')).split(b'\n')
    if len(lines) < 3:
        return None
    try:
        name, k, p = lines[0].decode(), lines[1].decode().strip(), lines[2].decode().strip()
    except UnicodeDecodeError:
        return None
    if (not (plain_number(k) and plain_number(p)) or '/' in name or name.strip() != name or not name
            or '\0' in name or len(name) > 40 or name.startswith('-') or name in ('.', '..')):
        return None
    # The command line takes only a factor above 0 and a level between 0 and
    # 100, which the dialogue does not check.
    if not (float(k) > 0 and math.isfinite(float(k)) and 0 < float(p) < 100):
        return None
    return name, k, p


def written_name(name):
    n = name.upper()
    return n in ('ANOV.TXT', 'ANOVLN.TXT', 'FILETP.CTL', 'RESULTSX.TXT') or n.endswith(('X.TXT', 'P.DAT'))


def run(cmd, cwd, stdin=b''):
    return subprocess.run(cmd, cwd=cwd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=600)


def files_of(folder, leave_out):
    out = {}
    for n in os.listdir(folder.encode()):
        if n in leave_out:
            continue
        p = os.path.join(folder.encode(), n)
        out[n] = read(p) if os.path.isfile(p) else None
    return out


# ------------------------------------------------------ summary.csv beside resultsX.txt

LINES = {
    # label of a result line -> the CSV columns of its values, per block
    'Standard deviation (+/-)': ['sd_geochemical', 'sd_sampling', 'sd_analytical', 'sd_measurement'],
    'Variance': ['var_geochemical', 'var_sampling', 'var_analytical', 'var_measurement'],
    '% of total variance': ['share_geochemical_pct', 'share_sampling_pct', 'share_analytical_pct',
                            'share_measurement_pct'],
    'Expanded relative uncertainty at the ': [None, 'urel_sampling_pct', 'urel_analytical_pct',
                                              'urel_measurement_pct'],
    'Expanded uncertainty factor at the ': [None, 'ufactor_sampling', 'ufactor_analytical',
                                            'ufactor_measurement'],
    'Mean': ['mean'],
    'Total standard deviation (+/-)': ['sd_total'],
    'Uncertainty, u, for one sample': ['u_one_sample'],
    'Expanded uncertainty, eu, for one sample at the ': ['eu_one_sample'],
    'Uncertainty, U, for four measurements at each duplicated sample site': ['u_site'],
    'Overall expanded relative uncertainty, eU%, at the ': ['eurel_site_pct'],
}


def printed_figures(results):
    """Per variable, {column: printed text} from resultsX.txt."""
    out, current, prefix = [], None, None
    for raw in results.split(b'\r\n'):
        line = raw.decode('latin-1')
        if line.startswith('Element '):
            current = {}
            out.append(current)
        elif line.startswith('CLASSICAL ANALYSIS'):
            prefix = 'c_'
        elif line.startswith('ROBUST ANALYSIS'):
            prefix = 'r_'
        elif current is not None and prefix and '"' in line:
            label, *values = line.split('"')
            for key, columns in LINES.items():
                if label == key or (key.endswith('the ') and label.startswith(key)):
                    for col, text in zip(columns, values):
                        if col:
                            current[prefix + col] = text.strip()
    return out


def f32(text):
    return struct.unpack('f', struct.pack('f', float(text)))[0]


def agrees(cell, printed):
    if printed.startswith('*'):
        return True  # too wide for its field
    if printed == 'NaN':
        return cell == ''
    if printed in ('Infinity', '-Infinity'):
        return cell == ('inf' if printed == 'Infinity' else '-inf')
    if cell in ('', 'inf', '-inf'):
        return False
    decimals = len(printed.split('.')[1]) if '.' in printed else 0
    x = f32(cell)
    return abs(x - float(printed)) <= 0.5 * 10 ** -decimals + 1e-12 * abs(x)


def check_summary(folder):
    results = read(os.path.join(folder, 'resultsX.txt'))
    rows = list(csv.DictReader(io.StringIO(read(os.path.join(folder, 'summary.csv')).decode('utf-8'))))
    printed = printed_figures(results)
    diffs = []
    if len(rows) != len(printed):
        return ['summary.csv has %d rows, resultsX.txt %d variables' % (len(rows), len(printed))]
    for i, (row, fig) in enumerate(zip(rows, printed)):
        for col, text in fig.items():
            if not agrees(row[col], text):
                diffs.append('variable %d, %s: csv %r, resultsX.txt %r' % (i + 1, col, row[col], text))
    data = json.loads(read(os.path.join(folder, 'summary.json')).decode('utf-8'))
    for i, (row, v) in enumerate(zip(rows, data['variables'])):
        diffs += check_outliers(i + 1, row, v)
    return diffs


def check_outliers(number, row, v):
    """The outliers of summary.json against their own definition: with two
    analyses a sample and two samples a site, both residuals of a pair are
    half their difference, so a pair's size is |a - b| / (sqrt(2) scale); a
    site's is |centre - robust mean| / (sqrt((n - 1)/n) scale). Each size
    above 3, largest first, the counts those of summary.csv."""
    diffs = []
    scales = {level['level']: level['scale'] for level in v['robust']['levels']}
    outliers = v['outliers'] or []
    n = v['sites']
    sizes = [o['size'] for o in outliers]
    if sizes != sorted(sizes, reverse=True):
        diffs.append('variable %d: outliers not largest first' % number)
    for level in ('analytical', 'sampling', 'geochemical'):
        count = sum(1 for o in outliers if o['level'] == level)
        if row['r_outliers_' + level] != str(count):
            diffs.append('variable %d: %d %s outliers listed, csv %r' % (number, count, level, row['r_outliers_' + level]))
    for o in outliers:
        scale = scales[o['level']]
        if o['level'] == 'geochemical':
            want = abs(o['values'][0] - v['robust']['mean']) / (math.sqrt((n - 1) / n) * scale)
        else:
            want = abs(o['values'][0] - o['values'][1]) / (math.sqrt(2) * scale)
        if not (o['size'] > 3 and abs(o['size'] - want) <= 1e-3 * want):
            diffs.append('variable %d: outlier %r, size by its definition %r' % (number, o, want))
    return diffs


# ------------------------------------------------------------------------- cases

def compare(program, case_dir, work):
    a = answers(case_dir)
    if a is None:
        return None
    table, k, p = a
    if os.path.exists(os.path.join(case_dir, 'links.txt')) or os.path.exists(os.path.join(case_dir, 'folders.txt')):
        return None
    dialogue, command = os.path.join(work, 'dialogue'), os.path.join(work, 'command')
    for f in (dialogue, command):
        shutil.rmtree(f, ignore_errors=True)
        os.makedirs(f)
        prepare(case_dir, f)
    inputs = set(read_dir(os.path.join(case_dir, 'input')))
    d = run(program, dialogue, read(os.path.join(case_dir, 'stdin.txt')))
    # A table named like a file the run writes is refused for writing in its
    # own folder: the results go there too, as in the dialogue.
    into = '.' if written_name(table) else 'out'
    c = run(program + ['-q', '-k', k, '-c', p, '-o', into, table], command)
    diffs = []
    want_status = d.returncode
    if c.returncode != want_status:
        diffs.append('status: dialogue %d, command line %d' % (d.returncode, c.returncode))
    if c.stdout:
        diffs.append('-q, yet standard output holds %r' % c.stdout[:80])
    out = os.path.join(command, into)
    left = files_of(dialogue, inputs)
    got = files_of(out, SUMMARY | inputs) if os.path.isdir(out) else {}
    for n in sorted(set(left) | set(got)):
        if left.get(n) != got.get(n):
            diffs.append('file %r: %s' % (n, 'missing' if n not in got else 'not left by the dialogue'
                                          if n not in left else 'differs'))
    if d.returncode == 0 and c.returncode == 0:
        diffs += check_summary(out)
    return diffs


def several_tables(program, e2e, work):
    folder = os.path.join(work, 'several')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(os.path.join(e2e, 'cases', 'worked-example', 'input', 'cu.csv'), os.path.join(folder, 'good.csv'))
    shutil.copy(os.path.join(e2e, 'cases', 'line-count-failure', 'input', 't.csv'), os.path.join(folder, 'bad.csv'))
    c = run(program + ['good.csv', 'bad.csv', 'missing.csv'], folder)
    diffs = []
    if c.returncode != 3:
        diffs.append('status %d, not 3' % c.returncode)
    if not os.path.isfile(os.path.join(folder, 'good-results', 'resultsX.txt')):
        diffs.append('the good table was not analysed')
    if b'missing.csv' not in c.stderr or b'bad.csv: refused' not in c.stderr:
        diffs.append('the missing and the refused table are not named: %r' % c.stderr[-300:])
    if b'good.csv: 4 sites, 1 variable' not in c.stdout:
        diffs.append('no summary of the good table: %r' % c.stdout[:200])
    # A table analysed after a larger one in the same call gives the files
    # it gives alone: nothing of the first table's is left in the second's.
    pair, alone = os.path.join(folder, 'pair'), os.path.join(folder, 'alone')
    for f in (pair, alone):
        os.makedirs(f)
        shutil.copy(os.path.join(folder, 'good.csv'), os.path.join(f, 'good.csv'))
    shutil.copy(os.path.join(e2e, 'cases', 'robust-level-ends', 'input', 't.csv'), os.path.join(pair, 'wide.csv'))
    for cmd, cwd in ((['wide.csv', 'good.csv'], pair), (['good.csv'], alone)):
        c = run(program + cmd, cwd)
        if c.returncode != 0:
            diffs.append('%s: status %d' % (' '.join(cmd), c.returncode))
    dated = (b'summary.json', b'report.html')  # they name the time of the run
    if files_of(os.path.join(pair, 'good-results'), dated) != files_of(os.path.join(alone, 'good-results'), dated):
        diffs.append('the second of two tables differs from the same table alone')
    return diffs


def generated(program, work, count, seed):
    rnd = random.Random(seed)
    results = []
    for n in range(count):
        sites, variables = rnd.randint(1, 40), rnd.randint(1, 12)
        names = ['V%d' % v for v in range(variables)]
        lines = [','.join(names + ['Site', 'Label'])]
        for s in range(1, sites + 1):
            centre = [rnd.lognormvariate(2, 1) for _ in names]
            for a in range(4):
                vals = ['%.*g' % (rnd.randint(2, 7), c * (1 + rnd.gauss(0, 0.15))) for c in centre]
                lines.append(','.join(vals + [str(s), 'S%dA%d' % (s, a)]))
        case = os.path.join(work, 'gen', 'case')
        shutil.rmtree(os.path.join(work, 'gen'), ignore_errors=True)
        os.makedirs(os.path.join(case, 'input'))
        with open(os.path.join(case, 'input', 'g.csv'), 'w') as f:
            f.write('\r\n'.join(lines) + '\r\n')
        k = rnd.choice(['1', '2', '2.5', '3', '1.96'])
        p = rnd.choice(['95', '99', '68.3', '90'])
        with open(os.path.join(case, 'stdin.txt'), 'w') as f:
            f.write('g.csv\n%s\n%s\n\n' % (k, p))
        results.append(('generated-%02d (%d sites, %d variables, k %s)' % (n + 1, sites, variables, k),
                        compare(program, case, os.path.join(work, 'gen'))))
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--corpus')
    ap.add_argument('--generated', type=int, default=25)
    ap.add_argument('program', nargs='+')
    args = ap.parse_args()
    e2e = args.program[-1]
    program = program_command(args.program[:-1])
    work = tempfile.mkdtemp(prefix='cli-cases-')
    outcomes = []
    try:
        folders = [os.path.join(e2e, 'cases', n) for n in sorted(os.listdir(os.path.join(e2e, 'cases')))]
        if args.corpus and os.path.isdir(args.corpus):
            folders += [os.path.join(args.corpus, n) for n in sorted(os.listdir(args.corpus))]
        for case in folders:
            if os.path.exists(os.path.join(case, 'platforms.txt')) and b'posix' not in read(os.path.join(case, 'platforms.txt')):
                continue
            diffs = compare(program, case, work)
            if diffs is not None:
                outcomes.append((case, diffs))
        outcomes.append(('several tables', several_tables(program, e2e, work)))
        outcomes += generated(program, work, args.generated, 20261216)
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
