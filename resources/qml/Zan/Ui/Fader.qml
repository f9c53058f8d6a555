import QtQuick
import QtQuick.Controls
import Zan.Core

// A gain fader in slider units: it shows the level in dB, reports each move
// with the modifiers held, and asks for the default on a double click.
Slider {
    id: root
    property real gain: 1
    signal started(int modifiers)
    signal changed(real position, int modifiers)
    signal finished(real position, int modifiers)
    signal resetRequested(int modifiers)

    from: 0
    to: 1
    value: CoreUtil.convertGainToSlider(gain)
    orientation: Qt.Horizontal
    implicitWidth: 110

    ToolTip.visible: hovered || pressed
    ToolTip.text: CoreUtil.convertSliderToDb(value).toFixed(1) + " dB"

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
