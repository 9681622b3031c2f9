#!/usr/bin/env python3
"""The command line's results folders under hostile folders, failed and
interrupted runs, and two runs at once.

usage: folder_cases.py [--quick] PROGRAM...

Every case runs in a fresh folder. What must hold:
  - nothing is written outside the results folder: a result file that is a
    symbolic link there (to a file elsewhere, or dangling) is replaced by a
    file of its own, the link's target keeps its bytes or stays missing; a
    results folder the program names itself that is a link is refused with
    status 1, naming it; a folder named with -o may be reached through a link;
  - one run's results, whole: an earlier results folder of the program's is
    replaced whole, a folder holding anything else is refused with status 1
    and keeps every byte; a table that is refused (3) or fails (1) leaves
    the earlier folder as it was and no folder of its own; a run killed at
    any point leaves either the earlier run's folder or its own, whole; two
    runs into one folder at once each end with their own figures or with
    status 1, and the folder holds one run's results, whole;
  - every error names the path and the system's reason; a missing table
    makes no folder.
The cases that need a tmpfs (a full disk, a read-only file system) need root
to mount one, and are skipped with a message otherwise.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_cases import program_command  # noqa: E402

MARKER = '.velmaro-results'
DATED = {'summary.json', 'report.html'}  # they name the time of the run and the table's path
KINDS = ['resultsX.txt', 'CuX.TXT', 'CuP.DAT', 'ANOV.TXT', 'ANOVLN.TXT', 'FILETP.CTL',
         'summary.csv', 'summary.json', 'report.html']


def table(sites, names, seed):
    rnd = random.Random(seed)
    lines = [','.join(names + ['Site', 'Label'])]
    for s in range(1, sites + 1):
        centre = [rnd.lognormvariate(2, 1) for _ in names]
        for a in range(4):
            lines.append(','.join(['%.4g' % (c * (1 + rnd.gauss(0, 0.15))) for c in centre] +
                                  [str(s), 'S%dA%d' % (s, a)]))
    return ('\r\n'.join(lines) + '\r\n').encode()


def put(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def get(path):
    with open(path, 'rb') as f:
        return f.read()


def snapshot(folder):
    """Every entry under `folder`: a file's bytes, a link's target, a folder's
    entries; None when nothing is there."""
    if os.path.islink(folder):
        return ('link', os.readlink(folder))
    if not os.path.exists(folder):
        return None
    if os.path.isdir(folder):
        return {n: snapshot(os.path.join(folder, n)) for n in sorted(os.listdir(folder))}
    return get(folder)


def undated(snap):
    return {n: v for n, v in snap.items() if n not in DATED} if isinstance(snap, dict) else snap


class Case:
    def __init__(self, program, work, name):
        self.program, self.name = program, name
        self.dir = os.path.join(work, name)
        os.makedirs(self.dir)
        self.diffs = []

    def path(self, *p):
        return os.path.join(self.dir, *p)

    def run(self, *args, check=None, user=None):
        p = subprocess.run(self.program + list(args), cwd=self.dir, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600,
                           preexec_fn=(lambda: os.setuid(user)) if user is not None else None)
        if check is not None and p.returncode != check:
            self.fail('%s: status %d, not %d: %r' % (' '.join(args), p.returncode, check, p.stderr[-300:]))
        return p

    def fail(self, text):
        self.diffs.append(text)

    def expect(self, cond, text):
        if not cond:
            self.fail(text)

    def leftovers(self, where='.'):
        """Unfinished or set-aside folders of the program's left in `where`."""
        return [n for n in os.listdir(self.path(where)) if '.partial-' in n or '.old-' in n]


CU = b'Cu,Site,Label\r\n' + b''.join(b'%d.%d,%d,x\r\n' % (s, a, s) for s in range(1, 9) for a in range(4))


def alone(program, work, name, data, *args):
    """What a run of table `name` leaves in a fresh folder: its stdout and the
    snapshot of its results folder (with -o out)."""
    c = Case(program, work, 'alone-' + name)
    put(c.path(name), data)
    p = c.run(*args, '-o', 'out', name)
    return p.stdout, snapshot(c.path('out'))


