import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Zan.Core
import Zan.Ui

// Offline render of the timeline, the selection, the selected regions or
// freshly generated timelines of a length; a batch of versions from a seed.
Dialog {
    id: root
    required property ComposerApp app
    property bool canRenderSelection: false

    objectName: "renderDialog"
    title: qsTr("Render")
    modal: true
    standardButtons: Dialog.Ok | Dialog.Cancel
    width: 440

    GridLayout {
        anchors.fill: parent
        columns: 2
        Label { text: qsTr("What") }
        ComboBox {
            id: what
            objectName: "renderWhat"
            model: [qsTr("Timeline"), qsTr("Selection"), qsTr("Selected regions"), qsTr("Generated")]
            // The selection only while there is one to render.
            onActivated: index => {
                if (index === 1 && !root.canRenderSelection)
                    currentIndex = 0;
            }
        }
        Label { text: qsTr("Length (s)") }
        SpinBox {
            id: length
            objectName: "renderLength"
            enabled: what.currentIndex === 3
            from: 1
            to: 36000
            value: 60
            editable: true
        }
        Label { text: qsTr("Versions") }
        SpinBox {
            id: batch
            objectName: "renderBatch"
            from: 1
            to: 1000
            value: 1
            editable: true
        }
        Label { text: qsTr("Seed") }
        RowLayout {
            TextField {
                id: seed
                objectName: "renderSeed"
                text: root.app ? String(root.app.generateSeed()) : "0"
                validator: DoubleValidator {
                    bottom: root.app ? root.app.seedMin() : 0
                    top: root.app ? root.app.seedMax() : 4294967295
                    decimals: 0
                }
            }
            Button {
                objectName: "renderNewSeed"
                text: qsTr("New")
                onClicked: seed.text = String(root.app.generateSeed())
            }
        }
        Label { text: qsTr("Format") }
        ComboBox {
            id: format
            objectName: "renderFormat"
            model: [".wav", ".flac", ".ogg", ".opus", ".mp3"]
        }
        Label { text: qsTr("Sample rate") }
        ComboBox {
            id: rate
            objectName: "renderRate"
            model: ["44100", "48000", "88200", "96000"]
            currentIndex: 1
        }
        Label { text: qsTr("Bit depth") }
        ComboBox {
            id: depth
            objectName: "renderDepth"
            model: ["16", "24", "32"]
            currentIndex: 1
        }
        Label { text: qsTr("Compression") }
        Slider {
            id: compression
            objectName: "renderCompression"
            from: 0
            to: 1
            value: 0.5
        }
    }
    onAccepted: file.open()

    FileChooser {
        id: file
        objectName: "renderFileDialog"
        title: qsTr("Render to file")
        acceptLabel: qsTr("Render")
        fileMode: FileDialog.SaveFile
        startFolder: CoreUtil.dialogFolder(root.app ? root.app.filePath : "")
        // The selected regions are numbered; other renders are versions.
        writes: chosen => {
            const base = CoreUtil.renderBase(chosen, format.currentText);
            return what.currentIndex === 2 ? CoreUtil.existingRegionRenders(base, format.currentText)
                                           : CoreUtil.renderFiles(base, format.currentText, batch.value);
        }
        onChosen: chosen => renderTo(chosen)
        function renderTo(chosen) {
            // The render adds the format's suffix, after any version number.
            const url = CoreUtil.renderBase(chosen, format.currentText);
            const s = Number(seed.text);
            const r = Number(rate.currentText);
            const d = Number(depth.currentText);
            if (what.currentIndex === 0)
                root.app.renderCurrentTimeline(url, format.currentText, batch.value, s, r, d, compression.value);
            else if (what.currentIndex === 1)
                root.app.renderCurrentSelection(url, format.currentText, batch.value, s, r, d, compression.value);
            else if (what.currentIndex === 2)
                root.app.renderSelectedRegions(url, format.currentText, r, d, compression.value);
            else
                root.app.renderGenerate(url, format.currentText, length.value, batch.value, s, r, d,
                                        compression.value);
        }
    }
}
