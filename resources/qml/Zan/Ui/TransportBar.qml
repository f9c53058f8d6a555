import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// Play (Shift: from the start), pause, stop, previous and next section,
// record, the playhead in seconds snapped to the grid, and the master level.
RowLayout {
    id: root
    required property Player player
    // The composer's editor; the player has none, and shows no playhead field.
    property Editor editor: null
    property bool canRecord: true
    readonly property bool playing: player ? player.playing : false
    readonly property bool recording: player ? player.recording : false
    readonly property color playingColor: "#2fa84f"
    readonly property color recordingColor: "#d03030"

    spacing: 4

    // Buttons and readouts whose text changes keep the width of the widest,
    // so that nothing after them moves while playing or recording.
    TextMetrics { id: playing; font: playButton.font; text: qsTr("Playing") }
    TextMetrics { id: stopRecording; font: playButton.font; text: qsTr("Stop recording") }
    TextMetrics { id: longTime; font: playheadLabel.font; text: "00000.00 s" }
    TextMetrics { id: highBpm; font: playheadLabel.font; text: "999.9 bpm" }

    Button {
        id: playButton
        objectName: "playButton"
        Layout.preferredWidth: Math.max(implicitWidth, Math.ceil(playing.advanceWidth) + leftPadding + rightPadding)
        text: root.playing ? qsTr("Playing") : qsTr("Play")
        palette.button: root.playing ? root.playingColor : root.palette.button
        onClicked: root.player.play((Platform.keyboardModifiers() & Qt.ShiftModifier) !== 0)
    }
    Button {
        objectName: "pauseButton"
        text: qsTr("Pause")
        enabled: root.playing
        onClicked: root.player.pause()
    }
    Button {
        objectName: "stopButton"
        text: qsTr("Stop")
        onClicked: root.player.stop()
    }
    Button {
        objectName: "prevButton"
        text: qsTr("Previous")
        onClicked: root.player.move(root.player.prev())
    }
    Button {
        objectName: "nextButton"
        text: qsTr("Next")
        onClicked: root.player.move(root.player.next())
    }
    Button {
        id: recordButton
        objectName: "recordButton"
        visible: root.canRecord
        Layout.preferredWidth: Math.max(implicitWidth, Math.ceil(stopRecording.advanceWidth) + leftPadding + rightPadding)
        text: root.recording ? qsTr("Stop recording") : qsTr("Record")
        palette.button: root.recording ? root.recordingColor : root.palette.button
        onClicked: {
            if (root.recording) {
                root.player.stopRecording();
            } else {
                Platform.checkAppPermissions();
                root.player.record(true);
            }
        }
    }
    // The playhead in seconds: a readout in the player, a field in the
    // composer that shows where the playhead is and moves it, snapped to
    // the grid, to a time typed or stepped.
    Label {
        id: playheadLabel
        objectName: "playheadLabel"
        visible: root.editor === null
        // Hidden in the composer, which shows the field below: a hidden label
        // would still lay out its text at every frame while playing.
        text: (root.player && visible ? root.player.playheadS : 0).toFixed(2) + " s"
        Layout.preferredWidth: Math.ceil(longTime.advanceWidth) + 2
        ToolTip.visible: playheadHover.hovered
        ToolTip.text: qsTr("Playhead, seconds")
        HoverHandler { id: playheadHover }
    }
    DecimalBox {
        id: playhead
        objectName: "playheadField"
        visible: root.editor !== null
        widest: "00000.00"
        tip: qsTr("Playhead, seconds: type or step a time to move it there (snapped to the grid)")
        // Follows the playhead, except over a time being typed.
        live: root.player !== null && root.player.playing
        Binding on number {
            when: !(playhead.activeFocus && (playhead.contentItem as TextInput).text !== playhead.displayText)
            value: root.player ? root.player.playheadS : 0
            restoreMode: Binding.RestoreNone
        }
        onEdited: seconds => root.player.move(root.editor.snapGridS(seconds, false))
    }
    Label {
        objectName: "transportBpm"
        Layout.preferredWidth: Math.ceil(highBpm.advanceWidth) + 2
        text: (root.player ? root.player.bpm : 0).toFixed(1) + " bpm"
        ToolTip.visible: bpmHover.hovered
        ToolTip.text: qsTr("Tempo at the playhead")
        HoverHandler { id: bpmHover }
    }
    Meter {
        objectName: "masterMeter"
        meter: root.player ? root.player.masterMeter : null
        Layout.preferredHeight: 28
        Layout.preferredWidth: 10
    }
}