# ----------------------------------------------------------------- the cases

def links_in_results_folder(program, work):
    """An earlier results folder whose result files are links: every kind, to
    a file elsewhere and dangling."""
    out = []
    for kind in KINDS:
        for dangling in (False, True):
            c = Case(program, work, 'link-%s-%s' % (kind, 'dangling' if dangling else 'to-file'))
            put(c.path('lead.csv'), CU)
            c.run('-q', 'lead.csv', check=0)
            fresh = undated(snapshot(c.path('lead-results')))
            target = c.path('elsewhere.txt')
            if not dangling:
                put(target, b'keep me\n')
            os.remove(c.path('lead-results', kind))
            os.symlink(target, c.path('lead-results', kind))
            c.run('-q', 'lead.csv', check=0)
            c.expect(snapshot(target) == (None if dangling else b'keep me\n'),
                     'the link\'s target was written: %r' % snapshot(target))
            c.expect(not os.path.islink(c.path('lead-results', kind)), 'the link is still there')
            c.expect(undated(snapshot(c.path('lead-results'))) == fresh, 'the folder is not a fresh run\'s')
            c.expect(not c.leftovers(), 'left: %r' % c.leftovers())
            out.append(c)
    return out


def planted_folders(program, work):
    """What stands where the results folder goes: each row a name, what is
    made there before the run, the status and a word of the message."""
    rows = [
        # name             setup                                                   status  message
        ('folder-link',    lambda c: (os.mkdir(c.path('else')),
                                      os.symlink('else', c.path('lead-results'))),   1, b'symbolic link'),
        ('folder-dangling', lambda c: os.symlink('nowhere', c.path('lead-results')),  1, b'symbolic link'),
        ('folder-is-file', lambda c: put(c.path('lead-results'), b'a file\n'),         1, b'not a folder'),
        ('folder-foreign', lambda c: (os.mkdir(c.path('lead-results')),
                                      put(c.path('lead-results', 'notes.txt'), b'mine\n')), 1, b'notes.txt'),
        ('folder-result-names-no-marker',
                           lambda c: (os.mkdir(c.path('lead-results')),
                                      put(c.path('lead-results', 'CuX.TXT'), b'mine\n')), 1, b'marks the program'),
        ('folder-marked-with-subfolder',
                           lambda c: (os.mkdir(c.path('lead-results')),
                                      put(c.path('lead-results', MARKER), b''),
                                      os.mkdir(c.path('lead-results', 'old'))),        1, b'"old"'),
        ('folder-empty',   lambda c: os.mkdir(c.path('lead-results')),                 0, b''),
        ('folder-earlier-version',
                           lambda c: (os.mkdir(c.path('lead-results')),
                                      put(c.path('lead-results', 'summary.json'), b'{}'),
                                      put(c.path('lead-results', 'ZnX.TXT'), b'old\n')), 0, b''),
    ]
    out = []
    for name, setup, status, word in rows:
        c = Case(program, work, name)
        put(c.path('lead.csv'), CU)
        setup(c)
        before = snapshot(c.dir)
        p = c.run('-q', 'lead.csv', check=status)
        c.expect(word in p.stderr, 'the message lacks %r: %r' % (word, p.stderr))
        if status == 1:
            c.expect(b'"lead-results"' in p.stderr, 'the folder is not named: %r' % p.stderr)
            c.expect(snapshot(c.dir) == before, 'the folder changed')
        else:
            got = snapshot(c.path('lead-results'))
            c.expect(isinstance(got, dict) and MARKER in got and 'CuX.TXT' in got and 'ZnX.TXT' not in got,
                     'not one run\'s results: %r' % (sorted(got) if isinstance(got, dict) else got))
            c.expect(not c.leftovers(), 'left: %r' % c.leftovers())
        out.append(c)
    return out


