import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Zan.Core
import Zan.Ui

// Bundle export: the audio as it is or converted (format, rate, depth,
// compression), minimised, and published after writing.
Dialog {
    id: root
    required property ComposerApp app

    objectName: "exportDialog"
    title: qsTr("Export bundle")
    modal: true
    standardButtons: Dialog.Ok | Dialog.Cancel
    width: 420

    GridLayout {
        anchors.fill: parent
        columns: 2
        Label { text: qsTr("Convert audio") }
        Switch {
            id: convert
            objectName: "exportConvert"
        }
        Label { text: qsTr("Format") }
        ComboBox {
            id: format
            objectName: "exportFormat"
            enabled: convert.checked
            model: [".flac", ".wav", ".ogg", ".opus", ".mp3"]
        }
        Label { text: qsTr("Sample rate") }
        ComboBox {
            id: rate
            objectName: "exportRate"
            enabled: convert.checked
            model: ["44100", "48000", "88200", "96000"]
        }
        Label { text: qsTr("Bit depth") }
        ComboBox {
            id: depth
            objectName: "exportDepth"
            enabled: convert.checked
            model: ["16", "24", "32"]
        }
        Label { text: qsTr("Compression") }
        Slider {
            id: compression
            objectName: "exportCompression"
            enabled: convert.checked
            from: 0
            to: 1
            value: 0.5
        }
        Label { text: qsTr("Minimise audio") }
        Switch {
            id: minimize
            objectName: "exportMinimize"
            enabled: convert.checked
        }
        Label { text: qsTr("Publish") }
        Switch {
            id: publish
            objectName: "exportPublish"
        }
    }
    onAccepted: file.open()

    FileChooser {
        id: file
        objectName: "exportFileDialog"
        title: qsTr("Export bundle to file")
        acceptLabel: qsTr("Export")
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("Bundles (*.zip)")]
        startFolder: CoreUtil.dialogFolder(root.app ? root.app.filePath : "")
        writes: chosen => [CoreUtil.bundleFile(chosen)]
        function exportTo(chosen) {
            const url = CoreUtil.bundleFile(chosen);
            if (convert.checked)
                root.app.exportBundleConvert(url, format.currentText, Number(rate.currentText),
                                             Number(depth.currentText), compression.value, minimize.checked,
                                             publish.checked);
            else
                root.app.exportBundle(url, publish.checked);
        }
        onChosen: chosen => exportTo(chosen)
    }
}
