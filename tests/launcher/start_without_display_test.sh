#!/usr/bin/env bash
# scripts/start without a display says so on standard error, runs the
# application under Xvfb, and passes on its output and its exit status.
set -uo pipefail
source_dir=$1
executable=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

env -u DISPLAY -u QT_QPA_PLATFORM ZAN_EXECUTABLE="$executable" \
  bash "$source_dir/scripts/start" --version >"$work/out" 2>"$work/err"
status=$?
fail() { echo "$1"; echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"; exit 1; }

[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(head -n 1 "$work/err")" = "no display: running under Xvfb" ] || fail "no Xvfb line first"
grep -Eqx 'composer v[0-9.]+_[0-9a-f]{7}' "$work/out" || fail "no version"
