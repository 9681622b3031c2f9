#!/usr/bin/env python3
"""The golden runs on 1, 2, 3 and 8 processors: every case of run_cases.py
with the program pinned by taskset to the first N processors it may use, so
that the dialogue and the command line take N workers (one: every task in
place). Each count must give every case's bytes.
usage: cores_cases.py PROGRAM CASES_DIR
Counts beyond the processors the run may use are left out, and said so;
without taskset or an affinity mask the test is skipped (status 77).
"""
import os
import shutil
import subprocess
import sys

COUNTS = (1, 2, 3, 8)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, cases = sys.argv[1], sys.argv[2]
    taskset = shutil.which('taskset')
    if not taskset or not hasattr(os, 'sched_getaffinity'):
        print('skipped: no taskset or affinity mask here')
        return 77
    usable = sorted(os.sched_getaffinity(0))
    runner = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'run_cases.py')
    failed = []
    for n in COUNTS:
        if n > len(usable):
            print('%d processors: left out, the run may use %d' % (n, len(usable)))
            continue
        cpus = ','.join(str(c) for c in usable[:n])
        print('%d processors (%s):' % (n, cpus), flush=True)
        # One word: run_cases.py splits it into the program and what runs it.
        done = subprocess.run([sys.executable, runner, ' '.join([taskset, '-c', cpus, program]), cases])
        if done.returncode != 0:
            failed.append(n)
    if failed:
        print('FAIL on %s processors' % ', '.join(str(n) for n in failed))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
