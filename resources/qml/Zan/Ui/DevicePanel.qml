import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// The equaliser's or the limiter's parameters under readable names, in the
// groups `labels` gives (see DeviceLabels): a switch for a boolean one, else
// a slider over the normalised range with the value and its unit.
ColumnLayout {
    id: root
    required property DeviceBase device
    property string title: ""
    // Parameter name to { group, name, unit }; a name it lacks shows as is.
    property var labels: ({})
    spacing: 2

    function label(name) {
        const l = labels[name];
        return l !== undefined ? l : { group: "", name: name, unit: "" };
    }
    // The device's own text of the value (clamped to the range, three
    // decimals), read in the parameter's unit.
    function valueText(parameter, unit) {
        const text = parameter.display(parameter.value);
        const v = Number(text);
        if (text === "" || isNaN(v))
            return text;
        switch (unit) {
        case "Hz":
            return v >= 1000 ? (v / 1000).toFixed(v >= 10000 ? 1 : 2) + " kHz" : v.toFixed(0) + " Hz";
        case "dB":
            return v.toFixed(1) + " dB";
        case "ms":
            return v.toFixed(v < 10 ? 2 : v < 100 ? 1 : 0) + " ms";
        case "%":
            return (v * 100).toFixed(0) + " %";
        case "ratio":
            return v.toFixed(2);
        default:
            return String(Math.round(v * 1000) / 1000);
        }
    }

    Label {
        text: root.title
        font.bold: true
        font.pixelSize: 15
    }
    Repeater {
        model: root.device ? root.device.parameters : []
        delegate: ColumnLayout {
            id: row
            required property string modelData
            required property int index
            readonly property var parameter: root.device.parameter(modelData)
            readonly property var label: root.label(modelData)
            readonly property string previousGroup: index > 0 ? root.label(root.device.parameters[index - 1]).group : ""
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "deviceGroup_" + row.modelData
                visible: row.label.group !== "" && row.label.group !== row.previousGroup
                text: row.label.group
                font.bold: true
                topPadding: 6
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "deviceName_" + row.modelData
                    text: row.label.name
                    leftPadding: row.label.group !== "" ? 8 : 0
                    Layout.preferredWidth: 130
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
                    Layout.minimumWidth: 60
                    onMoved: row.parameter.value = row.parameter.denormalize(value)
                }
                Label {
                    objectName: "deviceText_" + row.modelData
                    visible: !row.parameter.isBool
                    text: root.valueText(row.parameter, row.label.unit)
                    horizontalAlignment: Text.AlignRight
                    Layout.preferredWidth: 70
                }
            }
        }
    }
}
