import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// Frames per second and the last log line.
RowLayout {
    id: root
    property var log: null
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
        text: root.lastLine
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
}
