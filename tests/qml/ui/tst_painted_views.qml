import QtQuick
import QtTest
import Zan.Ui
import Zan.Graph
import Zan.Timeline
import Zan.Test

// The painted views where the composer window places them: the timeline
// lanes and header, the sections' drag onto the header, and the forms'
// matrix rows and graph.
TestCase {
    id: test
    name: "painted_views"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    Component {
        id: views
        TimelineViews {
            width: 800
            height: 400
            arrangement: Fixture.arrangement
            editor: Fixture.editor
            history: Fixture.history
            dropDelegate: Fixture.dropDelegate
        }
    }
    Component {
        id: sections
        SectionsPanel {
            x: 0
            y: 420
            width: 400
            height: 260
            arrangement: Fixture.arrangement
            selection: Fixture.editor.selection
            dropDelegate: Fixture.dropDelegate
        }
    }
    Component {
        id: forms
        FormsPanel {
            width: 700
            height: 500
            arrangement: Fixture.arrangement
            editor: Fixture.editor
        }
    }
    Component {
        id: historyPanel
        HistoryPanel {
            x: 820
            width: 170
            height: 300
            history: Fixture.history
        }
    }

    property real clock: 1000

    function init() {
        failOnWarning(/.?/);
        // Each edit an entry of its own.
        clock += 1000;
        Fixture.setTime(clock);
        Fixture.editor.selection.cancel();
        // A zoom that shows the first items whole: 16 beats at 120 bpm are 320 px.
        Fixture.editor.pixelsPerS = 40;
        Fixture.editor.offsetX = 0;
        Fixture.settle();
    }

    function newestEntry(history) {
        const list = findChild(history, "historyList");
        tryVerify(() => list.itemAtIndex(0) !== null, Fixture.waitLimit);
        return list.itemAtIndex(0).text;
    }

    function test_a_drag_on_a_lane_selects_time_on_that_track() {
        const v = createTemporaryObject(views, test);
        tryVerify(() => findChild(v, "lanes0") !== null, Fixture.waitLimit);
        const area = findChild(v, "timelineLaneArea");
        const y = v.rowHeight / 4;
        compare(Fixture.editor.selection.isTimeSelection, false);
        mousePress(area, 100, y);
        mouseMove(area, 150, y, -1, Qt.LeftButton);
        mouseMove(area, 200, y, -1, Qt.LeftButton);
        mouseRelease(area, 200, y);
        Fixture.settle();
        const s = Fixture.editor.selection;
        verify(s.isTimeSelection);
        const pps = Fixture.editor.pixelsPerS;
        fuzzyCompare(s.timeStartS, (100 + Fixture.editor.offsetX) / pps, 0.5);
        verify(s.timeEndS > s.timeStartS);
        // Both layers of every track stand bound to the one area.
        const lanes = findChild(v, "lanes0");
        compare(findChild(lanes, "restingLane").area, area);
        compare(findChild(lanes, "selectedLane").paintSelected, true);
    }

    function test_a_click_on_a_header_block_selects_its_item() {
        const v = createTemporaryObject(views, test);
        const header = findChild(v, "timelineHeaderArea");
        const s = Fixture.editor.selection;
        verify(s.isCursor);
        mouseClick(header, 40, v.em);
        Fixture.settle();
        verify(!s.isCursor);
        compare(s.sectionCount, 1);
        verify(s.section(Fixture.arrangement.timeline.item(0).section.id).value);
    }

    function test_a_section_row_dropped_on_the_header_adds_it_to_the_timeline() {
        const v = createTemporaryObject(views, test);
        const s = createTemporaryObject(sections, test);
        const h = createTemporaryObject(historyPanel, test);
        const list = findChild(s, "sectionList");
        tryVerify(() => list.itemAtIndex(1) !== null, Fixture.waitLimit);
        const source = findChild(list.itemAtIndex(1), "sectionDrag1");
        const header = findChild(v, "timelineHeaderArea");
        const count = Fixture.arrangement.timeline.count;
        mousePress(source, 5, 5);
        mouseMove(source, 8, 8, -1, Qt.LeftButton);
        // The first block's left half: the section goes before it.
        const target = header.mapToItem(source, 40, v.em);
        mouseMove(source, target.x, target.y, -1, Qt.LeftButton);
        mouseMove(source, target.x + 1, target.y, -1, Qt.LeftButton);
        mouseRelease(source, target.x + 1, target.y);
        Fixture.settle();
        compare(Fixture.arrangement.timeline.count, count + 1);
        compare(Fixture.arrangement.timeline.item(0).section.id, list.itemAtIndex(1).sectionId);
        const list2 = findChild(h, "historyList");
        tryVerify(() => list2.itemAtIndex(0) !== null && list2.itemAtIndex(0).text === "Add section to timeline", Fixture.waitLimit,
                  list2.itemAtIndex(0) ? list2.itemAtIndex(0).text : "");
    }

    function test_a_press_on_a_matrix_row_changes_a_weight_of_the_current_form() {
        const f = createTemporaryObject(forms, test);
        const h = createTemporaryObject(historyPanel, test);
        const matrix = findChild(f, "probabilityMatrix");
        tryVerify(() => matrix.itemAtIndex(0) !== null, Fixture.waitLimit);
        const row = findChild(matrix.itemAtIndex(0), "matrixRow0");
        verify(row.sectionId !== "");
        const entries = Fixture.history.count;
        // The first bar of the row, near its bottom: a low weight.
        mousePress(row, 12, row.height - 6);
        mouseRelease(row, 12, row.height - 6);
        Fixture.settle();
        compare(Fixture.history.count, entries + 1);
        verify(newestEntry(h) !== "");
    }

    function test_delete_in_the_graph_removes_the_selected_sections() {
        const f = createTemporaryObject(forms, test);
        const graph = findChild(f, "sectionGraphView");
        const before = Fixture.arrangement.sections.rowCount();
        verify(before > 0);
        // The band is drawn once the view has painted its nodes (their
        // labels are listed as they are painted).
        tryVerify(() => graph.sectionTexts && graph.sectionTexts.rowCount() > 0,
                  Fixture.waitLimit, "no node painted");
        mousePress(graph, 1, 1, Qt.LeftButton, Qt.ShiftModifier);
        mouseMove(graph, graph.width / 2, graph.height / 2, -1, Qt.LeftButton, Qt.ShiftModifier);
        mouseMove(graph, graph.width - 1, graph.height - 1, -1, Qt.LeftButton, Qt.ShiftModifier);
        tryVerify(() => graph.selectedSections > 0, Fixture.waitLimit);
        const chosen = graph.selectedSections;
        mouseRelease(graph, graph.width - 1, graph.height - 1, Qt.LeftButton, Qt.ShiftModifier);
        keyClick(Qt.Key_Delete);
        Fixture.settle();
        compare(Fixture.arrangement.sections.rowCount(), before - chosen);
    }
}
