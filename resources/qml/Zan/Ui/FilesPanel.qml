import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel

// A browser over the folder of the document: readable audio files drag onto
// a track as "text/uri-list"; folders open on a click.
ColumnLayout {
    id: root
    property url folder: ""
    property var dropDelegate: null
    spacing: 2

    RowLayout {
        Button {
            objectName: "filesUp"
            text: ".."
            onClicked: files.folder = files.parentFolder
        }
        Label {
            objectName: "filesFolder"
            text: files.folder
            elide: Text.ElideMiddle
            Layout.fillWidth: true
        }
    }
    ListView {
        objectName: "fileList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: FolderListModel {
            id: files
            folder: root.folder
            showDirsFirst: true
            nameFilters: ["*.wav", "*.aif", "*.aiff", "*.flac", "*.ogg", "*.oga", "*.opus", "*.mp3"]
        }
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string fileName
            required property url fileUrl
            required property bool fileIsDir
            objectName: "fileRow" + index
            width: ListView.view.width
            text: (fileIsDir ? "📁 " : "") + fileName
            DragSource {
                anchors.fill: parent
                enabled: !row.fileIsDir
                dropDelegate: root.dropDelegate
                keys: ["text/uri-list"]
                urls: [row.fileUrl]
                source: row
            }
            onClicked: if (fileIsDir) files.folder = fileUrl
        }
        ScrollBar.vertical: ScrollBar {}
    }
}
