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
    EditField {
        objectName: "documentBpm"
        value: root.arrangement ? root.arrangement.bpm.toFixed(2) : ""
        numeric: true
        validator: DoubleValidator { bottom: 1; top: 999 }
        Layout.preferredWidth: 64
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Tempo of the document, beats per minute")
        onCommitted: bpm => root.arrangement.changeBpm(Number(bpm))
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
    EditField {
        objectName: "artistName"
        placeholderText: qsTr("Artist")
        value: root.arrangement ? root.arrangement.artistName : ""
        Layout.preferredWidth: 110
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Artist name, used when exporting and publishing")
        onCommitted: name => root.arrangement.changeArtistName(name)
    }
    Label { text: qsTr("Title") }
    EditField {
        objectName: "trackTitle"
        placeholderText: qsTr("Title")
        value: root.arrangement ? root.arrangement.trackTitle : ""
        Layout.preferredWidth: 110
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Track title, used when exporting and publishing")
        onCommitted: title => root.arrangement.changeTrackTitle(title)
    }
}
