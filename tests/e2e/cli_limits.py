#!/usr/bin/env python3
"""The command line at its limits: closed standard streams, the bounds of the
options, memory that runs out, variables whose file stems agree, and values
too small for single precision.

usage: cli_limits.py PROGRAM... EXAMPLE_TABLE

Each check runs in a fresh folder; every failure is printed, and the status is
1 when any check failed.
"""
import csv
import io
import json
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_cases import program_command  # noqa: E402

NOT_ANALYSED = b'not analysed'


def run(cmd, cwd, stdin=b'', limit=None, shell_redirect=''):
    """Runs cmd in cwd; shell_redirect (such as '>&-') closes standard streams
    through the shell before the program starts; limit caps the address space
    (bytes)."""
    def cap():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    if shell_redirect:
        cmd = ['/bin/sh', '-c', 'exec "$@" ' + shell_redirect, 'sh'] + cmd
    return subprocess.run(cmd, cwd=cwd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=600, preexec_fn=cap)


def fresh(work, name, example=None, table='t.csv'):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    if example:
        shutil.copy(example, os.path.join(folder, table))
    return folder


def write_table(folder, name, header, sites):
    """A table of the given names and sites (lists of four rows of values)."""
    lines = [','.join(header + ['Site', 'Label'])]
    for i, rows in enumerate(sites, 1):
        for row in rows:
            lines.append(','.join(row + [str(i), 'x']))
    with open(os.path.join(folder, name), 'w') as f:
        f.write('\r\n'.join(lines) + '\r\n')


def generated_sites(variables, count, scale, seed):
    rnd = random.Random(seed)
    sites = []
    for _ in range(count):
        centre = [rnd.uniform(1, 5) for _ in range(variables)]
        sites.append([['%.6ge%d' % (c * (1 + rnd.gauss(0, 0.05)), scale) for c in centre] for _ in range(4)])
    return sites


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def csv_notes(folder):
    rows = csv.DictReader(io.StringIO(read(os.path.join(folder, 'summary.csv')).decode('utf-8')))
    return {row['variable']: row['notes'] for row in rows}


# ------------------------------------------------------------------ the checks

def closed_streams(program, example, work):
    """With a standard stream closed, no file takes its number: the console's
    lines never reach a result file, and the files are what an open stream
    gives."""
    diffs = []
    base = fresh(work, 'streams-open', example)
    c = run(program + ['t.csv'], base)
    if c.returncode != 0:
        return ['open streams: status %d' % c.returncode]
    want = {n: read(os.path.join(base, 't-results', n)) for n in os.listdir(os.path.join(base, 't-results'))
            if n not in ('summary.json', 'report.html')}  # they name the time of the run
    for redirect in ('>&-', '2>&-', '<&-', '<&- >&- 2>&-'):
        folder = fresh(work, 'streams-closed', example)
        c = run(program + ['t.csv'], folder, shell_redirect=redirect)
        if c.returncode != 0:
            diffs.append('%s: status %d, %r' % (redirect, c.returncode, c.stderr[-200:]))
            continue
        got = {n: read(os.path.join(folder, 't-results', n)) for n in want}
        for n in sorted(want):
            if got[n] != want[n]:
                diffs.append('%s: %s differs from the run with open streams' % (redirect, n))
        for n in os.listdir(os.path.join(folder, 't-results')):
            if b'results in t-results' in read(os.path.join(folder, 't-results', n)):
                diffs.append('%s: the console summary went into %s' % (redirect, n))
    # The dialogue with its output closed writes the files it writes with it
    # open.
    answers = b't.csv\n2\n95\n\n'
    d_open = fresh(work, 'dialogue-open', example)
    d_closed = fresh(work, 'dialogue-closed', example)
    a = run(program, d_open, answers)
    b = run(program, d_closed, answers, shell_redirect='>&-')
    if a.returncode != 0 or b.returncode != 0:
        diffs.append('dialogue: status %d open, %d with standard output closed' % (a.returncode, b.returncode))
    elif sorted(os.listdir(d_open)) != sorted(os.listdir(d_closed)) or any(
            read(os.path.join(d_open, n)) != read(os.path.join(d_closed, n)) for n in os.listdir(d_open)):
        diffs.append('dialogue: the files differ with standard output closed')
    # A refusal with standard error closed still ends with its status.
    folder = fresh(work, 'streams-missing')
    c = run(program + ['missing.csv'], folder, shell_redirect='2>&-')
    if c.returncode != 1 or os.listdir(folder) not in ([], ['missing-results']):
        diffs.append('missing table, standard error closed: status %d, folder %r' % (c.returncode, os.listdir(folder)))
    return diffs


