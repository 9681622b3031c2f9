#!/usr/bin/env python3
"""Runs the shared reference runs when they are beside the project.

usage: corpus.py CHECK [--emulated] PROGRAM...
Exits 77 (skipped) when CHECK is not there: a clone of the project alone
does not have them.
"""
import os
import subprocess
import sys


def main():
    check, *rest = sys.argv[1:]
    if not os.path.exists(check):
        print('reference runs not found at %s: skipped' % check)
        return 77
    flags = []
    if rest and rest[0] == '--emulated':
        flags.append('--no-denormal')
        rest = rest[1:]
    return subprocess.run([sys.executable, check] + flags + [' '.join(rest)]).returncode


if __name__ == '__main__':
    sys.exit(main())
