#!/usr/bin/env python3
"""Records what the program leaves for a case, as a draft of its expect/ folder.

usage: record_case.py PROGRAM CASE_DIR

The draft is only a starting point: every expected byte of a golden case is
read and checked by hand against the rules of the report before the case is
committed (the case.txt of each case says what was checked).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_cases import left_files, prepare, program_command, read  # noqa: E402


def encode(name):
    return re.sub(rb'[^A-Za-z0-9._-]', lambda m: b'%%%02X' % m.group(0)[0], name).decode()


def main():
    program, case_dir = program_command([sys.argv[1]]), sys.argv[2]
    work = tempfile.mkdtemp(prefix='record-')
    try:
        prepare(case_dir, work)
        args = [a.decode() for a in read(os.path.join(case_dir, 'args.txt')).splitlines()]
        p = subprocess.run(program + args, cwd=work, input=read(os.path.join(case_dir, 'stdin.txt')),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        expect = os.path.join(case_dir, 'expect')
        shutil.rmtree(expect, ignore_errors=True)
        os.makedirs(os.path.join(expect, 'files'))
        with open(os.path.join(expect, 'status.txt'), 'w') as f:
            f.write('%d\n' % p.returncode if p.returncode in (0, 3) else 'error\n')
        with open(os.path.join(expect, 'stdout.txt'), 'wb') as f:
            f.write(p.stdout)
        if p.returncode in (0, 3):
            with open(os.path.join(expect, 'stderr.txt'), 'wb') as f:
                f.write(p.stderr)
        else:
            sys.stderr.write(p.stderr.decode('utf-8', 'replace'))
        for name, data in left_files(work.encode()).items():
            with open(os.path.join(expect, 'files', encode(name)), 'wb') as dst:
                dst.write(data)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
