import QtQuick
import QtQuick.Controls

// Tabs in one row, each with its whole name: those that do not fit at the
// row's end are listed by a button there, so that a narrow panel keeps its
// height for its content. `tabs` holds one entry per tab: its `objectName`,
// `text` and the `tip` its tooltip shows; a hidden tab's entry in the list
// takes the same `objectName`.
Item {
    id: root
    property var tabs: []
    property int currentIndex: 0
    readonly property int count: tabs.length
    // How many tabs show in the row, from the left.
    readonly property int shownCount: {
        let used = 0;
        for (let n = 0; n < tabRepeater.count; ++n) {
            const rest = n + 1 < count ? more.implicitWidth : 0;
            const tab = tabRepeater.itemAt(n);
            if (!tab || used + tab.implicitWidth + rest > width)
                return n;
            used += tab.implicitWidth;
        }
        return tabRepeater.count;
    }
    implicitHeight: more.implicitHeight

    Row {
        id: row
        Repeater {
            id: tabRepeater
            objectName: "tabRepeater"
            model: root.tabs
            delegate: TabButton {
                required property int index
                required property var modelData
                objectName: modelData.objectName
                text: modelData.text
                width: implicitWidth
                visible: index < root.shownCount
                checked: index === root.currentIndex
                onClicked: root.currentIndex = index
                ToolTip.visible: hovered && modelData.tip !== undefined
                ToolTip.text: modelData.tip !== undefined ? modelData.tip : ""
                ToolTip.delay: 500
            }
        }
    }
    TabButton {
        id: more
        objectName: "moreTabs"
        x: row.width
        width: implicitWidth
        visible: root.shownCount < root.count
        text: "»"
        // Marked while the panel shown is one of the listed ones.
        checked: root.currentIndex >= root.shownCount
        onClicked: hidden.open()
        ToolTip.visible: hovered
        ToolTip.text: qsTr("More panels")
        ToolTip.delay: 500
        FittingMenu {
            id: hidden
            y: more.height
            Instantiator {
                model: root.count - root.shownCount
                delegate: MenuItem {
                    required property int index
                    readonly property int tab: root.shownCount + index
                    // Past the list's end for a moment while tabs come and go.
                    objectName: root.tabs[tab]?.objectName ?? ""
                    text: root.tabs[tab]?.text ?? ""
                    font.bold: tab === root.currentIndex
                    onTriggered: root.currentIndex = tab
                }
                onObjectAdded: (index, object) => hidden.insertItem(index, object)
                onObjectRemoved: (index, object) => hidden.removeItem(object)
            }
        }
    }
}
