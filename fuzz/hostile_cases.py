#!/usr/bin/env python3
"""Hostile inputs made when the test runs: too large to keep in git, tables of
near-copies, and runs that need a limit set around the program.

usage: hostile_cases.py [--emulated] [--only NAME ...] PROGRAM... E2E_DIR

E2E_DIR is tests/e2e: its run_cases.py runs and compares the cases, and its
golden cases (cases/<name>/, every expected byte checked by hand) are the
bases that the cases here are made from.

Derived cases: a golden case whose input table or console answers are
changed in a way that, by the rules, leaves the outcome unchanged (an
answer's or a header's rest that is passed over, fields after the site
identifier, other spellings of the same numbers) or gives the outcome of the
base (another text that is not a number, where `abc` stood). Each is written
as a case folder and compared byte for byte by run_cases.py like a golden
case, with the changed input among the files that must keep their bytes.

Limit runs: the worked example with a small file size limit, with a work
file that is /dev/full, and in a folder on a tiny tmpfs (needs root to mount;
skipped with a message otherwise). The run must end with the I/O error for a
file that cannot be written, the input table must keep its bytes, and every
file left must be a beginning of the file of a full run.
"""
import argparse
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

MB = 1 << 20


# ---------------------------------------------------------------- derived cases

def copy_case(bases, base, work, name):
    """Copies golden case `base` to work/name and returns its folder and the
    name of its input table (the first console line)."""
    dst = os.path.join(work, name)
    shutil.copytree(os.path.join(bases, base), dst, symlinks=True)
    with open(os.path.join(dst, 'stdin.txt'), 'rb') as f:
        table = f.read().split(b'\n')[0].rstrip(b'\r').rstrip(b' ')
    return dst, table.decode('latin-1')


