import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The document's tempo, signature, artist and title.
RowLayout {
    id: root
    property var arrangement: null
    spacing: 4

    Label { text: qsTr("bpm") }
    TextField {
        objectName: "documentBpm"
        text: root.arrangement ? root.arrangement.bpm.toFixed(2) : ""
        validator: DoubleValidator { bottom: 1; top: 999 }
        Layout.preferredWidth: 64
        onEditingFinished: if (Number(text) !== root.arrangement.bpm) root.arrangement.changeBpm(Number(text))
    }
    SpinBox {
        id: beats
        objectName: "documentBeats"
        from: 1
        to: 64
        value: root.arrangement ? root.arrangement.signature.beatsPerBar : 4
        onValueModified: root.arrangement.changeSignature(value, unit.value)
    }
    Label { text: "/" }
    SpinBox {
        id: unit
        objectName: "documentUnit"
        from: 1
        to: 64
        value: root.arrangement ? root.arrangement.signature.beatUnit : 4
        onValueModified: root.arrangement.changeSignature(beats.value, value)
    }
    TextField {
        objectName: "artistName"
        placeholderText: qsTr("Artist")
        text: root.arrangement ? root.arrangement.artistName : ""
        onEditingFinished: if (text !== root.arrangement.artistName) root.arrangement.changeArtistName(text)
    }
    TextField {
        objectName: "trackTitle"
        placeholderText: qsTr("Title")
        text: root.arrangement ? root.arrangement.trackTitle : ""
        onEditingFinished: if (text !== root.arrangement.trackTitle) root.arrangement.changeTrackTitle(text)
    }
}
