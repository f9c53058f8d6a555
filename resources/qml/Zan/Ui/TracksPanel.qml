import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The track list: a row per track, add and remove, and the drop targets of
// audio, file and clipboard drags.
ColumnLayout {
    id: root
    property var arrangement: null
    property var editor: null
    property var history: null
    property var dropDelegate: null
    readonly property var tracks: arrangement ? arrangement.tracks : null

    spacing: 2

    RowLayout {
        Label {
            text: qsTr("Tracks")
            font.bold: true
            Layout.fillWidth: true
        }
        Button {
            objectName: "addTrackButton"
            text: qsTr("Add track")
            onClicked: root.tracks.add()
        }
        Button {
            objectName: "removeTracksButton"
            text: qsTr("Delete selected")
            onClicked: root.arrangement.deleteSelectedTracks()
        }
    }
    ListView {
        id: list
        objectName: "trackList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 1
        model: root.tracks
        delegate: TrackRow {
            required property var object
            track: object
            width: ListView.view.width
            arrangement: root.arrangement
            editor: root.editor
            history: root.history
            dropDelegate: root.dropDelegate
        }
        ScrollBar.vertical: ScrollBar {}
    }
}
