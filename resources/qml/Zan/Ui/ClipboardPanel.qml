import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// Copied items, newest first: a click selects one for pasting, hovering
// previews it; a row drags onto a track ("clipboard").
ListView {
    id: root
    // No highlight is drawn, yet the view would resize an unseen one to its
    // current row at 400 px a second, drawing frames that show nothing.
    highlightResizeDuration: 0
    required property Clipboard clipboard
    required property DropDelegate dropDelegate

    objectName: "clipboardList"
    clip: true
    model: clipboard
    currentIndex: clipboard ? clipboard.position : -1
    delegate: ItemDelegate {
        id: row
        required property int index
        required property string description
        // What a drop reads from its source.
        readonly property int position: index
        objectName: "clipboardRow" + index
        width: ListView.view.width
        text: description
        highlighted: root.clipboard !== null && index === root.clipboard.position
        hoverEnabled: true
        onHoveredChanged: if (hovered) root.clipboard.preview(index)
        DragSource {
            objectName: "clipboardDrag" + row.index
            anchors.fill: parent
            onClicked: root.clipboard.select(row.index)
            dropDelegate: root.dropDelegate
            keys: ["clipboard"]
            source: row
        }
    }
    ScrollBar.vertical: ScrollBar {}
}
