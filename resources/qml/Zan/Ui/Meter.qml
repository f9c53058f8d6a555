import QtQuick

// A level bar over a VolumeMeter: `value` lights the bar, `clip` turns it red.
// The bar is whole pixels high: a level that moves by less than a pixel, as
// a falling meter does at most steps, changes nothing drawn,
// so the bar neither repaints nor asks for a frame. A meter out of sight
// (its row scrolled away) follows nothing until it shows again.
Item {
    id: root
    property var meter: null
    readonly property var shown: visible ? meter : null
    readonly property real level: shown ? Math.max(0, Math.min(1, shown.value)) : 0
    // Colours made once: a colour written as text in the binding was parsed
    // again at every change of the clip, at every frame while a track clips.
    readonly property color levelColor: "#30c050"
    readonly property color clipColor: "#e03030"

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
        height: Math.round(parent.height * root.level)
        color: root.shown && root.shown.clip ? root.clipColor : root.levelColor
    }
}
