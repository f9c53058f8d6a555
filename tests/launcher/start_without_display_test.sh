#!/usr/bin/env bash
# scripts/start without a display says so on standard error, runs the
# application under Xvfb, and passes on its arguments, its output and its
# exit status; --player reaches the application as the other window.
set -uo pipefail
source_dir=$1
executable=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for window in composer player; do
  flags=(--version)
  [ "$window" = player ] && flags=(--player --version)
  env -u DISPLAY -u QT_QPA_PLATFORM ZAN_EXECUTABLE="$executable" \
    bash "$source_dir/scripts/start" "${flags[@]}" >"$work/out" 2>"$work/err"
  status=$?
  fail() { echo "$window: $1"; echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"; exit 1; }

  [ "$status" -eq 0 ] || fail "exit status $status"
  [ "$(head -n 1 "$work/err")" = "no display: running under Xvfb" ] || fail "no Xvfb line first"
  # Both windows are one application, which keeps one set of settings.
  grep -Eqx "composer v[0-9.]+_[0-9a-f]{7}" "$work/out" || fail "no version"
done