def put(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def get(path):
    with open(path, 'rb') as f:
        return f.read()


def with_table(bases, work, base, name, change):
    """Case `name`: base with its input table changed by change(bytes); the
    outcome is the base's."""
    dst, table = copy_case(bases, base, work, name)
    new = change(get(os.path.join(dst, 'input', table)))
    put(os.path.join(dst, 'input', table), new)
    put(os.path.join(dst, 'expect', 'files', table), new)
    return dst


def with_console(bases, work, base, name, stdin, stdout_lines=None, status=None, files=None):
    """Case `name`: base with other console answers. stdout_lines: the
    number of the base's standard output lines that are shown before the run
    ends; status 'error' for the I/O layer's end; files: the expected files
    that are kept (the others are not made)."""
    dst, _ = copy_case(bases, base, work, name)
    put(os.path.join(dst, 'stdin.txt'), stdin)
    expect = os.path.join(dst, 'expect')
    if stdout_lines is not None:
        lines = get(os.path.join(expect, 'stdout.txt')).split(b'\r\n')
        put(os.path.join(expect, 'stdout.txt'), b''.join(l + b'\r\n' for l in lines[:stdout_lines]))
    if status is not None:
        put(os.path.join(expect, 'status.txt'), status.encode() + b'\n')
        if status != '0' and os.path.exists(os.path.join(expect, 'stderr.txt')):
            os.remove(os.path.join(expect, 'stderr.txt'))
    if files is not None:
        folder = os.path.join(expect, 'files')
        for n in os.listdir(folder):
            if n not in files:
                os.remove(os.path.join(folder, n))
            elif files[n] is not None:
                put(os.path.join(folder, n), files[n])
    return dst


def data_lines(table, change):
    """Applies change(line) to every data line (CR LF or LF kept)."""
    head, sep, rest = table.partition(b'\n')
    out = []
    for line in rest.split(b'\n'):
        if line == b'':
            out.append(line)
            continue
        cr = line.endswith(b'\r')
        body = line[:-1] if cr else line
        out.append(change(body) + (b'\r' if cr else b''))
    return head + sep + b'\n'.join(out)


def spell(values):
    """Writes the first field of each data line, in order, as values[k]."""
    it = iter(values)
    return lambda t: data_lines(t, lambda l: next(it) + l[l.index(b','):])


# Texts that are not numbers by the free-format rules, each in the place of
# `abc` in bad-number: the run must end as there.
NOT_NUMBERS = [
    b'0x1p3', b'0x10', b'1.5e', b'1e', b'1e+', b'+-1', b'++1', b'1+-2', b'1..2', b'1.5.5',
    b'1e5.5', b'.', b'+', b'-', b'e5', b'inf1', b'infinit', b'Infinityy', b'nan(1)', b'"1"',
    b'<1', b'1_000', b'0*5', b'-2*5', b'*5', b'2**5', b'1\x002', b'5\r5', b'\x0b5', b'\xff',
    b'\xe2\x85\xb7',
]

# The worked example's values 1..4, 11..14, 21..24, 31..34 spelled otherwise:
# each gives the same float (24 + 1e-9 and 31 + 2^-20, a tie to even, round
# to 24 and 31), so the run must leave the worked example's bytes.
SPELLINGS = [
    b'1.', b'+2', b'3e0', b'4D0', b'1.1q1', b'120e-1', b'0.13E+2', b'1.4+1',
    b'210-1', b'1*22', b'023', b'24.000000001', b'31.00000095367431640625', b'3.2e+0001',
    b'33.', b' \t 34 ',
]


def derived_cases(bases, work):
    cases = []
    # 1. Megabytes that are passed over, or that spell a small number.
    #    Four megabytes of names beyond the header's 10501 characters are
    #    refused at once, as any comma beyond them is.
    cases.append(with_table(bases, work, 'header-longer-than-10501', 'long-header-without-line-end',
                            lambda t: t.split(b'\n')[0].rstrip(b'\r').ljust(10501) + b',Pb' * (4 * MB // 3)))
    cases.append(with_table(bases, work, 'worked-example', 'data-lines-of-100000-fields',
                            lambda t: data_lines(t, lambda l: l + b',9' * (100000 - 3))))
    cases.append(with_table(bases, work, 'worked-example', 'megabyte-numbers',
                            spell([b'1.' + b'0' * MB, b'0.' + b'0' * (MB - 1) + b'2e1048576',
                                   b'0' * MB + b'3'] + [b'%d' % v for v in (4, 11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34)])))
    cases.append(with_table(bases, work, 'worked-example', 'megabyte-of-blanks-before-a-value',
                            lambda t: t.replace(b'\n3,1,c', b'\n' + b' ' * MB + b'3,1,c')))
    # 2. Other spellings of the same values; garbage after the site identifier.
    cases.append(with_table(bases, work, 'worked-example', 'equivalent-spellings', spell(SPELLINGS)))
    cases.append(with_table(bases, work, 'worked-example', 'garbage-after-the-site',
                            lambda t: data_lines(t, lambda l: l + b',\x00\xff\x1b[0m;;abc/,"x"\t\r')))
    # 3. Texts that are not numbers.
    for k, text in enumerate(NOT_NUMBERS):
        label = re.sub(rb'[^A-Za-z0-9.+-]', b'_', text).decode()
        cases.append(with_table(bases, work, 'bad-number', 'not-a-number-%02d-%s' % (k + 1, label),
                                lambda t, text=text: t.replace(b'abc', text)))
    # 3b. A value left empty ends the run at its line: an empty field where
    #     a value or the site belongs, a null repeat, a slash before the
    #     site; after the site identifier, empty fields and slashes are fine.
    for name, line in [('empty-value-leading-comma', b',1'), ('empty-value-two-commas', b'3,,1'),
                       ('empty-site-field', b'3,'), ('empty-value-null-repeat', b'1*,1'),
                       ('empty-value-slash-before-site', b'3/')]:
        cases.append(with_table(bases, work, 'bad-number', name,
                                lambda t, line=line: t.replace(b'abc,1', line)))
    cases.append(with_table(bases, work, 'worked-example', 'empty-fields-after-the-site',
                            lambda t: data_lines(t, lambda l: l + b',,/,')))
    # 4. Console answers that end early, are binary or huge. The worked example
    #    shows 3 prompts, 7 waiting lines and 7 report lines.
    only_table = {'cu.csv': None}
    work_files_empty = {'cu.csv': None, 'ANOV.TXT': b'', 'ANOVLN.TXT': b''}
    for name, stdin, shown, files in [
        ('console-empty', b'', 1, only_table),
        ('console-ends-after-name', b'cu.csv\n', 2, only_table),
        ('console-name-without-line-end', b'cu.csv', 2, only_table),
        ('console-only-empty-lines', b'cu.csv\n' + b'\n' * 1000, 2, only_table),
        ('console-ends-after-factor', b'cu.csv\n2\n', 3, only_table),
        ('console-binary-factor', b'cu.csv\n\x00\x01\n95\n\n', 2, only_table),
        ('console-cr-only', b'cu.csv\r2\r95\r\r', 2, only_table),
        ('console-empty-name', b'\n2\n95\n\n', 10, only_table),
        ('console-ends-before-enter', b'cu.csv\n2\n95\n', 17, work_files_empty),
        # A name longer than 40 characters is refused, not cut.
        ('console-megabyte-name-line', b'cu.csv'.ljust(40) + b'x' * MB + b'\n2\n95\n\n', 10, only_table),
        ('console-name-of-41-characters', b'cu.csv'.ljust(40) + b'x\n2\n95\n\n', 10, only_table),
    ]:
        cases.append(with_console(bases, work, 'worked-example', name, stdin, shown, 'error', files))
    cases.append(with_console(bases, work, 'worked-example', 'console-name-then-blanks',
                              b'cu.csv'.ljust(40) + b' ' * MB + b'\n2\n95\n\n'))
    cases.append(with_console(bases, work, 'worked-example', 'console-megabyte-factor-line',
                              b'cu.csv\n2 ' + b'x' * MB + b'\n95\n\n'))
    # 5. The most variables a table may have: 499, each with the worked
    #    example's values, so each one's reports are the worked example's.
    cases.append(most_variables(bases, work))
    return cases


def most_variables(bases, work):
    base = os.path.join(bases, 'worked-example')
    dst = os.path.join(work, 'variables-499')
    files = os.path.join(dst, 'expect', 'files')
    os.makedirs(os.path.join(dst, 'input'))
    os.makedirs(files)
    shutil.copy(os.path.join(base, 'stdin.txt'), dst)
    names = [b'V%d' % k for k in range(1, 500)]
    table = b','.join(names) + b',Site,\r\n'
    for line in get(os.path.join(base, 'input', 'cu.csv')).split(b'\r\n')[1:-1]:
        value, site, _ = line.split(b',')
        table += b','.join([value] * 499) + b',' + site + b'\r\n'
    put(os.path.join(dst, 'input', 'cu.csv'), table)
    put(os.path.join(files, 'cu.csv'), table)
    expect = os.path.join(base, 'expect')
    put(os.path.join(dst, 'expect', 'status.txt'), b'0\n')
    put(os.path.join(dst, 'expect', 'stderr.txt'), b'')
    put(os.path.join(dst, 'expect', 'stdout.txt'),
        get(os.path.join(expect, 'stdout.txt')).replace(b'VARIABLES:     1', b'VARIABLES:   499'))
    w = os.path.join(expect, 'files')
    anov, anovln = (get(os.path.join(w, n)).split(b'\r\n', 1)[1] for n in ('ANOV.TXT', 'ANOVLN.TXT'))
    own, chart, results = (get(os.path.join(w, n)) for n in ('CuX.TXT', 'CuP.DAT', 'resultsX.txt'))
    field = b'Element Cu' + b' ' * 16
    put(os.path.join(files, 'ANOV.TXT'), b''.join(n + b'\r\n' + anov for n in names))
    put(os.path.join(files, 'ANOVLN.TXT'), b''.join(n + b'\r\n' + anovln for n in names))
    put(os.path.join(files, 'FILETP.CTL'), b''.join(n + b'X.TXT\r\n' + n + b'P.DAT\r\n' for n in names))
    put(os.path.join(files, 'resultsX.txt'),
        b''.join(results.replace(field, b'Element ' + n.ljust(18)) for n in names))
    for n in names:
        put(os.path.join(files, (n + b'X.TXT').decode()), own.replace(field, b'Element ' + n.ljust(18)))
        put(os.path.join(files, (n + b'P.DAT').decode()), chart.replace(b'"Cu_', b'"' + n + b'_'))
    return dst


# ------------------------------------------------------------------ limit runs

def run_in(program, folder, stdin, limit=None, timeout=300):
    def limits():
        # Ignored, SIGXFSZ no longer kills: the write fails with EFBIG.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return subprocess.run(program, cwd=folder, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout, preexec_fn=limits)


def files_in(folder):
    out = {}
    for n in os.listdir(folder):
        p = os.path.join(folder, n)
        out[n] = get(p) if os.path.isfile(p) else None
    return out


def cut_short(program, bases, folder, prepare=None, limit=None):
    """Runs the worked example in `folder` and checks what a write that fails
    leaves. Returns the differences."""
    base = os.path.join(bases, 'worked-example')
    table = get(os.path.join(base, 'input', 'cu.csv'))
    put(os.path.join(folder, 'cu.csv'), table)
    if prepare:
        prepare(folder)
    p = run_in(program, folder, get(os.path.join(base, 'stdin.txt')), limit)
    full = files_in(os.path.join(base, 'expect', 'files'))
    left = files_in(folder)
    diffs = []
    if p.returncode == 0:
        diffs.append('the run ended with status 0')
    if b'cannot write' not in p.stderr:
        diffs.append('no message of a file that cannot be written: %r' % p.stderr[-200:])
    if left.get('cu.csv') != table:
        diffs.append('the input table lost its bytes')
    for n, data in left.items():
        if data is None or n == 'cu.csv':
            continue
        if n not in full:
            diffs.append('file %s is not a file of the run' % n)
        elif not full[n].startswith(data):
            diffs.append('file %s is not the beginning of the full run\'s' % n)
        elif limit is not None and len(data) != min(limit, len(full[n])) and len(data) != 0:
            diffs.append('file %s holds %d bytes, not %d' % (n, len(data), min(limit, len(full[n]))))
    return diffs


def results_to_dev_full(program, folder):
    """A combined result file that takes no bytes is seen by the end of the
    variable being written: the next variable's files are never made."""
    lines = [b'Cu,Pb,Zn,Site']
    for site in range(1, 9):
        for k in range(4):
            lines.append(b'%d.%d,%d,%d,%d' % (site, k, 20 + k, 30 + site, site))
    put(os.path.join(folder, 't.csv'), b'\r\n'.join(lines) + b'\r\n')
    os.symlink('/dev/full', os.path.join(folder, 'resultsX.txt'))
    p = run_in(program, folder, b't.csv\n2\n95\n\n')
    diffs = []
    if p.returncode != 1:
        diffs.append('the run ended with status %d, not 1' % p.returncode)
    if b'cannot write file "resultsX.txt"' not in p.stderr:
        diffs.append('no message for resultsX.txt: %r' % p.stderr[-200:])
    made = set(os.listdir(folder))
    if 'CuX.TXT' not in made:
        diffs.append('the first variable\'s report is missing')
    for n in ('PbX.TXT', 'PbP.DAT', 'ZnX.TXT', 'ZnP.DAT'):
        if n in made:
            diffs.append('%s was written after the failed write' % n)
    return diffs


def limit_runs(program, bases, work):
    results = []
    for limit in (100, 1000):
        folder = tempfile.mkdtemp(dir=work)
        results.append(('file-size-limit-%d' % limit, cut_short(program, bases, folder, limit=limit)))
    folder = tempfile.mkdtemp(dir=work)
    results.append(('work-file-is-dev-full',
                    cut_short(program, bases, folder,
                              prepare=lambda f: os.symlink('/dev/full', os.path.join(f, 'ANOV.TXT')))))
    folder = tempfile.mkdtemp(dir=work)
    results.append(('results-file-is-dev-full', results_to_dev_full(program, folder)))
    # A full disk: a tmpfs of 16 KiB holds four one-page files.
    mount = tempfile.mkdtemp(dir=work)
    if os.geteuid() != 0 or subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=16k', 'tmpfs', mount],
                                           stderr=subprocess.DEVNULL).returncode != 0:
        print('skipped: full-disk: cannot mount a tmpfs here (needs root)')
    else:
        try:
            results.append(('full-disk', cut_short(program, bases, mount)))
        finally:
            subprocess.run(['umount', mount])
    return results


# ------------------------------------------------------------------------ main

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--emulated', action='store_true')
    ap.add_argument('--only', action='append', default=[])
    ap.add_argument('program', nargs='+')
    args = ap.parse_args()
    *program, e2e = args.program
    sys.path.insert(0, e2e)
    from run_cases import program_command, run_case  # noqa: E402
    program = program_command(program)
    bases = os.path.join(e2e, 'cases')

    work = tempfile.mkdtemp(prefix='hostile-')
    failed = ran = 0
    try:
        for case in derived_cases(bases, work):
            name = os.path.basename(case)
            if args.only and name not in args.only:
                continue
            ran += 1
            diffs = run_case(program, case, args.emulated, 300)
            if diffs:
                failed += 1
                print('FAIL %s' % name)
                for d in diffs[:8]:
                    print('    ' + d)
        for name, diffs in limit_runs(program, bases, work):
            if args.only and name not in args.only:
                continue
            ran += 1
            if diffs:
                failed += 1
                print('FAIL %s' % name)
                for d in diffs[:8]:
                    print('    ' + d)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('%d passed, %d failed' % (ran - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
