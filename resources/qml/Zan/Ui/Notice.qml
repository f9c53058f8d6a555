import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// A failure shown where the person looks, the moment it happens: a play
// that found no audio device, an error as it arrives among the messages (a
// refused file, a port already taken). It lies over the top of the window's
// contents, under the bars they acted on, until closed or for a while after
// the pointer leaves it; the Messages tab keeps the errors.
Pane {
    id: root
    objectName: "notice"
    required property Messenger messenger
    required property Player player
    property string text: ""
    visible: text !== ""
    width: Math.min(implicitWidth, parent ? parent.width - 24 : implicitWidth)
    padding: 8
    z: 100
    background: Rectangle {
        color: "#6e1f1f"
        border.color: "#e04848"
        radius: 4
    }

    function show(what) {
        text = what;
        hideTimer.restart();
    }
    Connections {
        target: root.messenger
        function onErrorPosted(content) { root.show(content); }
    }
    Connections {
        target: root.player
        function onPlayRefused() {
            root.show(qsTr("Nothing can play: no audio device is open. Choose an output device in Settings; Messages tells what the device reported."));
        }
    }
    Timer {
        id: hideTimer
        interval: 12000
        onTriggered: {
            if (!hover.hovered)
                root.text = "";
        }
    }
    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (!hovered)
                hideTimer.restart();
        }
    }
    RowLayout {
        anchors.fill: parent
        spacing: 8
        Label {
            objectName: "noticeText"
            text: root.text
            color: "white"
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.maximumWidth: 640
        }
        Button {
            objectName: "noticeCloseButton"
            text: "✕"
            implicitWidth: 28
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Close; the Messages tab keeps the errors")
            onClicked: root.text = ""
        }
    }
}
