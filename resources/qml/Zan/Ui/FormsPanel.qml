import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// The forms: the current one marked; select, add, duplicate, rename,
// remove; and the current form's graph.
ColumnLayout {
    id: root
    property var arrangement: null
    property var editor: null
    readonly property var forms: arrangement ? arrangement.forms : null
    // The font files of the graph's and the matrix's texts (local file URLs).
    property url fontPath: Fonts.regular
    property url boldFontPath: Fonts.bold
    // The objects that place the graph's nodes, one per kind, in the order
    // of the layout menu. Only the chosen one is started by the view; the
    // view stops the one it leaves.
    readonly property var graphLayouts: [circleLayout, spiralLayout, forceLayout, gursoyAtunLayout]
    spacing: 2

    // The graph's colours from the palette, so they follow the theme: nodes
    // in the selection colour the sections have elsewhere, a selected node
    // moved towards the text, paths and component groups at hues turned
    // from it at the same saturation and lightness.
    function graphColors(p) {
        const h = p.highlight;
        const hue = Math.max(0, h.hslHue);
        const turned = t => Qt.hsla((hue + t) % 1, h.hslSaturation, h.hslLightness, 1);
        const dark = p.window.hslLightness < 0.5;
        let groups = [];
        for (let i = 0; i < 6; ++i)
            groups.push(turned(i / 6));
        return {
            graph: {
                bg: p.base,
                fg: h,
                highlight: h,
                selected: dark ? Qt.lighter(h, 1.5) : Qt.darker(h, 1.5),
                shortest: turned(1 / 3),
                longest: turned(2 / 3),
                remove: { unselected: p.text, selected: p.highlightedText }
            },
            groups: groups
        };
    }

    CircleSectionGraph { id: circleLayout; objectName: "circleLayout" }
    DefaultSectionGraph { id: spiralLayout; objectName: "spiralLayout" }
    ForceDirectedSectionGraph { id: forceLayout; objectName: "forceLayout" }
    GursoyAtunGraph { id: gursoyAtunLayout; objectName: "gursoyAtunLayout" }

    RowLayout {
        Button {
            objectName: "addFormButton"
            text: qsTr("Add")
            onClicked: root.forms.add()
        }
        Button {
            objectName: "duplicateFormButton"
            text: qsTr("Duplicate")
            onClicked: root.forms.duplicate()
        }
    }
    ListView {
        objectName: "formList"
        Layout.fillWidth: true
        Layout.preferredHeight: 140
        clip: true
        model: root.forms
        delegate: Rectangle {
            id: row
            required property int index
            required property var object
            readonly property string formId: object ? object.id : ""
            readonly property var current: formId !== "" ? root.forms.isCurrent(formId) : null
            objectName: "formRow" + index
            width: ListView.view.width
            height: 30
            color: current && current.value ? palette.highlight : palette.base
            border.color: palette.mid
            RowLayout {
                anchors.fill: parent
                anchors.margins: 2
                Button {
                    objectName: "selectForm"
                    text: row.current && row.current.value ? "●" : "○"
                    implicitWidth: 26
                    onClicked: root.forms.select(row.formId)
                }
                TextField {
                    objectName: "formName"
                    text: row.object ? row.object.name : ""
                    Layout.fillWidth: true
                    onEditingFinished: if (text !== row.object.name) row.object.changeName(text)
                }
                Button {
                    objectName: "formUp"
                    text: "▲"
                    implicitWidth: 26
                    enabled: row.index > 0
                    onClicked: root.forms.reorder(row.index, row.index - 1)
                }
                Button {
                    objectName: "removeForm"
                    text: "✕"
                    implicitWidth: 26
                    onClicked: root.forms.remove(row.formId)
                }
            }
        }
    }
    RowLayout {
        Label { text: qsTr("Graph layout") }
        ComboBox {
            id: layoutChoice
            objectName: "graphLayoutChoice"
            model: [qsTr("Circle"), qsTr("Spiral"), qsTr("Force-directed"), qsTr("Gursoy-Atun")]
            Layout.preferredWidth: 160
        }
    }
    // The current form as a graph, beside its weights: a row per section,
    // a bar per target.
    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 120
        SectionGraphView {
            objectName: "sectionGraphView"
            model: root.arrangement
            editor: root.editor
            // Places the nodes: without a layout nothing can be hit.
            graphLayout: root.graphLayouts[Math.max(0, layoutChoice.currentIndex)]
            fontPath: root.fontPath
            boldFontPath: root.boldFontPath
            colors: root.graphColors(palette)
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        ListView {
            objectName: "probabilityMatrix"
            Layout.preferredWidth: 200
            Layout.fillHeight: true
            clip: true
            model: root.arrangement ? root.arrangement.sections : null
            delegate: ProbabilityMatrixRow {
                required property int index
                required property var object
                objectName: "matrixRow" + index
                width: ListView.view.width
                height: 40
                model: root.arrangement
                editor: root.editor
                sectionId: object ? object.id : ""
                gridPixelSize: 4
                fontPath: root.fontPath
                fontPixelSize: 10
                bgColor: palette.base
                fgColor: palette.text
                highlightColor: palette.highlight
            }
        }
    }
}