def option_bounds(program, example, work):
    """The bounds of --bootstrap, --threads, -c and -k: a usage error (status 2) that
    says what to give, and nothing analysed."""
    cases = [
        (['--bootstrap', '100001'], 2, b'from 1 to 100000, not "100001"'),
        (['--bootstrap=4294967296'], 2, b'from 1 to 100000, not "4294967296"'),
        (['--threads', '0'], 2, b'--threads: the number of threads must be a whole number from 1 to 64, not "0"'),
        (['-c', '99.9999999'], 2, b'in single precision it is 100; give at most 99.99999'),
        (['-c', '1e-50'], 2, b'in single precision it is 0; give at least 1e-45'),
        (['-k', '1e39'], 2, b'in single precision it is infinity; give at most 3.4028235e+38'),
        (['-k', '1e-50'], 2, b'in single precision it is 0; give at least 1e-45'),
        (['-c', '99.99999', '-k', '3.4028235e38'], 0, b''),
    ]
    diffs = []
    for args, status, text in cases:
        folder = fresh(work, 'bounds', example)
        c = run(program + ['-q', '--no-report'] + args + ['t.csv'], folder)
        if c.returncode != status or text not in c.stderr:
            diffs.append('%s: status %d, %r' % (' '.join(args), c.returncode, c.stderr[:300]))
        if status == 2 and os.path.exists(os.path.join(folder, 't-results')):
            diffs.append('%s: a results folder was made' % ' '.join(args))
    # The bound itself is taken: a missing table is then the only error.
    folder = fresh(work, 'bounds')
    c = run(program + ['--bootstrap', '100000', 'missing.csv'], folder)
    if c.returncode != 1:
        diffs.append('--bootstrap 100000: status %d, not 1 for the missing table' % c.returncode)
    return diffs


def folder_bytes(folder):
    """Every file of a results folder, its run's time stamps masked."""
    import re
    stamp = re.compile(rb'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ')
    return {n: stamp.sub(b'TIME', read(os.path.join(folder, n))) for n in sorted(os.listdir(folder))}


def thread_counts(program, example, work):
    """The workers change no byte: the bootstrap and the whole run with
    --threads 1, 2, 3, 4 and 8, and without it on the processors the run may
    use (one processor only, where taskset is at hand); every file, the
    console and the status the same. On the example (two groups of
    variables) with the bootstrap, and on a table of 23 variables (six
    groups of the variable loop, the last of three) without it."""
    runs = [['--threads', '1'], ['--threads=2'], ['--threads', '3'], ['--threads', '4'], ['--threads', '8'], []]
    prefixes = [[] for _ in runs]
    taskset = shutil.which('taskset')
    if taskset and len(program) == 1 and hasattr(os, 'sched_getaffinity'):
        runs.append([])
        prefixes.append([taskset, '-c', str(min(os.sched_getaffinity(0)))])
    diffs = []
    for table in ('example', 'groups'):
        seen = None
        for args, prefix in zip(runs, prefixes):
            folder = fresh(work, 'threads', example if table == 'example' else None)
            if table == 'groups':
                write_table(folder, 't.csv', ['V%d' % k for k in range(1, 24)], generated_sites(23, 40, 1, 11))
            boot = ['--bootstrap', '300', '--seed', '7'] if table == 'example' else []
            c = run(prefix + program + boot + args + ['t.csv'], folder)
            got = (c.returncode, c.stdout, c.stderr, folder_bytes(os.path.join(folder, 't-results')))
            what = '%s, %s' % (table, ' '.join(prefix + args) or 'no --threads')
            if c.returncode != 0:
                diffs.append('%s: status %d, %r' % (what, c.returncode, c.stderr[-300:]))
            elif seen is None:
                seen = got
            elif got != seen:
                differ = [n for n in got[3] if got[3].get(n) != seen[3].get(n)]
                diffs.append('%s: not the bytes of --threads 1 (%s)' % (what, ', '.join(differ) or 'the console'))
    return diffs


