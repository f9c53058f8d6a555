import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// Frames per second and what last happened, in short; its tooltip tells it
// in sentences, and the whole line is in the Log.
RowLayout {
    id: root
    required property Log log
    property string lastLine: ""
    spacing: 8

    Connections {
        target: root.log
        function onMessage(text) { root.lastLine = text.trim(); }
    }
    FPSMonitor {
        id: fps
        objectName: "fpsMonitor"
    }
    Label {
        objectName: "fpsLabel"
        text: fps.fps.toFixed(0) + " fps"
    }
    Label {
        objectName: "lastLogLine"
        readonly property string level: root.log ? root.log.statusLevel : ""
        text: root.log ? root.log.status : ""
        color: level === "error" || level === "critical" ? "#e04848" : level === "warning" ? "#d89a20" : palette.windowText
        elide: Text.ElideRight
        Layout.fillWidth: true
        HoverHandler { id: lineHover }
        ToolTip.visible: lineHover.hovered && ToolTip.text !== ""
        ToolTip.text: root.log ? root.log.statusTip : ""
    }
}
