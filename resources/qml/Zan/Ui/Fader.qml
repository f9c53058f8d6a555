import QtQuick
import QtQuick.Controls
import Zan.Core

// A gain fader in slider units: it shows the level in dB, reports each move
// with the modifiers held, and asks for the default on a double click.
Slider {
    id: root
    property real gain: 1
    // What the fader sets, named in its tooltip before the level.
    property string name: qsTr("Gain")
    signal started(int modifiers)
    signal changed(real position, int modifiers)
    signal finished(real position, int modifiers)
    signal resetRequested(int modifiers)

    from: 0
    to: 1
    value: CoreUtil.convertGainToSlider(gain)
    orientation: Qt.Horizontal
    implicitWidth: 110

    // A groove of its own, framed, on the base colour and filled darker
    // than the highlight: the style's takes the highlight colour, which a
    // selected row also has.
    background: Rectangle {
        objectName: "faderGroove"
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: root.availableWidth
        height: 6
        radius: 3
        color: root.palette.base
        border.color: root.palette.shadow
        Rectangle {
            objectName: "faderFill"
            width: Math.max(height, root.visualPosition * parent.width)
            height: parent.height
            radius: 3
            color: Qt.darker(root.palette.highlight, 1.4)
            border.color: root.palette.shadow
        }
    }

    ToolTip.visible: hovered || pressed
    ToolTip.text: name + ": " + CoreUtil.convertSliderToDb(value).toFixed(1) + " dB"

    onPressedChanged: {
        if (pressed)
            started(Platform.keyboardModifiers());
        else
            finished(value, Platform.keyboardModifiers());
    }
    onMoved: changed(value, Platform.keyboardModifiers())

    EventMonitor {
        target: root
        onMouseDoubleClick: root.resetRequested(Platform.keyboardModifiers())
    }
}
