import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// The generated timeline, one row per played section with its times; the
// playing row is marked and kept in view. A click selects the row's section.
ListView {
    id: root
    // No highlight is drawn, yet the view would resize an unseen one to its
    // current row at 400 px a second, drawing frames that show nothing.
    highlightResizeDuration: 0
    required property Arrangement arrangement
    readonly property Timeline timeline: arrangement ? arrangement.timeline : null
    // Followed only while the list shows: the playhead moves every frame.
    readonly property real playheadS: arrangement && visible ? arrangement.player.playheadS : 0
    readonly property int playingIndex: timeline ? timeline.indexAt(playheadS) : -1

    objectName: "timelineList"
    clip: true
    // Rows only while the list shows: hidden behind the arrangement's tab,
    // it would make a row for every section of each timeline drawn.
    model: visible ? timeline : null
    onPlayingIndexChanged: if (playingIndex >= 0) positionViewAtIndex(playingIndex, ListView.Contain)
    delegate: ItemDelegate {
        id: row
        required property int index
        required property var item
        objectName: "timelineRow" + index
        width: ListView.view.width
        highlighted: index === root.playingIndex
        text: (index === root.playingIndex ? "▶ " : "")
              + (row.item && row.item.section ? row.item.section.name : "")
              + "  " + (row.item ? row.item.startTimeS.toFixed(2) + " – " + row.item.endTimeS.toFixed(2) + " s" : "")
        onClicked: root.timeline.select(index)
        Button {
            objectName: "timelineRemove"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "✕"
            implicitWidth: 26
            onClicked: root.timeline.remove(row.index)
        }
    }
    ScrollBar.vertical: ScrollBar {}
}
