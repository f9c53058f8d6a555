import QtQuick
import QtQuick.Controls
import Zan.Core

// A number with two decimals, typed or stepped by a hundredth: seconds and
// tempi. As wide as its widest usual text rather than the style's roomy
// default, so that the bars leave the lanes their room. `tip` says what the
// number is, shown while the pointer rests on it.
NumberBox {
    id: root
    property real number: 0
    property string widest: "9999.99"
    property string tip: ""
    // The number changes at every frame, as the playhead's does while it
    // plays. While `live` and out of focus, a readout that looks its glyphs
    // up once draws the number in place of the field's own text, which would
    // be validated, laid out and shaped again at each change; the field
    // takes the number back when it stops being live or takes the focus.
    property bool live: false
    readonly property bool drawsLive: live && !activeFocus
    // A number the person set, typed or stepped.
    signal edited(real number)

    from: 0
    to: 10000000
    value: Math.round(number * 100)
    // The style's validator takes whole numbers only, which made "3.1" 31.
    validator: DoubleValidator {
        bottom: Math.min(root.from, root.to) / 100
        top: Math.max(root.from, root.to) / 100
        decimals: 2
        notation: DoubleValidator.StandardNotation
        locale: "C"
    }
    textFromValue: (v, locale) => (v / 100).toFixed(2)
    valueFromText: (text, locale) => Math.round(Number(text) * 100)
    onValueModified: edited(value / 100)
    implicitWidth: Math.ceil(widestText.advanceWidth) + leftPadding + rightPadding + 8
    TextMetrics { id: widestText; font: root.font; text: root.widest }

    NumberReadout {
        objectName: "liveReadout"
        visible: root.drawsLive
        x: root.contentItem.x
        y: root.contentItem.y
        width: root.contentItem.width
        height: root.contentItem.height
        z: 3
        number: root.value / 100
        font: root.font
        color: root.palette.text
        // As the style's field aligns its text.
        horizontalAlignment: (root.contentItem as TextInput).horizontalAlignment
    }
    Binding {
        target: root.contentItem
        property: "opacity"
        value: root.drawsLive ? 0 : 1
    }
    Binding {
        target: root.contentItem
        property: "text"
        value: ""
        when: root.drawsLive
        restoreMode: Binding.RestoreBinding
    }

    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
}
