#!/usr/bin/env python3
"""The command line beside the dialogue, on the golden cases' tables (and the
shared reference runs' tables when they are at hand) and on generated tables.

usage: cli_cases.py [--corpus DIR] PROGRAM... E2E_DIR

For every case whose answers are a table's name, a coverage factor and a
confidence level written as plain numbers:
  - the dialogue runs in one folder, `PROGRAM -k K -c P -o out TABLE` in
    another: the exit statuses agree; where the run ends normally, the files
    the dialogue leaves (but the table) are exactly the files in `out` (but
    the three summary files and the marker), byte for byte; otherwise the
    command line leaves nothing but the table (a table named like a result
    file, given `-o .`, is refused: the folder holds it);
  - where the run ends normally, every figure of summary.csv is the figure
    that resultsX.txt prints in its place (within half a unit of the printed
    last decimal; a field of asterisks, NaN or Infinity as such).
Then several tables in one call (one good, one refused, one missing), and
generated tables of 1 to 40 sites and 1 to 12 variables.
"""
import argparse
import csv
import decimal
import re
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
MARKER = b'.velmaro-results'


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


# ------------------------------------------- the files of variables that share a stem

def kept_apart(stems):
    """The command line's stems for the dialogue's: a stem that an earlier one
    (or 'results', the combined file) takes, letter case aside, gets the lowest
    suffix 2, 3, ... that frees it, the stem cut before a whole UTF-8 character
    so that both fit in 20 bytes."""
    taken, out = [b'results'], []
    for s in stems:
        c, n = s, 1
        while c.lower() in taken:
            n += 1
            digits = str(n).encode()
            cut = min(len(s), 20 - len(digits))
            while 0 < cut < len(s) and (s[cut] & 0xC0) == 0x80:
                cut -= 1
            c = s[:cut] + digits
        taken.append(c.lower())
        out.append(c)
    return out


def command_line_files(left):
    """The files the command line writes, from those the dialogue left: the
    same but for the variables kept apart, whose own files have new names.
    Returns them and the names whose content the dialogue's files do not
    hold (a variable whose files a later one of the same stem replaced)."""
    ctl = left.get(b'FILETP.CTL')
    if ctl is None:
        return left, set()
    given = [line[:-5] for line in ctl.split(b'\r\n')[0:-1:2]]
    own = kept_apart(given)
    if own == given:
        return left, set()
    want = dict(left)
    for g in given:
        for end in (b'X.TXT', b'P.DAT'):
            want.pop(g + end, None)
    last = {g: i for i, g in enumerate(given)}
    unknown = set()
    for i, (g, o) in enumerate(zip(given, own)):
        for end in (b'X.TXT', b'P.DAT'):
            if last[g] == i:
                want[o + end] = left.get(g + end)
            else:
                unknown.add(o + end)
    want[b'FILETP.CTL'] = b''.join(o + b'X.TXT\r\n' + o + b'P.DAT\r\n' for o in own)
    return want, unknown


# ------------------------------------------------------------------------- cases

PLAIN_NUMBER = re.compile(rb'[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?')
SITE_TITLES = {'site', 'target', 'location', 'site id', 'point', 'site name', 'sampling site', 'site no'}
SAMPLE_TITLES = {'sample', 'duplicate', 'dup', 'sample no'}
ANALYSIS_TITLES = {'analysis', 'replicate', 'rep', 'run', 'analysis no', 'replicate no'}


def normal_title(field):
    t = re.sub(r'[_.\-\t ]+', ' ', field.decode('utf-8', 'replace').strip(' \t').lower())
    return t.strip()


def exact(cell):
    return decimal.Decimal(cell.decode()).normalize() if cell else None


