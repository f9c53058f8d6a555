import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// The document's tempo, signature, artist and title, each as narrow as its
// usual text: one row beside the transport where the window is wide.
RowLayout {
    id: root
    required property Arrangement arrangement
    spacing: 4

    Label { text: qsTr("bpm") }
    TextField {
        objectName: "documentBpm"
        text: root.arrangement ? root.arrangement.bpm.toFixed(2) : ""
        validator: DoubleValidator { bottom: 1; top: 999 }
        Layout.preferredWidth: 64
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Tempo of the document, beats per minute")
        onEditingFinished: if (Number(text) !== root.arrangement.bpm) root.arrangement.changeBpm(Number(text))
    }
    SpinBox {
        id: beats
        objectName: "documentBeats"
        from: 1
        to: 64
        value: root.arrangement ? root.arrangement.signature.beatsPerBar : 4
        Layout.preferredWidth: 56
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Time signature: beats per bar")
        onValueModified: root.arrangement.changeSignature(value, unit.value)
    }
    Label { text: "/" }
    SpinBox {
        id: unit
        objectName: "documentUnit"
        from: 1
        to: 64
        value: root.arrangement ? root.arrangement.signature.beatUnit : 4
        Layout.preferredWidth: 56
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Time signature: beat unit")
        onValueModified: root.arrangement.changeSignature(beats.value, value)
    }
    Label { text: qsTr("Artist") }
    TextField {
        objectName: "artistName"
        placeholderText: qsTr("Artist")
        text: root.arrangement ? root.arrangement.artistName : ""
        Layout.preferredWidth: 110
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Artist name, used when exporting and publishing")
        onEditingFinished: if (text !== root.arrangement.artistName) root.arrangement.changeArtistName(text)
    }
    Label { text: qsTr("Title") }
    TextField {
        objectName: "trackTitle"
        placeholderText: qsTr("Title")
        text: root.arrangement ? root.arrangement.trackTitle : ""
        Layout.preferredWidth: 110
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Track title, used when exporting and publishing")
        onEditingFinished: if (text !== root.arrangement.trackTitle) root.arrangement.changeTrackTitle(text)
    }
}
