#!/usr/bin/env python3
"""Every file the README and docs/ name is in the tree.

A relative path at the start of a code span (`qml/player_app_object.hpp`,
`scripts/test --files`, `model/naming.*`) must exist, or match for a pattern;
paths of the build trees (`build/...`, `build-asan/`) are made by a build and
are not checked. A link to a file (`[text](docs/building.md#ci-budget)`) must
reach it, and its anchor a heading there. A file moved or removed without its
description then fails here rather than misleading a reader.

usage: doc_paths_test.py ROOT
Checks ROOT's README.md and docs/*.md, after checking that the check itself
finds each planted fault in a small tree of its own.
"""
import glob
import os
import re
import sys
import tempfile

SPAN = re.compile(r"`([^`]+)`")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#+\s+(.*?)\s*$", re.M)
# A relative path, maybe with a pattern: words joined by slashes.
PATH = re.compile(r"[\w.*?\[\]-]+(/[\w.*?\[\]-]*)+")


def documents(root):
    found = [os.path.join(root, "README.md")]
    found += sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    return [f for f in found if os.path.isfile(f)]


def slug(heading):
    """A heading's anchor as Markdown viewers make it."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        return {slug(h) for h in HEADING.findall(f.read())}


def named_path(span):
    """The relative path a code span starts with, or None: code, an OSC address
    (`/zan/v1/play`) or a build tree's path names nothing to check."""
    words = span.split()
    if not words:
        return None
    word = words[0].rstrip(",.;:")
    if not PATH.fullmatch(word) or word.startswith("build"):
        return None
    return word


def exists(root, path):
    if any(c in path for c in "*?["):
        return bool(glob.glob(os.path.join(root, path)))
    return os.path.exists(os.path.join(root, path))


def check(root):
    problems = []
    for doc in documents(root):
        name = os.path.relpath(doc, root)
        with open(doc, encoding="utf-8") as f:
            text = f.read()

        def line_of(match):
            return text.count("\n", 0, match.start()) + 1

        for m in SPAN.finditer(text):
            path = named_path(m.group(1))
            if path and not exists(root, path):
                problems.append(f"{name}:{line_of(m)}: names `{path}`, which is not in the tree")
        for m in LINK.finditer(text):
            target = m.group(1)
            if re.match(r"^[a-z]+:", target):
                continue
            file_part, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(doc), file_part)) if file_part else doc
            if not os.path.exists(linked):
                problems.append(f"{name}:{line_of(m)}: links to {target}, which is not in the tree")
            elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                problems.append(f"{name}:{line_of(m)}: links to {target}, whose heading is not there")
    return problems


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


# Planted faults: a document's text and the problem the check must report
# (None: it must report nothing).
PLANTED = [
    ("`qml/root.hpp` and `qml/roots.cpp`", "names `qml/roots.cpp`"),
    ("`qml/*.cpp` holds them", None),
    ("`qml/*.txt` holds them", "names `qml/*.txt`"),
    ("run `scripts/test --files`", None),
    ("run `scripts/tests --files`", "names `scripts/tests`"),
    ("`qml/`, `launcher/` and `model/naming.*`", "names `launcher/`"),
    ("staged in `build/launcher/zan` and `build-asan/`", None),
    ("`model::update` and `/zan/v1/play`", None),
    ("a span over\ntwo lines: `qml/root.hpp and\nmore`, then `qml/gone.hpp`", "README.md:3: names `qml/gone.hpp`"),
    ("see [the build](docs/building.md#ci-budget)", None),
    ("see [the build](docs/build.md)", "links to docs/build.md, which is not"),
    ("see [the build](docs/building.md#unity-batches)", "links to docs/building.md#unity-batches, whose heading"),
    ("see [the page](https://example.org/x)", None),
]


def check_the_check():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        write(root, "qml/root.hpp", "")
        write(root, "qml/root.cpp", "")
        write(root, "scripts/test", "")
        write(root, "model/naming.hpp", "")
        write(root, "docs/building.md", "# Building\n\n## CI budget\n")
        for text, expected in PLANTED:
            write(root, "README.md", text + "\n")
            found = check(root)
            if expected is None and found:
                failures.append(f"{text!r}: reported {found}, expected nothing")
            elif expected is not None and not any(expected in p for p in found):
                failures.append(f"{text!r}: reported {found}, expected {expected!r}")
    return failures


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    failures = check_the_check()
    for f in failures:
        print(f"the check misses a planted fault: {f}")
    problems = check(os.path.abspath(argv[1]))
    for p in problems:
        print(p)
    return 1 if failures or problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
