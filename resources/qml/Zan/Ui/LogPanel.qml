import QtQuick
import QtQuick.Controls

// The process log as it grows: a list lays out only the lines in view, and
// only while the panel shows; it follows the newest line until the reader
// scrolls away from the end, and again once they scroll back to it.
ListView {
    id: root
    property var log: null
    property bool following: true

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: root.visible && root.log ? root.log.lines : null
    ScrollBar.vertical: ScrollBar {
        objectName: "logScrollBar"
        onPressedChanged: if (!pressed) root.following = root.atYEnd
    }
    onMovementEnded: following = atYEnd
    onModelChanged: if (following) Qt.callLater(positionViewAtEnd)

    Connections {
        target: root.model
        ignoreUnknownSignals: true
        function onRowsInserted() { if (root.following) Qt.callLater(root.positionViewAtEnd) }
    }

    delegate: Label {
        objectName: "logLine"
        required property string line
        width: ListView.view.width
        text: line
        textFormat: Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        font.family: "monospace"
    }
}
