import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The equaliser's or the limiter's parameters by name: a switch for a
// boolean one, else a slider over the normalised range with its text.
ColumnLayout {
    id: root
    property var device: null
    property string title: ""
    spacing: 2

    Label {
        text: root.title
        font.bold: true
    }
    Repeater {
        model: root.device ? root.device.parameters : []
        delegate: RowLayout {
            id: row
            required property string modelData
            required property int index
            readonly property var parameter: root.device.parameter(modelData)
            Layout.fillWidth: true
            Label {
                text: row.modelData
                Layout.preferredWidth: 90
            }
            Switch {
                objectName: "deviceSwitch_" + row.modelData
                visible: row.parameter.isBool
                checked: row.parameter.value > 0.5
                onToggled: row.parameter.value = checked ? 1 : 0
            }
            Slider {
                objectName: "deviceSlider_" + row.modelData
                visible: !row.parameter.isBool
                from: 0
                to: 1
                value: row.parameter.normalize(row.parameter.value)
                Layout.fillWidth: true
                onMoved: row.parameter.value = row.parameter.denormalize(value)
            }
            Label {
                objectName: "deviceText_" + row.modelData
                visible: !row.parameter.isBool
                text: row.parameter.display(row.parameter.value)
                Layout.preferredWidth: 70
            }
        }
    }
}
