import QtQuick
import QtTest
import Zan.Core
import Zan.Ui
import Zan.Graph
import Zan.Test

// The forms panel's layout menu: each choice places the graph's nodes with
// its own layout object, and the view stays usable under each one: a node is
// hit where it is drawn and a removal made there reaches the history.
TestCase {
    id: test
    name: "graph_layouts"
    when: windowShown
    visible: true
    width: 1000
    height: 760

    Component {
        id: forms
        FormsPanel {
            width: 900
            height: 720
            arrangement: Fixture.arrangement
            editor: Fixture.editor
        }
    }

    // The panel in a window of its own, as the application shows it: the
    // window passes a change of the application's palette on to it.
    Component {
        id: formsWindow
        Window {
            width: 900
            height: 720
            visible: true
            readonly property alias panel: panel
            FormsPanel {
                id: panel
                anchors.fill: parent
                arrangement: Fixture.arrangement
                editor: Fixture.editor
            }
        }
    }

    readonly property var layoutNames: ["circleLayout", "spiralLayout", "forceLayout", "gursoyAtunLayout"]

    function init() {
        failOnWarning(/.?/);
        Fixture.settle();
    }
    function cleanup() {
        // The palette is the application's: the next case starts from the
        // style's own.
        Platform.useLightTheme();
    }

    // Picks entry i of the combo box through its popup, as a click would.
    function choose(combo, i) {
        mouseClick(combo);
        tryVerify(() => combo.popup.opened, Fixture.waitLimit);
        const list = combo.popup.contentItem;
        tryVerify(() => list.itemAtIndex(i) !== null, Fixture.waitLimit);
        mouseClick(list.itemAtIndex(i));
        tryVerify(() => !combo.popup.visible, Fixture.waitLimit);
    }

    // The centre of the node a listed label belongs to, or null while no
    // label is listed: the view sets each label beside its node, out along
    // the row's text angle, 8 px past the node's ring (radius 10 px) and half
    // the label's extent.
    function nodeCentre(texts, row) {
        if (texts.rowCount() <= row)
            return null;
        const rect = texts.data(texts.index(row, 0), 2);
        const theta = texts.data(texts.index(row, 0), 3);
        const a = 10 + rect.width / 2;
        const b = 10 + rect.height / 2;
        const sa = a * Math.sin(theta);
        const cb = b * Math.cos(theta);
        const d = a * b / Math.sqrt(sa * sa + cb * cb) + 8;
        return Qt.point(rect.x + rect.width / 2 - d * Math.cos(theta), rect.y + rect.height / 2 - d * Math.sin(theta));
    }

    // Hovers the node of the first listed label until the view names it
    // (the nodes glide while a layout settles).
    function hoverANode(graph) {
        const texts = graph.sectionTexts;
        let node = null;
        tryVerify(() => {
            const c = nodeCentre(texts, 0);
            if (!c)
                return false;
            node = { id: texts.data(texts.index(0, 0), 0), at: c };
            mouseMove(graph, c.x, c.y);
            return graph.hoveredSectionUuid === node.id && node.id !== "";
        }, Fixture.waitLimit, "no node under its label's anchor");
        return node;
    }

    function test_each_layout_of_the_menu_places_nodes_that_are_hit_and_edited() {
        const f = createTemporaryObject(forms, test);
        const combo = findChild(f, "graphLayoutChoice");
        const graph = findChild(f, "sectionGraphView");
        verify(combo !== null && graph !== null);
        compare(combo.count, layoutNames.length);
        // A graph shown from the start has a layout to hit, and its texts
        // and the matrix rows' the interface's fonts.
        compare(graph.graphLayout.objectName, "circleLayout");
        verify(f.fontPath.toString().endsWith("DejaVuSans.ttf"));
        compare(graph.fontPath, f.fontPath);
        compare(graph.boldFontPath, f.boldFontPath);
        const matrix = findChild(f, "probabilityMatrix");
        tryVerify(() => matrix.itemAtIndex(0) !== null, Fixture.waitLimit);
        compare(findChild(matrix.itemAtIndex(0), "matrixRow0").fontPath, f.fontPath);
        for (let i = layoutNames.length - 1; i >= 0; --i) {
            choose(combo, i);
            compare(combo.currentIndex, i);
            compare(graph.graphLayout, findChild(f, layoutNames[i]), layoutNames[i]);

            const node = hoverANode(graph);
            const sections = Fixture.arrangement.sections.rowCount();
            const entries = Fixture.history.count;
            // A click chooses the node, Delete removes its section.
            mouseClick(graph, node.at.x, node.at.y);
            tryCompare(graph, "selectedSections", 1, Fixture.waitLimit);
            keyClick(Qt.Key_Delete);
            Fixture.settle();
            compare(Fixture.arrangement.sections.rowCount(), sections - 1, layoutNames[i]);
            compare(Fixture.history.count, entries + 1, layoutNames[i]);
            Fixture.history.undo();
            Fixture.settle();
            compare(Fixture.arrangement.sections.rowCount(), sections);
        }
    }

    // The row of the section of this id among the listed labels, or -1.
    function rowOf(texts, id) {
        for (let i = 0; i < texts.rowCount(); ++i)
            if (texts.data(texts.index(i, 0), 0) === id)
                return i;
        return -1;
    }

    // The colour the panel shows at a point of the graph, from a grab of
    // the whole panel (it lies at the window's origin).
    function pixelOfPanel(panel, graph, at) {
        const p = graph.mapToItem(panel, at.x, at.y);
        return grabImage(panel).pixel(Math.round(p.x), Math.round(p.y));
    }

    // The colour the node of this section shows at its centre, once the
    // nodes have glided into place and the view shows `expected` there (or
    // the last colour seen when it never does).
    function nodeFill(f, graph, id, expected) {
        const texts = graph.sectionTexts;
        let shown = null;
        tryVerify(() => {
            const c = nodeCentre(texts, rowOf(texts, id));
            if (c)
                shown = pixelOfPanel(f, graph, c);
            return shown !== null && Qt.colorEqual(shown, expected);
        }, Fixture.waitLimit, "the node of " + id + " never showed " + expected);
        return shown;
    }

    function test_nodes_are_filled_in_the_colour_of_the_theme_and_follow_a_change() {
        Platform.useDarkTheme();
        const w = createTemporaryObject(formsWindow, test);
        verify(waitForRendering(w.contentItem, Fixture.waitLimit), "the window's first frame");
        const f = w.panel;
        const graph = findChild(f, "sectionGraphView");
        const texts = graph.sectionTexts;
        tryVerify(() => texts.rowCount() > 1, Fixture.waitLimit, "no sections listed");
        // A full start weight fills its node with the node colour, opaque;
        // a node without one is a ring the ground shows through.
        const filled = texts.data(texts.index(0, 0), 0);
        const ring = texts.data(texts.index(1, 0), 0);
        Fixture.setStartWeight(filled, 100);
        let previous = null;
        for (const theme of ["dark", "light", "dark"]) {
            if (theme === "dark")
                Platform.useDarkTheme();
            else
                Platform.useLightTheme();
            // The palette reaches the items a moment after the change.
            tryVerify(() => (graph.palette.window.hslLightness < 0.5) === (theme === "dark"), Fixture.waitLimit, theme);
            // A copy: the property's value would follow the next change.
            const fill = String(graph.palette.highlight);
            if (previous)
                verify(!Qt.colorEqual(fill, previous), theme);
            previous = fill;
            // The map the view paints with comes from the palette: nodes,
            // paths and a colour per component group.
            tryVerify(() => Qt.colorEqual(graph.colors.graph.fg, fill), Fixture.waitLimit, theme);
            compare(graph.colors.groups.length, 6);
            verify(!Qt.colorEqual(graph.colors.graph.shortest, graph.colors.graph.longest));
            const shown = nodeFill(f, graph, filled, fill);
            verify(Qt.colorEqual(shown, fill), theme + ": the node shows " + shown + ", not " + fill);
            verify(!Qt.colorEqual(pixelOfPanel(f, graph, nodeCentre(texts, rowOf(texts, ring))), fill), theme);
        }
    }
}
