#!/usr/bin/env python3
"""The dialogue at a terminal: each question must be on the screen before
its answer is read.

usage: terminal_dialogue.py PROGRAM TABLE

The program runs on a pseudo-terminal in a fresh folder holding TABLE. The
test waits for each question (and for the last "PRESS ENTER") before it types
the answer; a question that does not show within the time allowed, while the
program waits for input, fails the test. At the end the program must exit
with status 0 and leave resultsX.txt.
"""
import os
import pty
import select
import shutil
import sys
import tempfile
import time

TIMEOUT = 20  # seconds; a question that is on the screen shows at once


def main():
    program, table = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix='velmaro-tty-')
    try:
        name = os.path.basename(table)
        shutil.copy(table, os.path.join(work, name))
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(work)
            os.execv(program, [program])
        seen = b''

        def wait_for(text):
            nonlocal seen
            end = time.time() + TIMEOUT
            while text not in seen:
                ready, _, _ = select.select([fd], [], [], max(0.0, end - time.time()))
                if not ready:
                    return False
                try:
                    seen += os.read(fd, 4096)
                except OSError:  # the program has ended
                    return False
            seen = seen[seen.index(text) + len(text):]
            return True

        steps = [(b'ENTER NAME OF INPUT FILE', name.encode() + b'\n'),
                 (b'ENTER COVERAGE FACTOR', b'2\n'),
                 (b'ENTER CONFIDENCE LEVEL', b'95\n'),
                 (b'PLEASE PRESS ENTER', b'\n')]
        for prompt, answer in steps:
            if not wait_for(prompt):
                os.kill(pid, 9)
                os.waitpid(pid, 0)
                print('FAIL: %r was not on the screen before its answer was read' % prompt.decode())
                return 1
            os.write(fd, answer)
        while True:  # read the rest, so that the program never blocks on a full terminal
            try:
                if not os.read(fd, 4096):
                    break
            except OSError:
                break
        _, status = os.waitpid(pid, 0)
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
            print('FAIL: the dialogue ended with wait status %d' % status)
            return 1
        if not os.path.exists(os.path.join(work, 'resultsX.txt')):
            print('FAIL: no resultsX.txt')
            return 1
        print('every question was on the screen before its answer')
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
