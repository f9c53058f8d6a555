#!/bin/sh
# Compiler launcher of a target built only to check that it compiles: runs the
# compile command with -fsyntax-only (every error and front-end warning, in
# half the time, no object code) and leaves an empty object file where the
# command names one, so that the build counts the step done.
set -e
"$@" -fsyntax-only
out=
previous=
for argument in "$@"; do
  [ "$previous" = "-o" ] && out=$argument
  previous=$argument
done
if [ -n "$out" ]; then
  : >"$out"
fi
