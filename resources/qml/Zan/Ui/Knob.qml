import QtQuick
import QtQuick.Controls
import Zan.Core

// A panning or level knob dragged without bound through InfiniteMouse: each
// vertical move turns it by the distance. `started`, `changed` and
// `finished` carry the keyboard modifiers of the gesture; a double click asks
// for the default.
Item {
    id: root
    property real value: 0
    property real from: -1
    property real to: 1
    property real step: 0.005
    property string label: ""
    // What the knob sets, shown while the pointer rests on it.
    property string tip: ""
    readonly property bool pressed: mouse.pressed

    signal started(int modifiers)
    signal changed(real value, int modifiers)
    signal finished(real value, int modifiers)
    signal resetRequested(int modifiers)

    implicitWidth: 32
    implicitHeight: 32

    Rectangle {
        objectName: "knobFace"
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height)
        height: width
        radius: width / 2
        color: palette.button
        border.color: root.pressed ? palette.highlight : palette.mid
        Rectangle {
            id: pointer
            width: 2
            height: parent.height / 2 - 2
            color: palette.text
            x: parent.width / 2 - 1
            y: 2
            antialiasing: true
            transform: Rotation {
                origin.x: 1
                // The face's centre, where the pointer ends.
                origin.y: pointer.height
                angle: (root.value - (root.from + root.to) / 2) / (root.to - root.from) * 270
            }
        }
    }
    Text {
        anchors.centerIn: parent
        text: root.label
        color: palette.text
        font.pixelSize: 8
    }
    HoverHandler { id: hover }
    ToolTip.visible: (hover.hovered || root.pressed) && tip !== ""
    ToolTip.text: tip
    InfiniteMouse {
        id: mouse
        objectName: "knobMouse"
        anchors.fill: parent
        infinite: true
        allowSetCursor: Platform.hasSetCursor
        onPressed: (pos, modifiers) => root.started(modifiers)
        onMoved: (pos, dpos, modifiers) => {
            const next = Math.max(root.from, Math.min(root.to, root.value - dpos.y * root.step));
            root.changed(next, modifiers);
        }
        onReleased: (pos, modifiers) => root.finished(root.value, modifiers)
    }
    EventMonitor {
        target: mouse
        onMouseDoubleClick: root.resetRequested(Platform.keyboardModifiers())
    }
}
