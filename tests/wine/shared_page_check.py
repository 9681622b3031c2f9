#!/usr/bin/env python3
"""Checks that a Windows program under wine64 starts whatever the heap's place.

usage: shared_page_check.py WINE64 PROGRAM.exe [ARGUMENT...]

Wine maps Windows' shared user data at the fixed address 0x7ffe0000. The
kernel places the heap of the wine64 loader anywhere in the gigabyte after
its image; without Wine's preloader (Debian's wine64-preloader), which
reserves that page before the C library starts, the heap lies over it about
once in 7,000 starts, and the program ends at once with status 1, saying
nothing under WINEDEBUG=-all: a unit test that fails in 0.01 s and passes
when run again.

This check builds move_break.c with the host's C compiler, loads it into
wine64 with the address space laid out without randomisation (setarch -R),
so that it moves the heap over the page every time, and runs the program
with ARGUMENTs: it must end with status 0. Exit status 77 (skipped) where
no C compiler or setarch is at hand, or the system refuses the layout.
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    wine, program, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    cc = shutil.which('cc') or shutil.which('gcc')
    setarch = shutil.which('setarch')
    if cc is None or setarch is None:
        print('skipped: no %s here' % ('C compiler' if cc is None else 'setarch'))
        return SKIP
    if subprocess.run([setarch, '-R', 'true'], capture_output=True).returncode != 0:
        print('skipped: setarch -R is refused here')
        return SKIP
    work = tempfile.mkdtemp(prefix='shared-page-')
    try:
        library = os.path.join(work, 'move_break.so')
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'move_break.c')
        subprocess.run([cc, '-O2', '-shared', '-fPIC', '-o', library, source], check=True)
        env = dict(os.environ, LD_PRELOAD=library)
        run = subprocess.run([setarch, '-R', wine, program] + args, env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, errors='replace', timeout=120)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    said = [line for line in run.stderr.splitlines() if line.startswith('move_break:')]
    print('\n'.join(said) if said else 'move_break: not loaded')
    if not said:
        print('FAILED: the library that moves the heap was not loaded into wine64, so this checks nothing')
        return 1
    if run.returncode != 0:
        print(run.stdout + run.stderr)
        print('FAILED: with its heap over 0x7ffe0000 the program ended with status %d.' % run.returncode)
        if not os.path.exists(os.path.join(os.path.dirname(os.path.realpath(wine)), 'wine64-preloader')):
            print('wine64-preloader is missing beside %s: install it (scripts/setup.sh does).' % wine)
        return 1
    print('ok: the program ran with its heap pushed over the shared user data page')
    return 0


if __name__ == '__main__':
    sys.exit(main())
