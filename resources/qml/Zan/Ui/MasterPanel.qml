import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// The master chain's devices, the equaliser above the limiter, scrolling
// when the panel is shorter than their parameters.
ScrollView {
    id: root
    required property Arrangement arrangement
    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        width: root.availableWidth
        spacing: 12
        DevicePanel {
            objectName: "equaliserPanel"
            Layout.fillWidth: true
            Layout.rightMargin: 12
            title: qsTr("Equaliser")
            device: root.arrangement ? root.arrangement.equaliser : null
            labels: DeviceLabels.equaliser
        }
        DevicePanel {
            objectName: "limiterPanel"
            Layout.fillWidth: true
            Layout.rightMargin: 12
            title: qsTr("Limiter")
            device: root.arrangement ? root.arrangement.limiter : null
            labels: DeviceLabels.limiter
        }
    }
}
