#!/usr/bin/env bash
# The QML lint passes on a copy of the interface and fails on copies with one
# wrong wire planted, naming the file and the line.
set -euo pipefail
root=$1
build=$2
lint=$root/scripts/lint-qml
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The windows and Zan.Ui in qml/, the QML modules in modules/.
fresh_copy() {
  rm -rf "$work/qml" "$work/modules"
  cp -r "$root/resources/qml" "$work/qml"
  cp -r "$root/qml" "$work/modules"
}

fresh_copy
"$lint" "$build" "$work/qml" "$work/modules" >/dev/null ||
  { echo "FAIL: the unplanted copy does not pass"; exit 1; }

failures=0
# copy | file | text replaced | planted text
while IFS='|' read -r copy file text planted; do
  fresh_copy
  line=$(grep -n -F -m1 "$text" "$work/$copy/$file" | cut -d: -f1)
  if [ -z "$line" ]; then
    echo "FAIL: \"$text\" is not in $copy/$file"
    failures=$((failures + 1))
    continue
  fi
  sed -i "${line}s|$text|$planted|" "$work/$copy/$file"
  status=0
  output=$("$lint" "$build" "$work/qml" "$work/modules" 2>&1) || status=$?
  if [ $status -eq 0 ] || [[ "$output" != *"$file:$line:"* ]]; then
    echo "FAIL: \"$planted\" planted in $file (line $line): status $status, output:"
    echo "$output"
    failures=$((failures + 1))
  fi
done <<'ROWS'
qml|Zan/Ui/HistoryPanel.qml|root.history.canUndo|root.history.canUndoo
qml|Zan/Ui/TransportBar.qml|root.player.pause()|root.player.pauze()
qml|Zan/Composer/Main.qml|arrangement: window.arrangement|arrangement: window.editor
qml|Zan/Composer/Main.qml|onTriggered: window.arrangement.copy()|onTriggered: arrangement.copy()
qml|Zan/Composer/RestoreQuestion.qml|"restoreOffer" + offer.index|"restoreOffer" + index
qml|Zan/Ui/HistoryPanel.qml|onClicked: root.history.jump(index)|onClicked: roots.history.jump(index)
modules|timeline/TimelineViews.qml|editor.shownView.rowHeight|editor.shownView.rowHight
modules|timeline/TimelineViews.qml|height: views.rowHeight|height: views.rowHight
modules|timeline/TimelineViews.qml|area: lane.area|area: laneArea
modules|timeline/TrackRow.qml|model: routes.row.track|model: routes.row.trak
modules|timeline/EditorBar.qml|waveRow.editor.waveformZoom : 1|waveRow.editor.waveformZoon : 1
modules|graph/ProbabilityMatrix.qml|width: entry.panel.nameWidth - 4|width: entry.panel.nameWidht - 4
ROWS
[ $failures -eq 0 ] || exit 1
echo "lint-qml: every planted wire fails"
