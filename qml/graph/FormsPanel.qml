import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core
import Zan.Ui
import Zan.Graph

// The forms: the current one marked; select, add, duplicate, rename,
// remove; and the current form's graph.
ColumnLayout {
    id: root
    required property Arrangement arrangement
    required property Editor editor
    readonly property Forms forms: arrangement ? arrangement.forms : null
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

    // The forms, the graph and the weights, one above the other, at heights
    // the user can drag.
    SplitView {
        objectName: "formsSplit"
        orientation: Qt.Vertical
        Layout.fillWidth: true
        Layout.fillHeight: true

        ColumnLayout {
            SplitView.preferredHeight: 130
            SplitView.minimumHeight: 70
            spacing: 2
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
                // No highlight is drawn, yet the view would resize an unseen one to its
                // current row at 400 px a second, drawing frames that show nothing.
                highlightResizeDuration: 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: root.forms
                delegate: Rectangle {
                    id: row
                    readonly property FormsPanel panel: root // qmllint disable unqualified
                    required property int index
                    required property var object
                    readonly property string formId: object ? object.id : ""
                    readonly property var current: formId !== "" ? row.panel.forms.isCurrent(formId) : null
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
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Make this the current form")
                            onClicked: row.panel.forms.select(row.formId)
                        }
                        EditField {
                            objectName: "formName"
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Form name")
                            value: row.object ? row.object.name : ""
                            Layout.fillWidth: true
                            onCommitted: name => row.object.changeName(name)
                        }
                        Button {
                            objectName: "formUp"
                            text: "▲"
                            implicitWidth: 26
                            enabled: row.index > 0
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Move the form up")
                            onClicked: row.panel.forms.reorder(row.index, row.index - 1)
                        }
                        Button {
                            objectName: "removeForm"
                            text: "✕"
                            implicitWidth: 26
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Remove the form")
                            onClicked: row.panel.forms.remove(row.formId)
                        }
                    }
                }
                ScrollBar.vertical: ScrollBar {}
            }
            // The choice gives up width first where the panel is narrow.
            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Graph layout") }
                ComboBox {
                    id: layoutChoice
                    objectName: "graphLayoutChoice"
                    model: [qsTr("Circle"), qsTr("Spiral"), qsTr("Force-directed"), qsTr("Gursoy-Atun")]
                    Layout.fillWidth: true
                    Layout.minimumWidth: 100
                    Layout.maximumWidth: 160
                }
                Button {
                    objectName: "fitGraphButton"
                    text: qsTr("Fit")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Fit the whole graph in view")
                    onClicked: graphView.fitInBoundingRect()
                }
            }
        }

        // The current form as a graph, then its weights: a row per section,
        // named, a bar per target.
        SectionGraphView {
            id: graphView
            objectName: "sectionGraphView"
            SplitView.fillHeight: true
            SplitView.minimumHeight: 120
            model: root.arrangement
            editor: root.editor
            // Places the nodes: without a layout nothing can be hit.
            graphLayout: root.graphLayouts[Math.max(0, layoutChoice.currentIndex)]
            fontPath: root.fontPath
            boldFontPath: root.boldFontPath
            colors: root.graphColors(palette)
            // Fitted once it first has room, after the layout has had a
            // moment to place the nodes.
            property bool fitted: false
            readonly property bool shown: visible && width > 0 && height > 0
            onShownChanged: if (shown && !fitted) fitTimer.start()
            Timer {
                id: fitTimer
                interval: 300
                onTriggered: {
                    graphView.fitted = true;
                    graphView.fitInBoundingRect();
                }
            }
        }
        ProbabilityMatrix {
            objectName: "probabilityMatrixPanel"
            // Room for five rows at first; the rows scroll beyond. (A height
            // following the rows' count leaves the split overfull.)
            SplitView.preferredHeight: 230
            SplitView.minimumHeight: 60
            arrangement: root.arrangement
            editor: root.editor
            fontPath: root.fontPath
        }
    }
}
