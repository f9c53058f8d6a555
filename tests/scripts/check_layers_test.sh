#!/usr/bin/env bash
# The include-order check passes on a copy of the tree and fails on copies
# with one include planted against the order, naming the file, the line and
# both folders.
set -euo pipefail
root=$1
check=$root/scripts/check-layers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  (cd "$root" && tar cf - lib util audio dsp model format net osc_api playback \
    $( [ -d qml ] && echo qml ) $( [ -d launcher ] && echo launcher )) | tar xf - -C "$work/tree"
}

fresh_copy
"$check" "$work/tree" || { echo "FAIL: the unplanted copy does not pass"; exit 1; }

failures=0
# folder to plant in | included header | folder of the header
while IFS='|' read -r folder header above; do
  fresh_copy
  file=$(cd "$work/tree" && ls "$folder"/*.hpp | head -n 1)
  echo "#include \"$header\"" >>"$work/tree/$file"
  line=$(wc -l <"$work/tree/$file")
  status=0
  output=$("$check" "$work/tree" 2>&1) || status=$?
  expected="$file:$line: includes \"$header\": $folder may not include $above"
  if [ $status -eq 0 ] || [[ "$output" != *"$expected"* ]]; then
    echo "FAIL: $header planted in $file (line $line): status $status, output:"
    echo "$output"
    failures=$((failures + 1))
  fi
done <<'ROWS'
model/edit|model/app/composer_app.hpp|model/app
format|model/document/document.hpp|model/document
model/editor|model/edit/edit.hpp|model/edit
model/app|playback/arrangement_player.hpp|playback
ROWS
[ $failures -eq 0 ] && echo "check-layers: every planted include was found"
exit $failures
