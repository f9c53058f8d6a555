#!/usr/bin/env bash
# The format check, run on a small repository of its own with the project's
# .clang-format: it passes where every file is laid out, names exactly the
# files that are not (in whichever batch of files they fall), --fix lays them
# out, and a broken .clang-format fails as an error instead of naming every file.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

repo=$work/repo
mkdir -p "$repo/scripts" "$repo/src/deep"
cp "$root/scripts/check-format" "$repo/scripts/"
cp "$root/.clang-format" "$repo/"
# 150 laid-out files, more than two batches of 64.
for i in $(seq 1 150); do
  printf 'int value_%d()\n{\n    return %d;\n}\n' "$i" "$i" >"$repo/src/file_$i.cpp"
done
printf '#pragma once\n\nint twice(int x);\n' >"$repo/src/deep/twice.hpp"
# Not C++: never checked, however it looks.
printf 'int   loose  (  ) {return 1;}\n' >"$repo/src/notes.txt"
git -C "$repo" init -q
git -C "$repo" add -A

status=0
output=$("$repo/scripts/check-format" 2>&1) || status=$?
[ $status -eq 0 ] || fail "a laid-out tree: status $status, output: $output"
[ -z "$output" ] || fail "a laid-out tree printed: $output"

# One file early, one late, one header below a folder; and one untracked, which is not checked.
printf 'int value_3() { return   3; }\n' >"$repo/src/file_3.cpp"
printf 'int value_149() {\n  return 149;\n}\n' >"$repo/src/file_149.cpp"
printf '#pragma once\nint twice(int   x);\n' >"$repo/src/deep/twice.hpp"
printf 'int   untracked ( ) {return 0;}\n' >"$repo/src/untracked.cpp"
status=0
listed=$("$repo/scripts/check-format" 2>/dev/null) || status=$?
expected=$(printf 'src/deep/twice.hpp\nsrc/file_149.cpp\nsrc/file_3.cpp')
[ $status -eq 1 ] || fail "three files out of layout: status $status, not 1"
[ "$listed" = "$expected" ] || fail "three files out of layout: listed [$listed], expected [$expected]"

"$repo/scripts/check-format" --fix
status=0
output=$("$repo/scripts/check-format" 2>&1) || status=$?
[ $status -eq 0 ] || fail "after --fix: status $status, output: $output"
grep -q '^    return 3;$' "$repo/src/file_3.cpp" || fail "--fix did not lay out src/file_3.cpp"
grep -q 'untracked ( )' "$repo/src/untracked.cpp" || fail "--fix rewrote an untracked file"

echo 'BasedOnStyle: NoSuchStyle' >"$repo/.clang-format"
status=0
listed=$("$repo/scripts/check-format" 2>/dev/null) || status=$?
[ $status -eq 2 ] || fail "a broken .clang-format: status $status, not 2"
[ -z "$listed" ] || fail "a broken .clang-format listed files: $listed"

[ $failures -eq 0 ] && echo "check-format: every file out of layout was found, and only those"
exit $failures
