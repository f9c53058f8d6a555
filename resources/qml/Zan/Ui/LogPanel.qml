import QtQuick
import QtQuick.Controls

// The process log as it grows.
ScrollView {
    id: root
    property var log: null
    TextArea {
        objectName: "logText"
        readOnly: true
        wrapMode: TextEdit.NoWrap
        font.family: "monospace"
        text: root.log ? root.log.content : ""
        onTextChanged: cursorPosition = length
    }
}
