import QtQuick
import QtQuick.Controls
import Zan.Core

// The process log as it grows: a list lays out only the lines in view, and
// only while the panel shows; it follows the newest line until the reader
// scrolls away from the end, and again once they scroll back to it.
ListView {
    id: root
    // No highlight is drawn, yet the view would resize an unseen one to its
    // current row at 400 px a second, drawing frames that show nothing.
    highlightResizeDuration: 0
    required property Log log
    property bool following: true

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: root.visible && root.log ? root.log.lines : null
    ScrollBar.vertical: ScrollBar {
        objectName: "logScrollBar"
        onPressedChanged: if (!pressed) root.following = root.atYEnd
    }
    onMovementEnded: following = atYEnd
    // Qt 6.4 describes Qt.callLater to qmllint as a property, not a method.
    onModelChanged: if (following) Qt.callLater(positionViewAtEnd) // qmllint disable type

    Connections {
        target: root.model
        ignoreUnknownSignals: true
        function onRowsInserted() { if (root.following) Qt.callLater(root.positionViewAtEnd) } // qmllint disable type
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