def memory_runs_out(program, example, work):
    """Under a cap on the address space, from the least that starts the
    program to enough for the whole run: every run ends with status 0 or 1,
    a table that runs out of memory is not analysed and the next one is
    tried; never a crash."""
    folder = fresh(work, 'memory', example, 'a.csv')
    shutil.copy(example, os.path.join(folder, 'b.csv'))

    def starts(limit):
        return run(program + ['--version'], folder, limit=limit).returncode == 0

    lo, hi = 1 << 20, 4 << 30
    if len(program) > 1 or not starts(hi):
        return None  # under an emulator or a sanitizer's shadow memory: no cap applies
    while hi - lo > (1 << 20):
        mid = (lo + hi) // 2
        if starts(mid):
            hi = mid
        else:
            lo = mid
    diffs, outcomes = [], []
    limit = hi
    while limit < hi + (400 << 20):
        for n in ('a-results', 'b-results'):
            shutil.rmtree(os.path.join(folder, n), ignore_errors=True)
        # Two workers, whatever the machine: each thread reserves address
        # space of its own (its stack, and under contention a heap arena of
        # the C library's), which the cap counts as if it were memory used.
        c = run(program + ['-q', '--threads', '2', '--bootstrap', '200', 'a.csv', 'b.csv'], folder, limit=limit)
        outcomes.append(c.returncode)
        if c.returncode not in (0, 1):
            diffs.append('cap %d MiB: status %d, %r' % (limit >> 20, c.returncode, c.stderr[-300:]))
        elif c.returncode == 1:
            for table in (b'a.csv', b'b.csv'):
                if table + b': out of memory' in c.stderr and table + b': ' + NOT_ANALYSED not in c.stderr:
                    diffs.append('cap %d MiB: %s ran out of memory but is not named' % (limit >> 20, table))
            if b'b.csv' not in c.stderr and b'a.csv: out of memory' in c.stderr:
                pass  # b.csv was analysed after a.csv failed
        else:
            break
        limit += 2 << 20
    print("    %d caps from %d MiB, %d of them ended with status 1" % (len(outcomes), hi >> 20, outcomes.count(1)))
    if 0 not in outcomes:
        diffs.append('no cap up to %d MiB let the run end: %r' % (limit >> 20, outcomes[-5:]))
    return diffs


def shared_stems(program, work):
    """Variables whose file stems agree, letter case aside, get files of their
    own, and the notes and the console say so."""
    folder = fresh(work, 'stems')
    names = ['Cu', 'cu', 'Results', 'Fe_2O3(%)', 'Fe2O3', 'ElementConcentration_A', 'ElementConcentration_B', '?']
    write_table(folder, 't.csv', names, generated_sites(len(names), 10, 0, 7))
    c = run(program + ['t.csv'], folder)
    diffs = []
    if c.returncode != 0:
        return ['status %d, %r' % (c.returncode, c.stderr[-300:])]
    out = os.path.join(folder, 't-results')
    stems = ['Cu', 'cu2', 'Results2', 'Fe2O3', 'Fe2O32', 'ElementConcentration', 'ElementConcentratio2', '']
    control = b''.join(s.encode() + b'X.TXT\r\n' + s.encode() + b'P.DAT\r\n' for s in stems)
    if read(os.path.join(out, 'FILETP.CTL')) != control:
        diffs.append('FILETP.CTL: %r' % read(os.path.join(out, 'FILETP.CTL')))
    results = read(os.path.join(out, 'resultsX.txt'))
    for name, stem in zip(names, stems):
        own = read(os.path.join(out, stem + 'X.TXT'))
        if not own.startswith(b'Element ' + name.encode()[:18]) or own not in results:
            diffs.append('%sX.TXT is not the report of %s' % (stem, name))
    notes = csv_notes(out)
    summary = json.loads(read(os.path.join(out, 'summary.json')))
    page = read(os.path.join(out, 'report.html')).decode('utf-8')
    kept = {'cu': 'cu2', 'Results': 'Results2', 'Fe2O3': 'Fe2O32', 'ElementConcentration_B': 'ElementConcentratio2'}
    for i, name in enumerate(names):
        json_notes = summary['variables'][i]['notes'] if 'variables' in summary else None
        if name in kept:
            text = 'files %sX.TXT and %sP.DAT' % (kept[name], kept[name])
            if text not in notes[name]:
                diffs.append('summary.csv: no note on %s: %r' % (name, notes[name]))
            if json_notes is not None and not any(text in n for n in json_notes):
                diffs.append('summary.json: no note on %s' % name)
            if text not in page:
                diffs.append('report.html: no note on %s' % name)
            if ('note: %s: %s' % (name, text)).encode() not in c.stdout:
                diffs.append('console: no note on %s' % name)
        elif 'files ' in notes[name]:
            diffs.append('summary.csv: a note on %s, whose files keep their stem' % name)
    return diffs


