import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Every playback parameter: start, loop, dynamic and certain draws, and,
// with the experimental features on, repeat at the end and a random form.
Flow {
    id: root
    property var playback: null
    property bool experimental: false
    spacing: 6

    Label { text: qsTr("Start") }
    SpinBox {
        objectName: "startTime"
        from: 0
        to: 10000000
        editable: true
        value: root.playback ? Math.round(root.playback.startTimeS * 100) : 0
        textFromValue: (v, locale) => (v / 100).toFixed(2)
        valueFromText: (text, locale) => Math.round(Number(text) * 100)
        onValueModified: root.playback.startTimeS = value / 100
    }
    CheckBox {
        objectName: "loopEnabled"
        text: qsTr("Loop")
        checked: root.playback ? root.playback.loopEnabled : false
        onToggled: root.playback.loopEnabled = checked
    }
    SpinBox {
        objectName: "loopStart"
        from: 0
        to: 10000000
        editable: true
        value: root.playback ? Math.round(root.playback.loopStartTimeS * 100) : 0
        textFromValue: (v, locale) => (v / 100).toFixed(2)
        valueFromText: (text, locale) => Math.round(Number(text) * 100)
        onValueModified: root.playback.loopStartTimeS = value / 100
    }
    SpinBox {
        objectName: "loopDuration"
        from: 0
        to: 10000000
        editable: true
        value: root.playback ? Math.round(root.playback.loopDurationS * 100) : 0
        textFromValue: (v, locale) => (v / 100).toFixed(2)
        valueFromText: (text, locale) => Math.round(Number(text) * 100)
        onValueModified: root.playback.loopDurationS = value / 100
    }
    CheckBox {
        objectName: "selectionLoop"
        text: qsTr("Loop selection")
        checked: root.playback ? root.playback.selectionLoopEnabled : false
        onToggled: root.playback.selectionLoopEnabled = checked
    }
    CheckBox {
        objectName: "dynamic"
        text: qsTr("Dynamic")
        checked: root.playback ? root.playback.dynamic : false
        onToggled: root.playback.dynamic = checked
    }
    CheckBox {
        objectName: "certainty"
        text: qsTr("Certain")
        checked: root.playback ? root.playback.certainty : false
        onToggled: root.playback.certainty = checked
    }
    CheckBox {
        objectName: "repeatOnEnd"
        text: qsTr("Repeat at end")
        visible: root.experimental
        checked: root.playback ? root.playback.repeatOnEnd : false
        onToggled: root.playback.repeatOnEnd = checked
    }
    CheckBox {
        objectName: "randomForm"
        text: qsTr("Random form")
        visible: root.experimental
        checked: root.playback ? root.playback.randomForm : false
        onToggled: root.playback.randomForm = checked
    }
}
