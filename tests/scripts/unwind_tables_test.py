#!/usr/bin/env python3
"""Every function of the shipped binaries can be unwound through.

An empty cold part of a function, split off by GCC's hot and cold
partitioning, leaves a zero-length unwind entry. Where it starts at the same
address as another function's entry, the unwinder's lookup can find the empty
one, and an exception thrown through that other function aborts the process
instead of reaching its handler.

usage: unwind_tables_test.py BINARY...
"""
import collections
import re
import subprocess
import sys

fde = re.compile(r"FDE cie=\w+ pc=([0-9a-f]+)\.\.([0-9a-f]+)")


def clashes(binary):
    frames = subprocess.run(["readelf", "--debug-dump=frames", binary],
                            capture_output=True, text=True, check=True).stdout
    lengths = collections.defaultdict(list)
    for start, end in fde.findall(frames):
        lengths[int(start, 16)].append(int(end, 16) - int(start, 16))
    return sorted(a for a, ls in lengths.items() if 0 in ls and any(ls))


def main(binaries):
    failed = False
    for binary in binaries:
        found = clashes(binary)
        for address in found:
            name = subprocess.run(["addr2line", "-f", "-e", binary, hex(address)],
                                  capture_output=True, text=True).stdout.split("\n")[0]
            print(f"{binary}: an empty unwind entry starts where the one of {name} does, at {hex(address)}")
        failed = failed or bool(found)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