def plain_table(data):
    """Whether the table is one that the dialogue and the command line's
    reader read alike: UTF-8 text, LF or CR LF line ends, a header of
    unquoted names before the site column (whose title, if it has one of the
    site titles, stands where the dialogue takes it), fours of data lines
    whose variables and site identifier are plain decimal numbers, the same
    number at a site's four lines, and no title of the other layouts."""
    if data.startswith(b'\xef\xbb\xbf'):
        data = data[3:]
    try:
        data.decode('utf-8')
    except UnicodeDecodeError:
        return False
    if b'\r' in data.replace(b'\r\n', b''):
        return False
    lines = data.split(b'\n')
    if lines and lines[-1] == b'':
        lines.pop()
    lines = [ln[:-1] if ln.endswith(b'\r') else ln for ln in lines]
    if len(lines) < 5 or (len(lines) - 1) % 4 != 0 or b'"' in lines[0] or len(lines[0]) > 10501:
        return False
    titles = lines[0].split(b',')
    ncol = len(titles) - 2
    if ncol < 1 or any(not normal_title(t) for t in titles[:ncol]):
        return False
    norm = [normal_title(t) for t in titles]
    sites = [k for k, t in enumerate(norm) if t in SITE_TITLES]
    if sites and sites[0] != ncol:
        return False
    if any(re.search(r'(^|[^a-z0-9])s[12]a[12]($|[^a-z0-9])', t) for t in norm):
        return False
    if any(t in SAMPLE_TITLES for t in norm) and any(t in ANALYSIS_TITLES for t in norm):
        return False
    ids = []
    for ln in lines[1:]:
        cells = ln.split(b',')
        if len(cells) < ncol + 1 or not all(PLAIN_NUMBER.fullmatch(c.strip(b' \t')) for c in cells[:ncol + 1]):
            return False
        ids.append(exact(cells[ncol].strip(b' \t')))
    return all(len(set(ids[i:i + 4])) == 1 for i in range(0, len(ids), 4))


def beyond_dialogue(data):
    """A table the dialogue's first pass refuses by its own limits, which the
    command line's reader reads: lone CR line ends, or a header longer than
    the dialogue's 10501 characters."""
    return b'\r' in data.replace(b'\r\n', b'') or len(data.split(b'\n')[0]) > 10501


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
    # A table named like a file the run writes, with its own folder for the
    # results: refused, since the folder holds the table; nothing is written.
    into = '.' if written_name(table) else 'out'
    c = run(program + ['-q', '-k', k, '-c', p, '-o', into, table], command)
    diffs = []
    if into == '.':
        if c.returncode != 1 or b'did not write' not in c.stderr:
            diffs.append('-o . beside the table: status %d, %r' % (c.returncode, c.stderr[-200:]))
        if files_of(command, set()) != read_dir(os.path.join(case_dir, 'input')):
            diffs.append('-o . beside the table: the folder changed')
        return diffs
    if c.stdout:
        diffs.append('-q, yet standard output holds %r' % c.stdout[:80])
    data = read(os.path.join(case_dir, 'input', table))
    if not plain_table(data) or d.returncode != 0:
        # The two readers differ here by design: the command line reads
        # quoted names, text and numbers as a spreadsheet wrote them, and
        # refuses before any file is written. Where the dialogue refuses, so
        # does the command line, but for its own limits; where it reads,
        # the command line reads or refuses with the table named.
        if d.returncode != 0 and c.returncode == 0 and not beyond_dialogue(data):
            diffs.append('the dialogue ends with %d, the command line with 0' % d.returncode)
        if c.returncode not in (0, 1, 3):
            diffs.append('status %d' % c.returncode)
        if c.returncode != 0 and table.encode() not in c.stderr:
            diffs.append('the table is not named on standard error: %r' % c.stderr[:200])
        made = set(os.listdir(command.encode())) - inputs
        if c.returncode != 0 and made:
            diffs.append('status %d, yet the run left %r' % (c.returncode, sorted(made)))
        if c.returncode == 0:
            diffs += check_summary(os.path.join(command, into))
        return diffs
    want_status = d.returncode
    if c.returncode != want_status:
        diffs.append('status: dialogue %d, command line %d' % (d.returncode, c.returncode))
    out = os.path.join(command, into)
    if c.returncode != 0:
        # A table that fails or is refused leaves no results folder.
        made = set(os.listdir(command.encode())) - inputs
        if made:
            diffs.append('status %d, yet the run left %r' % (c.returncode, sorted(made)))
        return diffs
    left, unknown = command_line_files(files_of(dialogue, inputs))
    got = files_of(out, SUMMARY | inputs | {MARKER}) if os.path.isdir(out) else {}
    for n in sorted(set(left) | set(got)):
        if n in unknown:
            # Its report is the variable's part of the combined file.
            if c.returncode == 0 and (n not in got or (n.endswith(b'X.TXT') and got[n] not in got.get(b'resultsX.txt', b''))):
                diffs.append('file %r: %s' % (n, 'missing' if n not in got else 'not its part of resultsX.txt'))
        elif left.get(n) != got.get(n):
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


