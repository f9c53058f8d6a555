import QtQuick
import QtQuick.Controls

// Tabs that wrap onto a further row where the width is too small for all
// of them, so that each keeps its whole name. `tabs` holds one entry per
// tab: its `objectName`, `text` and the `tip` its tooltip shows.
Flow {
    id: root
    property var tabs: []
    property int currentIndex: 0
    readonly property int count: tabs.length
    spacing: 0

    Repeater {
        objectName: "tabRepeater"
        model: root.tabs
        delegate: TabButton {
            required property int index
            required property var modelData
            objectName: modelData.objectName
            text: modelData.text
            width: implicitWidth
            checked: index === root.currentIndex
            onClicked: root.currentIndex = index
            ToolTip.visible: hovered && modelData.tip !== undefined
            ToolTip.text: modelData.tip !== undefined ? modelData.tip : ""
            ToolTip.delay: 500
        }
    }
}
