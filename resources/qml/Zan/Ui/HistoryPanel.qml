import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// The undo history, newest first: a click jumps there, hovering previews it.
ColumnLayout {
    id: root
    required property History history
    spacing: 2

    RowLayout {
        Button {
            objectName: "undoButton"
            text: qsTr("Undo")
            enabled: root.history ? root.history.canUndo : false
            onClicked: root.history.undo()
        }
        Button {
            objectName: "redoButton"
            text: qsTr("Redo")
            enabled: root.history ? root.history.canRedo : false
            onClicked: root.history.redo()
        }
    }
    ListView {
        objectName: "historyList"
        // No highlight is drawn, yet the view would resize an unseen one to its
        // current row at 400 px a second, drawing frames that show nothing.
        highlightResizeDuration: 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: root.history
        currentIndex: root.history ? root.history.position : -1
        delegate: ItemDelegate {
            required property int index
            required property string description
            required property string baseName
            objectName: "historyRow" + index
            width: ListView.view.width
            text: description
            highlighted: index === root.history.position
            hoverEnabled: true
            onHoveredChanged: root.history.preview(hovered ? index : root.history.position)
            onClicked: root.history.jump(index)
        }
        ScrollBar.vertical: ScrollBar {}
    }
}
