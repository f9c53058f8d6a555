import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core
import Zan.Ui
import Zan.Timeline

// The editor's view and selection: grid with finer and coarser steps, snap
// readout, follow and edit modes, the zoom and the keep-selection switch;
// behind "More", the waveform zoom, the track height and the selection's
// tempo and signature with their locks, so that the bar leaves the lanes
// their room. Texts that change keep the width of their widest usual text,
// so that no control moves under the pointer as the snap changes. The
// selection's summary is in the status row (SelectionSummary).
Flow {
    id: root
    required property Editor editor
    property alias detailsShown: more.checked
    spacing: 6

    // A group behind "More", made when first shown, then kept: most windows
    // never show them.
    component Details: Loader {
        id: details
        property bool shown
        property bool made
        Binding on made {
            when: details.shown
            value: true
            restoreMode: Binding.RestoreNone
        }
        visible: shown
        active: made
    }

    RowLayout {
        spacing: 6
        Button {
            objectName: "gridCoarser"
            Layout.preferredWidth: implicitContentWidth + leftPadding + rightPadding + 12
            text: qsTr("Grid −")
            enabled: root.editor ? !root.editor.grid.isMinGridResolution : false
            onClicked: root.editor.grid = root.editor.decreaseGridResolution(root.editor.grid)
        }
        Label {
            id: gridLabel
            objectName: "gridLabel"
            Layout.preferredWidth: Math.max(implicitWidth, Math.ceil(gridWidest.advanceWidth) + 2)
            TextMetrics { id: gridWidest; font: gridLabel.font; text: "1/128.t" }
            horizontalAlignment: Text.AlignHCenter
            text: root.editor ? "1/" + root.editor.grid.div + (root.editor.grid.dotted ? "." : "")
                                + (root.editor.grid.triplet ? "t" : "") : ""
        }
        Button {
            objectName: "gridFiner"
            Layout.preferredWidth: implicitContentWidth + leftPadding + rightPadding + 12
            text: qsTr("Grid +")
            enabled: root.editor ? !root.editor.grid.isMaxGridResolution : false
            onClicked: root.editor.grid = root.editor.increaseGridResolution(root.editor.grid)
        }
        Label {
            id: snapLabel
            objectName: "snapLabel"
            Layout.preferredWidth: Math.max(implicitWidth, Math.ceil(snapWidest.advanceWidth) + 2)
            TextMetrics { id: snapWidest; font: snapLabel.font; text: qsTr("snap: %1 %2 s").arg("section").arg("9999.99") }
            text: root.editor ? qsTr("snap: %1 %2 s").arg(root.editor.lastSnap.type)
                                    .arg(root.editor.lastSnap.time.toFixed(2)) : ""
        }
    }
    RowLayout {
        spacing: 6
        TextMetrics { id: followWidest; text: qsTr("Follow: %1").arg("zoom") }
        TextMetrics { id: editWidest; text: qsTr("Edit: %1").arg("probability") }
        ComboBox {
            objectName: "followMode"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("While playing, follow the playhead (head) or fit the section playing (zoom)")
            displayText: qsTr("Follow: %1").arg(currentText)
            Layout.preferredWidth: Math.ceil(followWidest.advanceWidth) + leftPadding + rightPadding + 4
            model: ["none", "head", "zoom"]
            currentIndex: root.editor ? Math.max(0, model.indexOf(root.editor.follow)) : 0
            onActivated: index => root.editor.follow = model[index]
        }
        ComboBox {
            objectName: "editMode"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("What a drag on a region edits: nothing, its probability or its gain")
            displayText: qsTr("Edit: %1").arg(currentText)
            Layout.preferredWidth: Math.ceil(editWidest.advanceWidth) + leftPadding + rightPadding + 4
            model: ["none", "probability", "gain"]
            currentIndex: root.editor ? Math.max(0, model.indexOf(root.editor.editMode)) : 0
            onActivated: index => root.editor.editMode = model[index]
        }
    }
    RowLayout {
        spacing: 6
        PlainCheckBox {
            objectName: "probabilityMode"
            text: qsTr("Probability")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Show each region's probability")
            checked: root.editor ? root.editor.probabilityMode : false
            onToggled: root.editor.probabilityMode = checked
        }
        PlainCheckBox {
            objectName: "gainMode"
            text: qsTr("Gain")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Show each region's gain")
            checked: root.editor ? root.editor.gainMode : false
            onToggled: root.editor.gainMode = checked
        }
    }
    RowLayout {
        spacing: 6
        Label { text: qsTr("Zoom") }
        Slider {
            objectName: "zoomSlider"
            Layout.preferredWidth: 110
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Time zoom of the lanes")
            from: Math.log(root.editor ? root.editor.minPixelsPerS : 1)
            to: Math.log(root.editor ? root.editor.maxPixelsPerS : 1)
            value: root.editor ? Math.log(Math.max(1, root.editor.pixelsPerS)) : 0
            // About the middle of the lanes, so what is in view stays there.
            onMoved: root.editor.zoomAbout(root.editor.viewportWidth / 2, Math.exp(value))
        }
    }
    Switch {
        objectName: "keepSelectionInView"
        text: qsTr("Keep in view")
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Scroll the lanes to keep the selection in view")
        checked: root.editor ? !root.editor.disableKeepSelectionInView : true
        onToggled: root.editor.disableKeepSelectionInView = !checked
    }
    Button {
        id: more
        objectName: "editorDetails"
        text: qsTr("More")
        checkable: true
        ToolTip.visible: hovered
        ToolTip.text: qsTr("The waveform zoom, the track height, and the tempo and signature of the selected sections")
    }
    Details {
        shown: more.checked
        sourceComponent: RowLayout {
            id: waveRow
            readonly property Editor editor: root.editor // qmllint disable unqualified
            spacing: 6
            Label { text: qsTr("Wave") }
            Slider {
                objectName: "waveformZoom"
                Layout.preferredWidth: 100
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Height of the waveforms")
                from: 0.1
                to: 10
                value: waveRow.editor ? waveRow.editor.waveformZoom : 1
                onMoved: waveRow.editor.waveformZoom = value
            }
        }
    }
    Details {
        shown: more.checked
        sourceComponent: RowLayout {
            id: heightRow
            readonly property Editor editor: root.editor // qmllint disable unqualified
            spacing: 6
            Label { text: qsTr("Height") }
            Slider {
                objectName: "trackHeight"
                Layout.preferredWidth: 100
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Height of the tracks")
                from: heightRow.editor ? heightRow.editor.minTrackHeightG : 0
                to: heightRow.editor ? heightRow.editor.maxTrackHeightG : 1
                value: heightRow.editor ? heightRow.editor.trackHeightG : 0
                onMoved: heightRow.editor.trackHeightG = value
            }
        }
    }
    Details {
        shown: more.checked
        sourceComponent: RowLayout {
            id: bpmRow
            readonly property Editor editor: root.editor // qmllint disable unqualified
            spacing: 6
            Label { text: qsTr("Selection bpm") }
            DecimalBox {
                objectName: "selectionBpm"
                from: 100
                to: 99900
                widest: "999.99"
                number: bpmRow.editor ? bpmRow.editor.selectionBpm.value : 120
                tip: qsTr("Tempo of the selected sections, beats per minute")
                onEdited: bpm => bpmRow.editor.changeSelectionBpm(bpm)
            }
            PlainCheckBox {
                objectName: "selectionBpmLock"
                text: qsTr("Lock")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Lock the tempo of the selected sections")
                checked: bpmRow.editor ? bpmRow.editor.selectionBpm.locked : false
                onToggled: bpmRow.editor.changeSelectionBpmLock(checked)
            }
        }
    }
    Details {
        shown: more.checked
        sourceComponent: RowLayout {
            id: signatureRow
            readonly property Editor editor: root.editor // qmllint disable unqualified
            spacing: 6
            Label { text: qsTr("Signature") }
            SpinBox {
                id: beats
                objectName: "selectionBeats"
                Layout.preferredWidth: 56
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Time signature of the selected sections: beats per bar")
                from: 1
                to: 64
                value: signatureRow.editor ? signatureRow.editor.selectionSignature.value.beatsPerBar : 4
                onValueModified: signatureRow.editor.changeSelectionSignature(value, unit.value)
            }
            SpinBox {
                id: unit
                objectName: "selectionUnit"
                Layout.preferredWidth: 56
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Time signature of the selected sections: beat unit")
                from: 1
                to: 64
                value: signatureRow.editor ? signatureRow.editor.selectionSignature.value.beatUnit : 4
                onValueModified: signatureRow.editor.changeSelectionSignature(beats.value, value)
            }
            PlainCheckBox {
                objectName: "selectionSignatureLock"
                text: qsTr("Lock")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Lock the time signature of the selected sections")
                checked: signatureRow.editor ? signatureRow.editor.selectionSignature.locked : false
                onToggled: signatureRow.editor.changeSelectionSignatureLock(checked)
            }
        }
    }
}
