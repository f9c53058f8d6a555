import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// Master gain and panning, sent once at release (each edit is one history
// entry), and the master meter.
RowLayout {
    id: root
    required property Arrangement arrangement
    spacing: 4

    Label { text: qsTr("Master") }
    Fader {
        id: gain
        objectName: "masterGainFader"
        name: qsTr("Master gain")
        gain: root.arrangement ? root.arrangement.masterGain : 1
        onFinished: position => root.arrangement.changeMasterGain(CoreUtil.convertSliderToGain(position))
        onResetRequested: root.arrangement.changeMasterGain(1)
    }
    Knob {
        id: panning
        objectName: "masterPanningKnob"
        property real dragged: value
        value: root.arrangement ? root.arrangement.masterPanning : 0
        label: "pan"
        tip: qsTr("Master panning: drag up or down, double-click for the centre")
        onChanged: v => dragged = v
        onFinished: root.arrangement.changeMasterPanning(dragged)
        onResetRequested: root.arrangement.changeMasterPanning(0)
    }
    Meter {
        objectName: "masterLevel"
        meter: root.arrangement ? root.arrangement.player.masterMeter : null
        Layout.preferredHeight: 28
    }
}