def named_folders(program, work):
    out = []
    # -o through a link: the folder it reaches takes the results; the link stays.
    c = Case(program, work, 'named-through-link')
    put(c.path('lead.csv'), CU)
    os.makedirs(c.path('real', 'out'))
    os.symlink(os.path.join('real', 'out'), c.path('out'))
    c.run('-q', '-o', 'out', 'lead.csv', check=0)
    c.run('-q', '-o', 'out', 'lead.csv', check=0)
    c.expect(os.path.islink(c.path('out')), 'the link is gone')
    c.expect(os.path.isfile(c.path('real', 'out', 'CuX.TXT')), 'no results in the folder reached')
    c.expect(not c.leftovers('real'), 'left: %r' % c.leftovers('real'))
    out.append(c)
    # Several tables with -o: a folder each inside it, which may be a link.
    c = Case(program, work, 'named-several-tables')
    put(c.path('lead.csv'), CU)
    put(c.path('copper.csv'), CU.replace(b'Cu,', b'Pb,'))
    os.mkdir(c.path('real'))
    os.symlink('real', c.path('results'))
    c.run('-q', '-o', 'results', 'lead.csv', 'copper.csv', check=0)
    c.run('-q', '--no-report', '-o', 'results', 'lead.csv', 'copper.csv', check=0)
    for sub, name in (('lead', 'CuX.TXT'), ('copper', 'PbX.TXT')):
        got = snapshot(c.path('real', sub))
        c.expect(isinstance(got, dict) and name in got and MARKER in got and 'summary.csv' not in got,
                 'results/%s: %r' % (sub, sorted(got) if isinstance(got, dict) else got))
    # ... but a folder in it that is a link is refused.
    os.mkdir(c.path('else'))
    shutil.rmtree(c.path('real', 'lead'))
    os.symlink(c.path('else'), c.path('real', 'lead'))
    p = c.run('-q', '-o', 'results', 'lead.csv', 'copper.csv', check=1)
    c.expect(b'symbolic link' in p.stderr and snapshot(c.path('else')) == {}, 'results/lead link: %r' % p.stderr)
    out.append(c)
    # The input table inside an earlier results folder that would be replaced.
    c = Case(program, work, 'named-holds-the-table')
    os.mkdir(c.path('out'))
    put(c.path('out', MARKER), b'')
    put(c.path('out', 'CuX.TXT'), CU)
    before = snapshot(c.dir)
    p = c.run('-q', '-o', 'out', os.path.join('out', 'CuX.TXT'), check=1)
    c.expect(snapshot(c.dir) == before, 'the folder with the table changed')
    out.append(c)
    return out


def ended_badly(program, work):
    """A rerun that is refused, fails or finds no table leaves the earlier
    results as they were and no folder of its own."""
    rows = [
        # name           table bytes (None: missing)                     status  message
        ('refused',      CU + b'9,9,x\r\n',                              3, b'refused'),
        ('not-a-value',  CU.replace(b'3.2,3,x', b'3.2x,3,x'),             3, b'not a value'),
        ('missing',      None,                                           1, b'no such file'),
    ]
    out = []
    for name, data, status, word in rows:
        for earlier in (False, True):
            c = Case(program, work, 'rerun-%s%s' % (name, '-over-earlier' if earlier else ''))
            if earlier:
                put(c.path('lead.csv'), CU)
                c.run('-q', 'lead.csv', check=0)
                c.run('-q', '-o', 'named', 'lead.csv', check=0)
            if data is None:
                if os.path.exists(c.path('lead.csv')):
                    os.remove(c.path('lead.csv'))
            else:
                put(c.path('lead.csv'), data)
            before = snapshot(c.dir)
            for args in (['lead.csv'], ['-o', 'named', 'lead.csv']):
                p = c.run('-q', *args, check=status)
                c.expect(word in p.stderr, '%s: no %r in %r' % (args, word, p.stderr[-200:]))
            c.expect(snapshot(c.dir) == before, 'the folder changed: %r' % sorted(snapshot(c.dir)))
            out.append(c)
    return out


