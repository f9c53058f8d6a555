import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core
import Zan.Ui
import Zan.Graph

// The current form's weights: a row per section, named at its left, with a
// bar for the start, one per section it may go to, and one for the end.
// The column under the pointer lights in every row, so that each row shows
// its weight there, and the line above names it.
ColumnLayout {
    id: root
    required property Arrangement arrangement
    required property Editor editor
    property url fontPath: Fonts.regular
    readonly property Sections sections: arrangement ? arrangement.sections : null
    // Half the bar width, as the rows measure their columns by it.
    readonly property real gridPixelSize: 5
    readonly property int nameWidth: 100
    readonly property int rowHeight: 40
    // Column 0 is the start, 1 .. n the sections, n + 1 the end.
    property int hoveredColumn: -1
    readonly property int sectionCount: matrix.count
    // The columns' width past the names: the start, then a step for each
    // section and the end; scrolled sideways when wider than the rows.
    readonly property real columnsWidth: 8 * gridPixelSize + (sectionCount + 1) * 6 * gridPixelSize
    readonly property real rowsWidth: Math.max(0, width - nameWidth)
    property real offsetX: 0
    implicitWidth: nameWidth + columnsWidth
    implicitHeight: header.implicitHeight + spacing + sectionCount * rowHeight
                    + (sideways.visible ? sideways.implicitHeight + spacing : 0)
    spacing: 2

    function columnName(column) {
        if (column === 0)
            return qsTr("Start");
        if (column === sectionCount + 1)
            return qsTr("End");
        const entry = matrix.itemAtIndex(column - 1);
        return entry ? entry.name : "";
    }

    Label {
        id: header
        objectName: "matrixColumnName"
        Layout.fillWidth: true
        text: root.hoveredColumn >= 0 ? qsTr("Weights to: %1").arg(root.columnName(root.hoveredColumn))
                                      : qsTr("Weights from each section")
        font.pixelSize: 11
    }
    ListView {
        id: matrix
        objectName: "probabilityMatrix"
        // No highlight is drawn, yet the view would resize an unseen one to its
        // current row at 400 px a second, drawing frames that show nothing.
        highlightResizeDuration: 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: root.sections
        delegate: Item {
            id: entry
            readonly property ProbabilityMatrix panel: root // qmllint disable unqualified
            required property int index
            required property var object
            readonly property string name: object ? object.name : ""
            objectName: "matrixEntry" + index
            width: ListView.view.width
            height: entry.panel.rowHeight
            Label {
                objectName: "matrixRowName"
                x: 2
                width: entry.panel.nameWidth - 4
                anchors.verticalCenter: parent.verticalCenter
                text: entry.name
                elide: Text.ElideRight
                font.bold: cells.isPlaying
                HoverHandler { id: nameHover }
                ToolTip.visible: truncated && nameHover.hovered
                ToolTip.text: text
                color: cells.isSelected ? palette.highlight : palette.text
            }
            ProbabilityMatrixRow {
                id: cells
                objectName: "matrixRow" + entry.index
                x: entry.panel.nameWidth
                width: parent.width - entry.panel.nameWidth
                height: parent.height
                model: entry.panel.arrangement
                editor: entry.panel.editor
                sectionId: entry.object ? entry.object.id : ""
                gridPixelSize: entry.panel.gridPixelSize
                offsetX: entry.panel.offsetX
                startClipX: 8 * entry.panel.gridPixelSize
                fontPath: entry.panel.fontPath
                fontPixelSize: 10
                bgColor: palette.base
                fgColor: palette.text
                highlightColor: palette.highlight
                hoveredColumnIndexOverride: entry.panel.hoveredColumn
                onHoveredColumnIndexChanged: if (hoveredColumnIndex >= 0 || isHovered) entry.panel.hoveredColumn = hoveredColumnIndex
                onIsHoveredChanged: if (!isHovered) entry.panel.hoveredColumn = -1
            }
        }
        ScrollBar.vertical: ScrollBar {}
    }
    ScrollBar {
        id: sideways
        objectName: "matrixScroll"
        orientation: Qt.Horizontal
        visible: root.columnsWidth > root.rowsWidth
        Layout.fillWidth: true
        Layout.leftMargin: root.nameWidth
        size: root.columnsWidth > 0 ? Math.min(1, root.rowsWidth / root.columnsWidth) : 1
        onPositionChanged: root.offsetX = position * root.columnsWidth
    }
}