def tiny_values(program, work):
    """A table in units of 1e-22 (and one whose analyses differ by about
    1e-22): a note on those variables in every summary file and the console;
    none on the variable of ordinary values."""
    folder = fresh(work, 'tiny')
    rnd = random.Random(3)
    sites = []
    for s in generated_sites(2, 10, -22, 11):
        c = rnd.uniform(1, 5)
        close = ['%.9ge-15' % (c * (1 + rnd.gauss(0, 1e-7))) for _ in range(4)]
        plain = ['%.4g' % (c * (1 + rnd.gauss(0, 0.05))) for _ in range(4)]
        sites.append([s[a] + [close[a], plain[a]] for a in range(4)])
    write_table(folder, 't.csv', ['Tiny', 'Tiny2', 'Close', 'Plain'], sites)
    c = run(program + ['t.csv'], folder)
    if c.returncode != 0:
        return ['status %d, %r' % (c.returncode, c.stderr[-300:])]
    out = os.path.join(folder, 't-results')
    notes = csv_notes(out)
    summary = json.dumps(json.loads(read(os.path.join(out, 'summary.json'))))
    page = read(os.path.join(out, 'report.html')).decode('utf-8')
    diffs = []
    want = {'Tiny': 'values below about 1e-19 lose precision in single precision: give them in a smaller unit',
            'Tiny2': 'values below about 1e-19 lose precision in single precision: give them in a smaller unit',
            'Close': "differences between a sample's two analyses below about 1e-19 lose precision"}
    for name, text in want.items():
        if text not in notes[name]:
            diffs.append('summary.csv: no note on %s: %r' % (name, notes[name]))
        if ('note: %s: %s' % (name, text)).encode() not in c.stdout:
            diffs.append('console: no note on %s' % name)
    if summary.count('lose precision in single precision') != 3:
        diffs.append('summary.json: %d notes on precision, not 3' % summary.count('lose precision'))
    if page.count('lose precision in single precision') < 3:
        diffs.append('report.html: fewer than 3 notes on precision')
    if 'lose precision' in notes['Plain'] or b'note: Plain' in c.stdout:
        diffs.append('a note on the variable of ordinary values')
    return diffs


def many_outliers(program, work):
    """A table of hundreds of outliers a variable: summary.json lists every
    one, largest first (those past the first few wait in a file of the
    results folder's own, which is gone at the end), as many as its counts
    and as the console says (the same with --no-report), with the bootstrap
    too."""
    folder = fresh(work, 'outliers')
    rnd = random.Random(11)
    names = ['Cu', 'Pb', 'Zn']
    sites = []
    for _ in range(300):
        centre = [rnd.uniform(1, 5) * (8 if rnd.random() < 0.05 else 1) for _ in names]
        rows = []
        for _ in range(4):
            rows.append(['%.6g' % (c * (1 + rnd.gauss(0, 0.05)) * (6 if rnd.random() < 0.06 else 1)) for c in centre])
        sites.append(rows)
    write_table(folder, 't.csv', names, sites)
    diffs, consoles = [], []
    for args in (['--bootstrap', '20'], [], ['--no-report']):
        out = os.path.join(folder, 'out%d' % len(consoles))
        c = run(program + args + ['-o', out, 't.csv'], folder)
        consoles.append(c.stdout.replace(out.encode(), b'OUT'))
        if c.returncode != 0:
            diffs.append('%s: status %d, %r' % (' '.join(args), c.returncode, c.stderr[-300:]))
            continue
        left = [n for n in os.listdir(out) if not n.endswith(('.TXT', '.DAT', '.CTL', '.txt', '.csv', '.json', '.html'))
                and n != '.velmaro-results']
        if left:
            diffs.append('%s: left in the results folder: %s' % (' '.join(args), ', '.join(left)))
        if '--no-report' in args:
            continue
        j = json.loads(read(os.path.join(out, 'summary.json')).decode('utf-8'))
        for v in j['variables']:
            listed = v['outliers']
            counted = sum(level['outliers'] for level in v['limited'].values())
            if len(listed) != counted or counted < 20:
                diffs.append('%s %s: %d outliers listed, %d counted' % (' '.join(args), v['name'], len(listed), counted))
            sizes = [o['size'] for o in listed]
            if sizes != sorted(sizes, reverse=True):
                diffs.append('%s %s: the outliers are not largest first' % (' '.join(args), v['name']))
            if any(o['site_id'] != str(o['site']) for o in listed):
                diffs.append('%s %s: an outlier of another site\'s name' % (' '.join(args), v['name']))
    if len(consoles) == 3 and consoles[1] != consoles[2]:
        diffs.append('the console of --no-report differs')
    if len(consoles) == 3 and b'outliers, the largest' not in consoles[1]:
        diffs.append('the console names no outliers')
    return diffs


def main():
    program, example = program_command(sys.argv[1:-1]), os.path.abspath(sys.argv[-1])
    work = tempfile.mkdtemp(prefix='cli-limits-')
    checks = [('closed standard streams', lambda: closed_streams(program, example, work)),
              ('option bounds', lambda: option_bounds(program, example, work)),
              ('thread counts', lambda: thread_counts(program, example, work)),
              ('memory that runs out', lambda: memory_runs_out(program, example, work)),
              ('shared file stems', lambda: shared_stems(program, work)),
              ('values too small', lambda: tiny_values(program, work)),
              ('many outliers', lambda: many_outliers(program, work))]
    failed = 0
    try:
        for name, check in checks:
            diffs = check()
            if diffs is None:
                print('SKIP %s' % name)
            elif diffs:
                failed += 1
                print('FAIL %s' % name)
                for d in diffs[:8]:
                    print('    ' + d)
            else:
                print('ok   %s' % name)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