def reasons(program, work):
    out = []
    c = Case(program, work, 'reason-not-a-folder')
    put(c.path('lead.csv'), CU)
    put(c.path('file.txt'), b'x\n')
    p = c.run('-q', '-o', 'file.txt/sub', 'lead.csv', check=1)
    c.expect(b'"file.txt' in p.stderr and b'not a folder' in p.stderr, p.stderr.decode('latin-1'))
    out.append(c)
    c = Case(program, work, 'reason-name-too-long')
    name = 'L' * 240 + '.csv'
    put(c.path(name), CU)
    p = c.run('-q', name, check=1)
    c.expect(b'name too long' in p.stderr and b'L' * 240 in p.stderr, p.stderr.decode('latin-1'))
    c.expect(sorted(os.listdir(c.dir)) == [name], 'left: %r' % os.listdir(c.dir))
    out.append(c)
    # A folder the run may not write in: as root, the run is made as nobody.
    c = Case(program, work, 'reason-permission-denied')
    put(c.path('lead.csv'), CU)
    os.chmod(c.dir, 0o555)
    os.chmod(work, 0o755)
    p = c.run('-q', 'lead.csv', check=1, user=65534 if os.geteuid() == 0 else None)
    c.expect(b'permission denied' in p.stderr and b'.lead-results.partial-' in p.stderr,
             p.stderr.decode('latin-1'))
    c.expect(sorted(os.listdir(c.dir)) == ['lead.csv'], 'left: %r' % os.listdir(c.dir))
    os.chmod(c.dir, 0o755)
    out.append(c)
    # An earlier results folder that cannot be read is left as it is.
    c = Case(program, work, 'reason-folder-unreadable')
    put(c.path('lead.csv'), CU)
    os.mkdir(c.path('lead-results'), 0o000)
    os.chmod(c.dir, 0o777)
    p = c.run('-q', 'lead.csv', check=1, user=65534 if os.geteuid() == 0 else None)
    c.expect(b'cannot read folder "lead-results": permission denied' in p.stderr, p.stderr.decode('latin-1'))
    c.expect(sorted(os.listdir(c.dir)) == ['lead-results', 'lead.csv'], 'left: %r' % os.listdir(c.dir))
    os.chmod(c.path('lead-results'), 0o755)
    out.append(c)
    return out


def mounted(program, work, name, options, fill):
    """A case in a tmpfs mounted with `options`; None where none can be."""
    c = Case(program, work, name)
    if os.geteuid() != 0 or subprocess.run(['mount', '-t', 'tmpfs', '-o', options, 'tmpfs', c.dir],
                                           stderr=subprocess.DEVNULL).returncode != 0:
        print('skipped: %s: cannot mount a tmpfs here (needs root)' % name)
        return None
    try:
        fill(c)
    finally:
        subprocess.run(['umount', c.dir])
    return c


def small_disks(program, work):
    out = []

    def full(c):
        # 24 KiB: the table, an earlier folder of the program's and its marker
        # fit; a run's nine files do not.
        put(c.path('lead.csv'), CU)
        os.mkdir(c.path('lead-results'))
        put(c.path('lead-results', MARKER), b'')
        put(c.path('lead-results', 'CuX.TXT'), b'earlier\r\n')
        before = snapshot(c.dir)
        p = c.run('-q', 'lead.csv', check=1)
        c.expect(b'no space left on the device' in p.stderr and b'.lead-results.partial-' in p.stderr,
                 p.stderr.decode('latin-1'))
        c.expect(snapshot(c.dir) == before, 'the folder changed: %r' % sorted(snapshot(c.dir)))

    def read_only(c):
        put(c.path('lead.csv'), CU)
        subprocess.run(['mount', '-o', 'remount,ro', c.dir], check=True)
        p = c.run('-q', 'lead.csv', check=1)
        c.expect(b'read-only file system' in p.stderr and b'lead-results.partial-' in p.stderr,
                 p.stderr.decode('latin-1'))
        c.expect(sorted(os.listdir(c.dir)) == ['lead.csv'], 'left: %r' % os.listdir(c.dir))

    for name, options, fill in (('full-disk', 'size=24k', full), ('read-only', 'size=64k', read_only)):
        c = mounted(program, work, name, options, fill)
        if c is not None:
            out.append(c)
    return out


