import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A row per running job (load, save, collect, export, render, publish): its
// text, a bar by its factor and Cancel when it can be cancelled; then a bar
// while the document's audio loads.
ColumnLayout {
    id: root
    property var messenger: null
    property real audioLoadProgress: 1
    spacing: 1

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
        visible: root.audioLoadProgress < 1
        Layout.fillWidth: true
        Label { text: qsTr("Loading audio") }
        ProgressBar {
            objectName: "audioLoadBar"
            from: 0
            to: 1
            value: root.audioLoadProgress
            Layout.fillWidth: true
        }
    }
}
