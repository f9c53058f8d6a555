import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// What the selection holds, in short: the cursor, regions, or the time
// range with its tracks and sections. As wide as its widest usual text, so
// that what is beside it stays in place as the selection changes.
Label {
    id: root
    required property Selection selection
    Layout.preferredWidth: Math.max(implicitWidth, Math.ceil(widest.advanceWidth) + 2)
    TextMetrics {
        id: widest
        font: root.font
        text: qsTr("%1 – %2 s, %3 tracks, %4 sections").arg("999.99").arg("9999.99").arg(99).arg(99)
    }
    text: !selection ? "" : selection.isCursor ? qsTr("Cursor")
          : selection.isTimeSelection
            ? qsTr("%1 – %2 s, %3 tracks, %4 sections").arg(selection.timeStartS.toFixed(2))
                  .arg(selection.timeEndS.toFixed(2)).arg(selection.trackCount).arg(selection.sectionCount)
            : selection.isRegionSelection ? qsTr("Regions") : qsTr("Nothing selected")
}
