import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// Every playback parameter: start, loop, dynamic and certain draws, and,
// with the experimental features on, repeat at the end and a random form.
// One row, kept whole where the bar wraps.
RowLayout {
    id: root
    required property Playback playback
    property bool experimental: false
    spacing: 6

    Label { text: qsTr("Start") }
    DecimalBox {
        objectName: "startTime"
        number: root.playback ? root.playback.startTimeS : 0
        tip: qsTr("Start time, seconds: where play and stop put the playhead")
        onEdited: seconds => root.playback.startTimeS = seconds
    }
    PlainCheckBox {
        objectName: "loopEnabled"
        text: qsTr("Loop")
        checked: root.playback ? root.playback.loopEnabled : false
        onToggled: root.playback.loopEnabled = checked
    }
    DecimalBox {
        objectName: "loopStart"
        number: root.playback ? root.playback.loopStartTimeS : 0
        tip: qsTr("Loop start, seconds")
        onEdited: seconds => root.playback.loopStartTimeS = seconds
    }
    Label { text: qsTr("for") }
    DecimalBox {
        objectName: "loopDuration"
        number: root.playback ? root.playback.loopDurationS : 0
        tip: qsTr("Loop length, seconds")
        onEdited: seconds => root.playback.loopDurationS = seconds
    }
    PlainCheckBox {
        objectName: "selectionLoop"
        text: qsTr("Loop selection")
        checked: root.playback ? root.playback.selectionLoopEnabled : false
        onToggled: root.playback.selectionLoopEnabled = checked
    }
    PlainCheckBox {
        objectName: "dynamic"
        text: qsTr("Dynamic")
        checked: root.playback ? root.playback.dynamic : false
        onToggled: root.playback.dynamic = checked
    }
    PlainCheckBox {
        objectName: "certainty"
        text: qsTr("Certain")
        checked: root.playback ? root.playback.certainty : false
        onToggled: root.playback.certainty = checked
    }
    PlainCheckBox {
        objectName: "repeatOnEnd"
        text: qsTr("Repeat at end")
        visible: root.experimental
        checked: root.playback ? root.playback.repeatOnEnd : false
        onToggled: root.playback.repeatOnEnd = checked
    }
    PlainCheckBox {
        objectName: "randomForm"
        text: qsTr("Random form")
        visible: root.experimental
        checked: root.playback ? root.playback.randomForm : false
        onToggled: root.playback.randomForm = checked
    }
}
