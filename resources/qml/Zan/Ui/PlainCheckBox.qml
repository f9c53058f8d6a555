import QtQuick
import QtQuick.Controls

// A check box whose box and tick are plain rectangles: the style's own
// indicator loads and tints an image and lays a gradient, a cost each box in
// the bars paid before the window's first frame.
CheckBox {
    id: control

    indicator: Rectangle {
        implicitWidth: 14
        implicitHeight: 14
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 2
        color: control.down ? Qt.darker(control.palette.base, 1.15) : control.palette.base
        border.color: control.visualFocus ? control.palette.highlight : control.palette.mid

        // The tick: a short and a long stroke.
        Item {
            anchors.fill: parent
            visible: control.checkState === Qt.Checked
            Rectangle {
                x: 2.5
                y: 6.5
                width: 4.5
                height: 2
                radius: 1
                rotation: 45
                antialiasing: true
                color: control.palette.text
            }
            Rectangle {
                x: 4.5
                y: 5.5
                width: 8
                height: 2
                radius: 1
                rotation: -50
                antialiasing: true
                color: control.palette.text
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: 6
            height: 6
            visible: control.checkState === Qt.PartiallyChecked
            color: control.palette.text
        }
    }
}