def two_at_once(program, work, tries):
    """Two tables into one folder at once: each run ends with its own
    figures or status 1, and the folder holds one run's results whole."""
    a, b = table(400, ['Cu', 'Pb', 'Zn'], 1), table(2000, ['V%d' % i for i in range(40)], 2)
    want = {'a.csv': alone(program, work, 'a.csv', a, '-q'), 'b.csv': alone(program, work, 'b.csv', b, '-q')}
    shown = {'a.csv': alone(program, work, 'a.csv-shown', a)[0], 'b.csv': alone(program, work, 'b.csv-shown', b)[0]}
    shown = {k: v.replace(b'a.csv-shown', b'a.csv').replace(b'b.csv-shown', b'b.csv') for k, v in shown.items()}
    c = Case(program, work, 'two-runs-at-once')
    put(c.path('a.csv'), a)
    put(c.path('b.csv'), b)
    for t in range(tries):
        procs = [subprocess.Popen(program + ['-o', 'out', n], cwd=c.dir, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE) for n in ('b.csv', 'a.csv')]
        for n, proc in zip(('b.csv', 'a.csv'), procs):
            so, se = proc.communicate(timeout=600)
            if proc.returncode == 0:
                c.expect(so == shown[n], 'try %d: %s printed other figures: %r' % (t, n, so[:200]))
            else:
                c.expect(proc.returncode == 1, 'try %d: %s ended with %d: %r' % (t, n, proc.returncode, se))
        got = undated(snapshot(c.path('out')))
        c.expect(got in (undated(want['a.csv'][1]), undated(want['b.csv'][1])),
                 'try %d: the folder is not one run\'s results' % t)
        c.expect(not c.leftovers(), 'try %d: left %r' % (t, c.leftovers()))
    return [c]


def killed(program, work, points):
    """A rerun of a full-capacity table over an earlier run's folder, killed
    at several points: the folder afterwards is the earlier run's or the
    rerun's, whole; the rerun's own folder is named as unfinished."""
    small = CU
    big = table(2000, ['E%03d' % i for i in range(499)], 3)
    earlier = undated(alone(program, work, 'earlier.csv', small, '-q')[1])
    whole = undated(alone(program, work, 'big.csv', big, '-q')[1])
    c = Case(program, work, 'killed-rerun')
    put(c.path('earlier.csv'), small)
    put(c.path('big.csv'), big)
    start = time.monotonic()
    c.run('-q', '-o', 'out', 'big.csv', check=0)
    full_time = time.monotonic() - start
    seen = set()
    for i in range(points):
        for f in c.leftovers():
            shutil.rmtree(c.path(f))
        c.run('-q', '-o', 'out', 'earlier.csv', check=0)
        proc = subprocess.Popen(program + ['-q', '-o', 'out', 'big.csv'], cwd=c.dir)
        # The last point lies past the end of a whole run.
        time.sleep(full_time * 1.3 * (i + 0.5) / points)
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        got = undated(snapshot(c.path('out')))
        if got == earlier:
            seen.add('earlier')
        elif got == whole:
            seen.add('rerun')
        else:
            c.fail('killed after %.2f s: the folder holds neither run\'s results whole: %r'
                   % (full_time * 1.3 * (i + 0.5) / points, sorted(got) if isinstance(got, dict) else got))
        for f in c.leftovers():
            c.expect(f.startswith('.out.partial-'), 'killed: left %r' % f)
    print('killed-rerun: a full run takes %.2f s; the folder afterwards held: %s' % (full_time, sorted(seen)))
    return [c]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--quick', action='store_true', help='fewer tries of the timed cases')
    ap.add_argument('program', nargs='+')
    args = ap.parse_args()
    program = program_command(args.program)
    work = tempfile.mkdtemp(prefix='folder-cases-')
    cases = []
    try:
        for group in (links_in_results_folder, planted_folders, named_folders, ended_badly, reasons,
                      small_disks):
            cases += group(program, work)
        cases += two_at_once(program, work, 2 if args.quick else 5)
        cases += killed(program, work, 3 if args.quick else 8)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    failed = 0
    for c in cases:
        if c.diffs:
            failed += 1
            print('FAIL %s' % c.name)
            for d in c.diffs[:8]:
                print('    ' + d)
    print('%d passed, %d failed' % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
