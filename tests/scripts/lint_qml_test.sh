#!/usr/bin/env bash
# The QML lint passes on a copy of the interface and fails on copies with one
# wrong wire planted, naming the file and the line.
set -euo pipefail
root=$1
build=$2
lint=$root/scripts/lint-qml
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_copy() {
  rm -rf "$work/qml"
  cp -r "$root/resources/qml" "$work/qml"
}

fresh_copy
"$lint" "$build" "$work/qml" >/dev/null || { echo "FAIL: the unplanted copy does not pass"; exit 1; }

failures=0
# file | text replaced | planted text
while IFS='|' read -r file text planted; do
  fresh_copy
  line=$(grep -n -F -m1 "$text" "$work/qml/$file" | cut -d: -f1)
  if [ -z "$line" ]; then
    echo "FAIL: \"$text\" is not in $file"
    failures=$((failures + 1))
    continue
  fi
  sed -i "${line}s|$text|$planted|" "$work/qml/$file"
  status=0
  output=$("$lint" "$build" "$work/qml" 2>&1) || status=$?
  if [ $status -eq 0 ] || [[ "$output" != *"$file:$line:"* ]]; then
    echo "FAIL: \"$planted\" planted in $file (line $line): status $status, output:"
    echo "$output"
    failures=$((failures + 1))
  fi
done <<'ROWS'
Zan/Ui/HistoryPanel.qml|root.history.canUndo|root.history.canUndoo
Zan/Ui/TransportBar.qml|root.player.pause()|root.player.pauze()
Zan/Composer/Main.qml|arrangement: window.arrangement|arrangement: window.editor
Zan/Ui/TimelineViews.qml|editor.shownView.rowHeight|editor.shownView.rowHight
Zan/Composer/Main.qml|onTriggered: window.arrangement.copy()|onTriggered: arrangement.copy()
Zan/Composer/RestoreQuestion.qml|"restoreOffer" + offer.index|"restoreOffer" + index
Zan/Ui/HistoryPanel.qml|onClicked: root.history.jump(index)|onClicked: roots.history.jump(index)
ROWS
[ $failures -eq 0 ] || exit 1
echo "lint-qml: every planted wire fails"
