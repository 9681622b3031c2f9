#!/usr/bin/env python3
"""The rooms of src/ and their arrows, as README's Development draws them.

Each room may include only the rooms below it in ROOMS (and itself); every
folder of src/ is a room of the list; and the text room ends nothing: it
includes neither the run's ends (platform/fail.h) nor a reader that ends the
run (input/read_fail.h). Exits 1 with one line for each include that breaks
a rule.

    rooms.py SRC_FOLDER
"""
import pathlib
import re
import sys

# From the bottom up: a room uses only the rooms before it.
ROOMS = ["platform", "record", "text", "input", "tables", "staging", "classical",
         "robust", "intervals", "report", "summary", "cli", "driver"]
# What the text room may not include: the ends of the run.
ENDS = {"platform/fail.h", "input/read_fail.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"(\w+)/([\w.]+)"')


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    rank = {room: i for i, room in enumerate(ROOMS)}
    faults = []
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in rank:
            faults.append(f"{folder}: a folder that is no room of the list")
            continue
        for path in sorted(folder.iterdir()):
            if path.suffix not in (".h", ".cpp"):
                continue
            for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m or m.group(1) not in rank:
                    continue
                used = m.group(1)
                if rank[used] > rank[folder.name]:
                    faults.append(f"{path}:{n}: {folder.name}/ includes {used}/, a room above it")
                if folder.name == "text" and f"{used}/{m.group(2)}" in ENDS:
                    faults.append(f"{path}:{n}: the text room includes {used}/{m.group(2)}, which ends the run")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
