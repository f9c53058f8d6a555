import QtQuick

// A level bar over a VolumeMeter: `value` lights the bar, `clip` turns it red.
Item {
    id: root
    property var meter: null
    readonly property real level: meter ? Math.max(0, Math.min(1, meter.value)) : 0

    implicitWidth: 8
    implicitHeight: 60

    Rectangle {
        objectName: "meterBackground"
        anchors.fill: parent
        color: palette.base
        border.color: palette.mid
    }
    Rectangle {
        objectName: "meterLevel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * root.level
        color: root.meter && root.meter.clip ? "#e03030" : "#30c050"
    }
}
