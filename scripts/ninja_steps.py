#!/usr/bin/env python3
"""Sums a tree's build steps by kind and names the slowest, from its .ninja_log.

On a pinned machine with as many jobs as cores, a step's seconds are close to
the processor seconds it took.
  scripts/ninja_steps.py BUILD_DIR/.ninja_log [slowest count]
"""
import re
import sys
from pathlib import Path


def kind(output):
    if re.search(r"\.(o|obj)$", output):
        if output.startswith("tests/"):
            return "test files"
        if output.startswith("bench/"):
            return "benchmark files"
        if re.search(r"_autogen/|/\.rcc/|/\.qt/|qmlcache|qmltyperegistrations", output):
            return "generated code"
        return "library files"
    if re.search(r"\.(cpp|h|hpp|json|qmltypes|qrc)$", output) or "autogen" in output:
        return "code generators"
    return "links and archives"


def main():
    log = Path(sys.argv[1])
    slowest = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    steps = {}
    for line in log.read_text().splitlines()[1:]:
        fields = line.split("\t")
        if len(fields) != 5:
            continue
        start, end, _, output, _ = fields
        # A step run again (a unity target rebuilt file by file) counts its last run.
        steps[output] = (int(end) - int(start)) / 1000
    by_kind = {}
    for output, seconds in steps.items():
        by_kind[kind(output)] = by_kind.get(kind(output), 0) + seconds
    tree = log.parent.name
    total = sum(by_kind.values())
    parts = ", ".join(f"{k} {v:.0f} s" for k, v in sorted(by_kind.items(), key=lambda kv: -kv[1]))
    print(f"[{tree}] build steps {total:.0f} s: {parts}")
    for output, seconds in sorted(steps.items(), key=lambda kv: -kv[1])[:slowest]:
        print(f"[{tree}]   {seconds:6.1f} s  {output}")


if __name__ == "__main__":
    main()
