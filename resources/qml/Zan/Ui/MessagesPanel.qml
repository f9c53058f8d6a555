import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// Every message: errors and notices with their links (a click copies the
// link), dismissed one by one or all at once.
ColumnLayout {
    id: root
    required property Messenger messenger
    spacing: 2

    Button {
        objectName: "dismissAllButton"
        text: qsTr("Dismiss all")
        enabled: root.messenger ? root.messenger.count > 0 : false
        onClicked: root.messenger.dismissAll()
    }
    ListView {
        objectName: "messageList"
        // No highlight is drawn, yet the view would resize an unseen one to its
        // current row at 400 px a second, drawing frames that show nothing.
        highlightResizeDuration: 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: root.messenger ? root.messenger.count : 0
        delegate: Rectangle {
            id: row
            required property int index
            readonly property var message: root.messenger.message(index)
            objectName: "messageRow" + index
            width: ListView.view.width
            height: column.implicitHeight + 8
            color: message.type === "error" ? "#40d03030" : palette.base
            ColumnLayout {
                id: column
                x: 4
                y: 4
                width: parent.width - 40
                Label {
                    objectName: "messageText"
                    text: row.message.content
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "messageLink"
                    visible: row.message.url !== ""
                    text: "<a href=\"" + row.message.url + "\">" + row.message.url + "</a>"
                    textFormat: Text.StyledText
                    onLinkActivated: link => Platform.copyToClipboard(link)
                }
            }
            Button {
                objectName: "dismissButton"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Dismiss the message")
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "✕"
                implicitWidth: 28
                onClicked: root.messenger.dismiss(row.index)
            }
        }
        ScrollBar.vertical: ScrollBar {}
    }
}
