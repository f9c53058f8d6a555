import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core
import Zan.Ui
import Zan.Graph

// The sections: the playing one marked, the selected ones highlighted;
// rename in place, add, remove, reorder.
ColumnLayout {
    id: root
    required property Arrangement arrangement
    required property Selection selection
    required property DropDelegate dropDelegate
    readonly property Sections sections: arrangement ? arrangement.sections : null
    spacing: 2

    RowLayout {
        Button {
            objectName: "addSectionButton"
            text: qsTr("Add")
            onClicked: root.arrangement.addSection(false)
        }
        Button {
            objectName: "duplicateSectionsButton"
            text: qsTr("Duplicate")
            onClicked: root.arrangement.duplicateSections(false)
        }
        Button {
            objectName: "deleteSectionsButton"
            text: qsTr("Delete")
            onClicked: root.arrangement.deleteSelectedSections()
        }
    }
    ListView {
        objectName: "sectionList"
        // No highlight is drawn, yet the view would resize an unseen one to its
        // current row at 400 px a second, drawing frames that show nothing.
        highlightResizeDuration: 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        // Rows kept beyond the edges stay in the scene, hidden, and the
        // renderer walks them at every frame: build only the rows in view.
        cacheBuffer: 0
        model: root.sections
        delegate: Rectangle {
            id: row
            readonly property SectionsPanel panel: root // qmllint disable unqualified
            required property int index
            required property var object
            readonly property string sectionId: object ? object.id : ""
            readonly property var selected: row.panel.selection && sectionId !== "" ? row.panel.selection.section(sectionId) : null
            readonly property bool playing: row.panel.arrangement && sectionId !== ""
                                            && row.panel.arrangement.playingSectionId === sectionId
            objectName: "sectionRow" + index
            width: ListView.view.width
            height: 30
            color: selected && selected.value ? palette.highlight : palette.base
            border.color: palette.mid
            RowLayout {
                anchors.fill: parent
                anchors.margins: 2
                Label {
                    objectName: "sectionPlaying"
                    text: row.playing ? "▶" : "≡"
                    Layout.preferredWidth: 14
                    HoverHandler { id: handleHover }
                    ToolTip.visible: handleHover.hovered
                    ToolTip.text: row.playing ? qsTr("Playing now; drag onto the timeline to add it there")
                                              : qsTr("Drag onto the timeline to add it there")
                    // Dragged onto the timeline header, the row adds its
                    // section there; the header reads the row's id through
                    // the source's "item".
                    DragSource {
                        id: sectionDrag
                        readonly property Item item: row
                        objectName: "sectionDrag" + row.index
                        anchors.fill: parent
                        dropDelegate: row.panel.dropDelegate
                        keys: ["section", "add"]
                        source: sectionDrag
                    }
                }
                EditField {
                    objectName: "sectionName"
                    value: row.object ? row.object.name : ""
                    Layout.fillWidth: true
                    onCommitted: name => row.object.changeName(name)
                }
                Label {
                    objectName: "sectionLength"
                    // A section's length is in beats.
                    text: row.object ? qsTr("%1 beats").arg(row.object.durationS.toFixed(1)) : ""
                }
                Button {
                    objectName: "appendToTimeline"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Add the section at the end of the timeline")
                    text: "+"
                    implicitWidth: 26
                    onClicked: row.panel.arrangement.addAndSelect(row.panel.arrangement.timeline.count, row.sectionId)
                }
                Button {
                    objectName: "replaceInTimeline"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Put the section in place of the one at the playhead")
                    text: "⇆"
                    implicitWidth: 26
                    // In place of the timeline item the playhead is in.
                    onClicked: row.panel.arrangement.replaceAndSelect(
                                   Math.max(0, row.panel.arrangement.timeline.indexAt(row.panel.arrangement.player.playheadS)),
                                   row.sectionId)
                }
                Button {
                    objectName: "sectionUp"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Move the section up")
                    text: "▲"
                    implicitWidth: 26
                    enabled: row.index > 0
                    onClicked: row.panel.arrangement.reorderSections(row.index, row.index - 1)
                }
                Button {
                    objectName: "removeSection"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Remove the section")
                    text: "✕"
                    implicitWidth: 26
                    onClicked: row.panel.sections.remove(row.sectionId)
                }
            }
        }
        ScrollBar.vertical: ScrollBar {}
    }
}
