import QtQuick

// A folder drawn in the text colour: the emoji of one is missing from the
// fonts a desktop may have, and draws as an empty box there.
Item {
    id: root
    property color color: palette.text
    implicitWidth: 16
    implicitHeight: 12

    Rectangle {
        objectName: "folderTab"
        x: 0
        y: 0
        width: parent.width * 0.45
        height: parent.height * 0.3
        radius: 1
        color: root.color
    }
    Rectangle {
        objectName: "folderBody"
        x: 0
        y: parent.height * 0.2
        width: parent.width
        height: parent.height * 0.8
        radius: 1
        color: root.color
    }
}
