import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// Every setting: audio devices, rate, buffer, resampling, latency,
// monitoring, OSC ports and address, theme, zoom, autoplay, auto-load and
// the experimental playback features.
Dialog {
    id: root
    required property Settings settings
    // Whether the window can look for devices again; the button asks it to.
    property bool canRefreshDevices: false
    signal refreshDevicesClicked()

    objectName: "settingsDialog"
    title: qsTr("Settings")
    modal: true
    standardButtons: Dialog.Close
    width: 520

    // A popup's new palette does not reach the controls it holds (so the
    // theme changed from here left them in the old one): they are given it.
    Component.onCompleted: if (footer) footer.palette = Qt.binding(() => root.palette)

    GridLayout {
        anchors.fill: parent
        columns: 2
        palette: root.palette

        Label { text: qsTr("Output device") }
        ComboBox {
            objectName: "outputDevice"
            model: root.settings ? root.settings.availableDevices : []
            currentIndex: root.settings ? root.settings.deviceIndex : -1
            onActivated: index => root.settings.changeDevice(index)
            Layout.fillWidth: true
        }
        Label { text: "" }
        Label {
            // Says what the lists and fields cannot: no device at all, no
            // stream, or what the running stream uses.
            objectName: "audioStatus"
            text: !root.settings ? ""
                : root.settings.availableDevices.length === 0 ? qsTr("No audio device was found")
                : root.settings.sampleRateInUse === 0 ? qsTr("No audio stream is running")
                : qsTr("In use: %1 Hz, %2 frames").arg(root.settings.sampleRateInUse)
                      .arg(root.settings.bufferSizeInUse)
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label { text: qsTr("Input device") }
        ComboBox {
            objectName: "inputDevice"
            model: root.settings ? root.settings.availableInputDevices : []
            currentIndex: root.settings ? root.settings.inputDeviceIndex : -1
            onActivated: index => root.settings.changeInputDevice(index)
            Layout.fillWidth: true
        }
        Label { text: qsTr("Sample rate") }
        ComboBox {
            objectName: "sampleRate"
            model: root.settings ? root.settings.availableSampleRates : []
            currentIndex: !root.settings ? -1
                : model.indexOf(String(root.settings.sampleRateInUse || root.settings.sampleRate))
            onActivated: index => root.settings.changeSampleRate(Number(model[index]))
        }
        Label { text: qsTr("Buffer size") }
        SpinBox {
            objectName: "bufferSize"
            from: 16
            to: 8192
            editable: true
            value: root.settings ? (root.settings.bufferSizeInUse || root.settings.bufferSize) : 512
            onValueModified: root.settings.changeBufferSize(value)
        }
        Label { text: qsTr("Resampling") }
        TextField {
            objectName: "resampling"
            text: root.settings ? root.settings.resampling : ""
            onEditingFinished: root.settings.changeResampling(text)
        }
        Label { text: qsTr("Latency (ms)") }
        SpinBox {
            objectName: "userLatency"
            from: -1000
            to: 1000
            editable: true
            value: root.settings ? Math.round(root.settings.userLatency) : 0
            onValueModified: root.settings.changeUserLatency(value)
        }
        Label { text: qsTr("Input monitoring") }
        Switch {
            objectName: "inputMonitoring"
            checked: root.settings ? root.settings.inputMonitoringEnabled : false
            onToggled: root.settings.changeInputMonitoringEnabled(checked)
        }
        Label { text: qsTr("OSC receive port") }
        TextField {
            objectName: "recvPort"
            text: root.settings ? String(root.settings.recvPort) : ""
            inputMethodHints: Qt.ImhDigitsOnly
            onEditingFinished: root.settings.changeRecvPort(Number(text))
        }
        Label { text: qsTr("OSC send port") }
        TextField {
            objectName: "sendPort"
            text: root.settings ? String(root.settings.sendPort) : ""
            inputMethodHints: Qt.ImhDigitsOnly
            onEditingFinished: root.settings.changeSendPort(Number(text))
        }
        Label { text: qsTr("OSC send address") }
        TextField {
            objectName: "sendAddr"
            text: root.settings ? root.settings.sendAddr : ""
            onEditingFinished: root.settings.changeSendAddr(text)
        }
        Label { text: qsTr("Theme") }
        ComboBox {
            objectName: "theme"
            model: ["dark", "light"]
            currentIndex: root.settings ? Math.max(0, model.indexOf(root.settings.theme)) : 0
            onActivated: index => root.settings.changeTheme(model[index])
        }
        Label { text: qsTr("Zoom") }
        SpinBox {
            objectName: "zoom"
            from: 50
            to: 300
            stepSize: 10
            value: root.settings ? Math.round(root.settings.zoom * 100) : 100
            onValueModified: root.settings.changeZoom(value / 100)
        }
        Label { text: qsTr("Autoplay") }
        Switch {
            objectName: "autoplay"
            checked: root.settings ? root.settings.autoplay : false
            onToggled: root.settings.changeAutoplay(checked)
        }
        Label { text: qsTr("Auto-load") }
        Switch {
            objectName: "autoload"
            checked: root.settings ? root.settings.autoload : false
            onToggled: root.settings.changeAutoload(checked)
        }
        Label { text: qsTr("Auto-load path") }
        TextField {
            objectName: "autoloadPath"
            text: root.settings ? root.settings.autoloadPath : ""
            onEditingFinished: root.settings.changeAutoloadPath(text)
            Layout.fillWidth: true
        }
        Label { text: qsTr("Experimental playback") }
        Switch {
            objectName: "experimentalPlayback"
            checked: root.settings ? root.settings.experimentalPlaybackFeatures : false
            onToggled: root.settings.changeExperimentalPlaybackFeatures(checked)
        }
        Button {
            objectName: "refreshDevices"
            text: qsTr("Refresh devices")
            visible: root.canRefreshDevices
            onClicked: root.refreshDevicesClicked()
        }
    }
}
