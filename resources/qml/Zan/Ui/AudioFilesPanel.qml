import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Zan.Core

// The document's audio files: a preview bar per row showing the file's
// waveform (a click plays from there), add (several at once), remove,
// relink; a row drags onto a track by key "audio".
ColumnLayout {
    id: root
    required property AudioFiles audioFiles
    required property DropDelegate dropDelegate
    // Where the add and relink dialogs open.
    property url dialogFolder: CoreUtil.dialogFolder("")
    // The folder the files added last came from, for as long as the panel
    // lives: Add opens there again.
    property url addedFrom
    spacing: 2

    RowLayout {
        Button {
            objectName: "addAudioButton"
            text: qsTr("Add…")
            onClicked: addDialog.open()
        }
        Button {
            objectName: "stopPreviewButton"
            text: qsTr("Stop")
            enabled: root.audioFiles ? root.audioFiles.playing : false
            onClicked: root.audioFiles.stop()
        }
    }
    ListView {
        objectName: "audioFileList"
        // No highlight is drawn, yet the view would resize an unseen one to its
        // current row at 400 px a second, drawing frames that show nothing.
        highlightResizeDuration: 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: root.audioFiles
        delegate: Rectangle {
            id: row
            required property int index
            required property var object
            objectName: "audioRow" + index
            width: ListView.view.width
            height: 48
            color: palette.base
            border.color: palette.mid
            Label {
                objectName: "audioName"
                x: 4
                y: 2
                text: row.object ? row.object.fileName : ""
                color: row.object && row.object.error !== "" ? "#d03030" : palette.text
            }
            Rectangle {
                objectName: "previewBar"
                x: 4
                y: 20
                height: 24
                width: row.width - 80
                color: palette.alternateBase
                // A file still loading, failed or being recorded has no
                // decoded audio yet: the item draws nothing until it has.
                Waveform {
                    objectName: "audioWaveform"
                    anchors.fill: parent
                    source: row.object ? row.object : null
                    color: palette.text
                }
                Rectangle {
                    objectName: "previewPosition"
                    height: parent.height
                    width: parent.width * (row.object && row.object.playing ? row.object.playPosition : 0)
                    color: palette.highlight
                    opacity: 0.5
                }
                DragSource {
                    objectName: "audioDrag" + row.index
                    anchors.fill: parent
                    dropDelegate: root.dropDelegate
                    keys: ["audio"]
                    source: row.object
                    onClicked: mouse => root.audioFiles.play(row.object, mouse.x / width)
                }
            }
            Button {
                objectName: "removeAudioButton"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Remove the file")
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "✕"
                implicitWidth: 28
                onClicked: root.audioFiles.remove(row.object.id)
            }
            Button {
                objectName: "relinkAudioButton"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Relink: point the file to another place")
                anchors.right: parent.right
                anchors.rightMargin: 32
                anchors.verticalCenter: parent.verticalCenter
                text: "⇄"
                implicitWidth: 28
                onClicked: {
                    relinkDialog.fileId = row.object.id;
                    relinkDialog.open();
                }
            }
        }
        ScrollBar.vertical: ScrollBar {}
    }
    LazyDialog {
        id: addDialog
        FilesChooser {
            objectName: "addAudioDialog"
            startFolder: root.addedFrom.toString() !== "" ? root.addedFrom : root.dialogFolder
            title: qsTr("Add audio files")
            acceptLabel: qsTr("Add")
            nameFilters: ["*.wav", "*.aif", "*.aiff", "*.flac", "*.ogg", "*.opus", "*.mp3"]
            filterLabel: qsTr("Audio files (*.wav *.aif *.aiff *.flac *.ogg *.opus *.mp3)")
            // All at once, so that the history takes them as one entry.
            onChosen: files => {
                root.addedFrom = currentFolder;
                files.forEach(file => root.audioFiles.add(file));
            }
        }
    }
    FileChooser {
        id: relinkDialog
        objectName: "relinkAudioDialog"
        startFolder: root.dialogFolder
        property string fileId: ""
        title: qsTr("Relink audio file")
        acceptLabel: qsTr("Relink")
        onChosen: file => root.audioFiles.relink(fileId, file)
    }
}
