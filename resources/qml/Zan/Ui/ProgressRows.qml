import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// A row per running job (load, save, collect, export, render, publish): its
// text, a bar by its factor and Cancel when it can be cancelled; then a bar
// while the document's audio loads.
ColumnLayout {
    id: root
    required property Messenger messenger
    // The document's audio files, whose rows say which of them are loading,
    // and the share of them loaded, in per cent as the core gives it.
    required property AudioFiles audioFiles
    property real audioLoadProgress: 100
    // Files still decoding: neither an empty document nor a failed file or a
    // take being recorded counts as loading.
    property int loadingFiles: 0
    spacing: 1

    function countLoadingFiles() {
        let n = 0;
        for (let i = 0; i < loadingWatch.count; ++i) {
            const row = loadingWatch.objectAt(i);
            if (row && row.loading)
                ++n;
        }
        loadingFiles = n;
    }
    Instantiator {
        id: loadingWatch
        model: root.audioFiles
        delegate: QtObject {
            required property var object
            readonly property bool loading: object ? object.loading : false
            onLoadingChanged: Qt.callLater(root.countLoadingFiles)
        }
        // Qt 6.4 describes Qt.callLater to qmllint as a property, not a method.
        onObjectAdded: Qt.callLater(root.countLoadingFiles) // qmllint disable type
        onObjectRemoved: Qt.callLater(root.countLoadingFiles) // qmllint disable type
    }

    Repeater {
        objectName: "progressRepeater"
        model: root.messenger ? root.messenger.count : 0
        delegate: RowLayout {
            id: row
            required property int index
            readonly property var message: root.messenger.message(index)
            readonly property bool isProgress: message.type === "progress"
                                               || message.type === "cancellable_progress"
            objectName: "progressRow" + index
            visible: isProgress
            Layout.fillWidth: true
            Label {
                objectName: "progressText"
                text: row.message.content
                elide: Text.ElideRight
                Layout.preferredWidth: 260
            }
            ProgressBar {
                objectName: "progressBar"
                from: 0
                to: 1
                value: row.message.factor
                Layout.fillWidth: true
            }
            Button {
                objectName: "progressCancel"
                text: qsTr("Cancel")
                visible: row.message.type === "cancellable_progress"
                onClicked: root.messenger.cancel(row.index)
            }
        }
    }
    RowLayout {
        objectName: "audioLoadRow"
        visible: root.loadingFiles > 0
        Layout.fillWidth: true
        Label { text: qsTr("Loading audio") }
        ProgressBar {
            objectName: "audioLoadBar"
            from: 0
            to: 100
            value: Math.max(0, Math.min(100, root.audioLoadProgress))
            Layout.fillWidth: true
        }
    }
}
