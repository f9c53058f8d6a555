import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Zan.Core

// A browser over the folder of the document: readable audio files drag onto
// a track as "text/uri-list"; folders open on a click.
ColumnLayout {
    id: root
    property url folder: ""
    required property DropDelegate dropDelegate
    spacing: 2

    // The path a person reads, not the URL the model holds.
    function localPath(url) {
        const text = url.toString();
        return text.startsWith("file://") ? decodeURIComponent(text.substring(7)) : text;
    }

    RowLayout {
        Button {
            objectName: "filesUp"
            text: ".."
            ToolTip.visible: hovered
            ToolTip.text: qsTr("The folder above")
            onClicked: files.folder = files.parentFolder
        }
        Label {
            objectName: "filesFolder"
            text: root.localPath(files.folder)
            elide: Text.ElideMiddle
            Layout.fillWidth: true
            ToolTip.visible: truncated && folderHover.hovered
            ToolTip.text: text
            HoverHandler { id: folderHover }
        }
    }
    ListView {
        objectName: "fileList"
        // No highlight is drawn, yet the view would resize an unseen one to its
        // current row at 400 px a second, drawing frames that show nothing.
        highlightResizeDuration: 0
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
            text: fileName
            leftPadding: 28
            FolderIcon {
                objectName: "folderIcon"
                visible: row.fileIsDir
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                color: row.palette.text
            }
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
