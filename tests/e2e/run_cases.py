#!/usr/bin/env python3
"""Golden end-to-end runs of the built program.

usage: run_cases.py [--emulated] [--only NAME ...] PROGRAM... CASES_DIR

Every folder under CASES_DIR is one case:
  case.txt             what the case shows (first line: a short title)
  stdin.txt            the console answers, fed on standard input
  args.txt             optional: the program's arguments, one a line
  input/               the files in the working folder before the run
  expect/status.txt    0; 3 for a table refused by its checks; or "error" for the
                       I/O layer's end (status 1)
  expect/stdout.txt    standard output, byte for byte
  expect/stderr.txt    standard error when the status is 0 or 3 (the note, or nothing)
  expect/files/        every file in the folder after the run, byte for byte; a
                       file in a folder that holds files as FOLDER/NAME (an empty
                       folder or anything else that is no file as "<not a regular file>")
  platforms.txt        optional: the platforms the case holds on (posix, windows)
  links.txt            optional: lines "LINK TARGET", symbolic links made before the run
  folders.txt          optional: names of folders made before the run
A file name stores every byte outside [A-Za-z0-9._-] as %XX.

PROGRAM is the program and, before it, any emulator (qemu-i386, wine64).
--emulated: the emulator never raises the denormal flag, so " IEEE_DENORMAL"
is taken out of both notes before they are compared.
--no-note: the floating-point note is taken out of both standard errors (for
runs under valgrind, which does not keep the processor's exception flags).
--platform: posix (default) or windows; cases that name other platforms in
platforms.txt are skipped.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

NOTE = b'Note: The following floating-point exceptions are signalling:'


def decode(name):
    return re.sub(rb'%([0-9A-F]{2})', lambda m: bytes([int(m.group(1), 16)]), name.encode())


def read_dir(path):
    if not os.path.isdir(path):
        return {}
    out = {}
    for n in sorted(os.listdir(path)):
        with open(os.path.join(path, n), 'rb') as f:
            out[decode(n)] = f.read()
    return out


def read(path):
    if not os.path.exists(path):
        return b''
    with open(path, 'rb') as f:
        return f.read()


def program_command(words):
    """The program to run, and any emulator before it, as one list: a single
    word with blanks is split, and every part that names a file gets its full
    path, since the cases run in folders of their own."""
    if len(words) == 1 and ' ' in words[0]:
        words = words[0].split()
    return [os.path.abspath(a) if os.path.isfile(a) else a for a in words]


def without_denormal(err):
    err = err.replace(b' IEEE_DENORMAL', b'')
    return b'' if err in (NOTE + b'\r\n', NOTE + b'\n') else err


def first_diff(a, b):
    la, lb = a.split(b'\n'), b.split(b'\n')
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else b'<end>'
        y = lb[i] if i < len(lb) else b'<end>'
        if x != y:
            return '%d: expected %r | got %r' % (i + 1, x[:160], y[:160])
    return ''


def prepare(case_dir, work):
    """Puts the case's files, links and folders into the working folder."""
    for name, data in read_dir(os.path.join(case_dir, 'input')).items():
        with open(os.path.join(work.encode(), name), 'wb') as f:
            f.write(data)
    for line in read(os.path.join(case_dir, 'links.txt')).splitlines():
        link, target = line.split()
        os.symlink(target, os.path.join(work.encode(), link))
    for name in read(os.path.join(case_dir, 'folders.txt')).splitlines():
        os.mkdir(os.path.join(work.encode(), name))


def left_files(folder, prefix=b''):
    """The files a run left: {name: bytes}, a file in a folder that holds
    files named FOLDER/NAME; a link is read through."""
    files = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not os.path.islink(path) and os.listdir(path):
            files.update(left_files(path, prefix + name + b'/'))
        else:
            files[prefix + name] = read(path) if os.path.isfile(path) else b'<not a regular file>'
    return files


def without_note(err):
    return b''.join(line for line in err.splitlines(keepends=True) if not line.startswith(NOTE))


def run_case(program, case_dir, emulated, timeout, no_note=False):
    expect = os.path.join(case_dir, 'expect')
    work = tempfile.mkdtemp(prefix='e2e-')
    try:
        prepare(case_dir, work)
        args = [a.decode() for a in read(os.path.join(case_dir, 'args.txt')).splitlines()]
        try:
            p = subprocess.run(program + args, cwd=work, input=read(os.path.join(case_dir, 'stdin.txt')),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        except subprocess.TimeoutExpired:
            return ['no end within %d s' % timeout]
        files = left_files(work.encode())
    finally:
        shutil.rmtree(work, ignore_errors=True)

    diffs = []
    want_out = read(os.path.join(expect, 'stdout.txt'))
    if p.stdout != want_out:
        diffs.append('stdout line ' + first_diff(want_out, p.stdout))
    status = read(os.path.join(expect, 'status.txt')).strip()
    wanted = 1 if status == b'error' else int(status)
    if p.returncode != wanted:
        diffs.append('exit status: expected %s, got %d' % (status.decode(), p.returncode))
    elif status != b'error':
        want_err, got_err = read(os.path.join(expect, 'stderr.txt')), p.stderr
        if emulated:
            want_err, got_err = without_denormal(want_err), without_denormal(got_err)
        if no_note:
            want_err, got_err = without_note(want_err), without_note(got_err)
        if want_err != got_err:
            diffs.append('stderr: expected %r | got %r' % (want_err, got_err))
    want_files = read_dir(os.path.join(expect, 'files'))
    for name in sorted(set(want_files) | set(files)):
        x, y = want_files.get(name), files.get(name)
        if x is None or y is None:
            diffs.append('file %r: %s' % (name, 'not expected' if x is None else 'missing'))
        elif x != y:
            diffs.append('file %r line %s' % (name, first_diff(x, y)))
    return diffs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--emulated', action='store_true')
    ap.add_argument('--no-note', action='store_true')
    ap.add_argument('--platform', default='posix')
    ap.add_argument('--timeout', type=int, default=120)
    ap.add_argument('--only', action='append', default=[])
    ap.add_argument('program', nargs='+')
    args = ap.parse_args()
    *program, cases = args.program
    program = program_command(program)
    names = sorted(os.listdir(cases))
    failed = 0
    ran = 0
    for name in names:
        if args.only and name not in args.only:
            continue
        case_dir = os.path.join(cases, name)
        platforms = read(os.path.join(case_dir, 'platforms.txt')).split()
        if platforms and args.platform.encode() not in platforms:
            continue
        ran += 1
        diffs = run_case(program, case_dir, args.emulated, args.timeout, args.no_note)
        if diffs:
            failed += 1
            print('FAIL %s' % name)
            for d in diffs[:8]:
                print('    ' + d)
    print('%d passed, %d failed' % (ran - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