# --------------------------------------------------- one data set in every layout

TAGS = ['S1A1', 'S1A2', 'S2A1', 'S2A2']


def write_layout(names, sites, values, layout, sep, mark, quoted, encoding, eol, rnd):
    def field(t, value=False):
        if value and mark == ',':
            t = t.replace('.', ',')
        return '"%s"' % t if quoted or sep in t else t
    rows = []
    if layout == 'stacked':
        rows.append([field(n) for n in names] + [field('Site'), field('Label')])
        for i, site in enumerate(sites):
            for p in range(4):
                rows.append([field(values[i][v][p], True) for v in range(len(names))] + [field(site), field('x ' + TAGS[p])])
    elif layout == 'wide':
        rows.append([field('Site')] + [field('%s_%s' % (n, t)) for n in names for t in TAGS])
        for i, site in enumerate(sites):
            rows.append([field(site)] + [field(values[i][v][p], True) for v in range(len(names)) for p in range(4)])
    else:
        rows.append([field('Sample'), field('Site'), field('Rep')] + [field(n) for n in names])
        body = []
        for i, site in enumerate(sites):
            for p in range(4):
                body.append([field('AB'[p // 2]), field(site), field(str(p % 2 + 1))] +
                            [field(values[i][v][p], True) for v in range(len(names))])
        # The rows in any order, but each site's first row in the sites'
        # order, which is the order of the sites read.
        for i in range(len(sites)):
            block = body[4 * i:4 * i + 4]
            rnd.shuffle(block)
            body[4 * i:4 * i + 4] = block
        rest = [r for i in range(len(sites)) for r in body[4 * i + 1:4 * i + 4]]
        rnd.shuffle(rest)
        rows += [body[4 * i] for i in range(len(sites))] + rest
    text = ''.join(sep.join(r) + eol for r in rows)
    if encoding == 'utf-8-sig':
        return b'\xef\xbb\xbf' + text.encode('utf-8')
    if encoding in ('utf-16-le', 'utf-16-be'):
        return (b'\xff\xfe' if encoding == 'utf-16-le' else b'\xfe\xff') + text.encode(encoding)
    return text.encode(encoding)


def summary_rows(folder, sep, mark):
    text = read(os.path.join(folder, 'summary.csv')).decode('utf-8')
    rows = list(csv.reader(io.StringIO(text), delimiter=sep))
    if mark == ',':
        rows = [r[:1] + [c.replace(',', '.') if re.fullmatch(r'-?[0-9]+,?[0-9]*(e[-+]?[0-9]+)?', c) else c
                         for c in r[1:]] for r in rows]
    return rows


def layouts(program, work):
    """One data set in every layout, separator, decimal mark and quoting, each
    in one of the encodings and line ends (and the stacked comma table in
    every encoding and line end): the files of its run are those of the
    stacked comma table, byte for byte, and summary.csv holds the same
    figures in the table's separator and decimal mark."""
    rnd = random.Random(20261217)
    names = ['Cu', 'Pb', 'Zn \u00b5g/g']  # the micro sign: two bytes in UTF-8, one in Windows-1252
    sites = ['S%02d' % i if i % 3 else str(100 + i) for i in range(1, 13)]
    values = [[['%.*f' % (rnd.randint(0, 4), rnd.lognormvariate(2, 0.3) * (1 + rnd.gauss(0, 0.1)))
                for _ in range(4)] for _ in names] for _ in sites]
    folder = os.path.join(work, 'layouts')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    encodings = ['utf-8', 'utf-8-sig', 'utf-16-le', 'utf-16-be', 'cp1252']
    eols = ['\n', '\r\n', '\r']
    variants = []
    n = 0
    for layout in ('stacked', 'wide', 'long'):
        for sep in (',', ';', '\t'):
            for mark in ('.', ','):
                for quoted in (False, True):
                    variants.append((layout, sep, mark, quoted, encodings[n % 5], eols[n % 3]))
                    n += 1
    variants += [('stacked', ',', '.', False, e, eol) for e in encodings for eol in eols]
    with open(os.path.join(folder, 'ref.csv'), 'wb') as f:
        f.write(write_layout(names, sites, values, 'stacked', ',', '.', False, 'utf-8', '\n', rnd))
    c = run(program + ['-q', '-o', 'ref', 'ref.csv'], folder)
    if c.returncode != 0:
        return ['the stacked comma table: status %d %r' % (c.returncode, c.stderr[:200])]
    want = files_of(os.path.join(folder, 'ref'), SUMMARY)
    want_rows = summary_rows(os.path.join(folder, 'ref'), ',', '.')
    diffs = []
    for k, (layout, sep, mark, quoted, enc, eol) in enumerate(variants):
        what = '%s sep %r mark %r quoted %s %s eol %r' % (layout, sep, mark, quoted, enc, eol)
        with open(os.path.join(folder, 't%d.csv' % k), 'wb') as f:
            f.write(write_layout(names, sites, values, layout, sep, mark, quoted, enc, eol, rnd))
        c = run(program + ['-o', 'o%d' % k, 't%d.csv' % k], folder)
        if c.returncode != 0:
            diffs.append('%s: status %d %r' % (what, c.returncode, c.stderr[:300]))
            continue
        out = os.path.join(folder, 'o%d' % k)
        got = files_of(out, SUMMARY)
        if got != want:
            diffs.append('%s: files differ: %s' % (what, sorted(n for n in set(got) | set(want) if got.get(n) != want.get(n))))
        rows = summary_rows(out, sep, mark if sep != ',' else '.')
        if enc == 'cp1252':
            # The table's note on its conversion, after every row's notes.
            note = 'the table is not UTF-8: its text was read as Windows-1252 and converted to UTF-8'
            n = rows[0].index('notes')
            if any(note not in r[n] for r in rows[1:]) or b'(converted to UTF-8)' not in c.stdout:
                diffs.append('%s: no note of the conversion' % what)
            rows = [r[:n] + [r[n].replace('; ' + note, '').replace(note, '')] + r[n + 1:] for r in rows]
        if rows != want_rows:
            diffs.append('%s: summary.csv figures differ' % what)
    return diffs


def run_order(program, work):
    """A table whose sites' rows were saved in run order (S1A1, S2A1, S1A2,
    S2A2) with a sampling part well above the analytical one: the note on the
    order is on the console and in every summary file, and the site names are
    in summary.json and report.html; in the specified order, no note. Then
    --check on it and on a table it refuses."""
    rnd = random.Random(5)
    folder = os.path.join(work, 'order')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    diffs = []
    for name, order in (('run.csv', (0, 2, 1, 3)), ('good.csv', (0, 1, 2, 3))):
        lines = ['Cu;Pb;Zn;Ni;Site']
        for s in range(1, 16):
            level = [rnd.uniform(10, 100) for _ in range(4)]
            sample = [[lv * (1 + rnd.gauss(0, 0.3)) for lv in level] for _ in range(2)]
            values = [[x * (1 + rnd.gauss(0, 0.01)) for x in sample[p // 2]] for p in range(4)]
            for p in order:
                lines.append(';'.join(('%.3f' % x).replace('.', ',') for x in values[p]) + ';P%02d' % s)
        with open(os.path.join(folder, name), 'w') as f:
            f.write('\n'.join(lines) + '\n')
        c = run(program + [name], folder)
        out = os.path.join(folder, name[:-4] + '-results')
        noted = [b'the sampling variance is below zero' in c.stdout] + [
            b'the sampling variance is below zero' in read(os.path.join(out, f))
            for f in ('summary.csv', 'summary.json', 'report.html')]
        want = name == 'run.csv'
        if c.returncode != 0 or noted != [want] * 4:
            diffs.append('%s: status %d, note on console and in csv, json, html: %s' % (name, c.returncode, noted))
        if b'"P01"' not in read(os.path.join(out, 'summary.json')) or b'>P01<' not in read(os.path.join(out, 'report.html')):
            diffs.append('%s: no site names in summary.json and report.html' % name)
    # --check reads and shows, and writes nothing; a refused table ends with 3.
    with open(os.path.join(folder, 'bad.csv'), 'w') as f:
        f.write('Cu;Site\n<0,5;S\n1;S\n1;S\n1;S\n')
    shutil.rmtree(os.path.join(folder, 'run-results'))
    c = run(program + ['--check', 'run.csv', 'bad.csv'], folder)
    out_lines = c.stdout.decode().splitlines()
    if (c.returncode != 3 or len(out_lines) != 4 or not out_lines[0].startswith('run.csv: stacked layout')
            or not out_lines[1].startswith('  site "P01": Cu S1A1 ')
            or b'bad.csv: refused: 1 cell is not a value:' not in c.stderr
            or os.path.exists(os.path.join(folder, 'run-results')) or os.path.exists(os.path.join(folder, 'bad-results'))):
        diffs.append('--check: status %d, stdout %r, stderr %r' % (c.returncode, c.stdout[:300], c.stderr[:200]))
    return diffs


def outliers_by_threads(program, work):
    """A table whose first variables each have many outliers (more than the
    records keep whole) and whose later ones have none to speak of, wide
    enough that the later variables are analysed in the work space the
    first ones had: on 1, 3 and 9 threads, every variable's outliers in
    summary.json are its own (check_summary), and the three runs write the
    same summary files but for the time."""
    rnd = random.Random(11)
    folder = os.path.join(work, 'threads')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    names = ['V%d' % v for v in range(1, 45)]
    lines = [','.join(names + ['Site'])]
    for s in range(1, 61):
        centre = [rnd.lognormvariate(3, 0.5) for _ in names]
        for a in range(4):
            vals = []
            for v, c in enumerate(centre):
                x = c * (1 + rnd.gauss(0, 0.1)) * (1 + rnd.gauss(0, 0.01))
                if v < 8 and a == 1 and s % 3 == 0:
                    x *= 6  # an analysis far from its pair's other one
                vals.append('%.6g' % x)
            lines.append(','.join(vals + ['S%d' % s]))
    with open(os.path.join(folder, 'wide.csv'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    diffs = []
    texts = {}
    for threads in (1, 3, 9):
        out = 'out%d' % threads
        c = run(program + ['-q', '--threads', str(threads), '-o', out, 'wide.csv'], folder)
        if c.returncode != 0:
            diffs.append('%d threads: status %d, %r' % (threads, c.returncode, c.stderr[:300]))
            continue
        try:
            diffs += ['%d threads: %s' % (threads, d) for d in check_summary(os.path.join(folder, out))]
            data = json.loads(read(os.path.join(folder, out, 'summary.json')).decode('utf-8'))
        except ValueError as e:
            diffs.append('%d threads: summary.json is no JSON: %s' % (threads, e))
            continue
        many = [len(v['outliers'] or []) for v in data['variables'][:8]]
        if min(many) <= 8:
            diffs.append('%d threads: the first variables list %s outliers, not more than 8 each' % (threads, many))
        texts[threads] = [re.sub(rb'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ', b'TIME', read(os.path.join(folder, out, f)))
                          for f in ('summary.csv', 'summary.json', 'report.html')]
    if len(set(tuple(t) for t in texts.values())) > 1:
        diffs.append('the summary files differ between %s threads' % sorted(texts))
    return diffs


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
        outcomes.append(('one data set in every layout', layouts(program, work)))
        outcomes.append(('rows in run order', run_order(program, work)))
        outcomes.append(('outliers on 1, 3 and 9 threads', outliers_by_threads(program, work)))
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
