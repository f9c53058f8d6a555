import QtQuick
import QtTest
import Zan.Ui
import Zan.Graph
import Zan.Timeline
import Zan.Test

// The timeline, section and form lists, the editor bar, the playback
// options and the settings dialog.
TestCase {
    id: test
    name: "lists"
    when: windowShown
    visible: true
    width: 900
    height: 700

    Component {
        id: timeline
        TimelineList {
            width: 400
            height: 300
            arrangement: Fixture.arrangement
        }
    }
    Component {
        id: sections
        SectionsPanel {
            width: 400
            height: 300
            arrangement: Fixture.arrangement
            selection: Fixture.editor.selection
            dropDelegate: Fixture.dropDelegate
        }
    }
    Component {
        id: forms
        FormsPanel {
            width: 400
            height: 400
            arrangement: Fixture.arrangement
            editor: Fixture.editor
        }
    }
    Component {
        id: files
        FilesPanel {
            width: 400
            height: 300
            dropDelegate: Fixture.dropDelegate
        }
    }
    Component {
        id: matrix
        ProbabilityMatrix {
            width: 400
            height: 300
            arrangement: Fixture.arrangement
            editor: Fixture.editor
        }
    }
    Component {
        id: editorBar
        EditorBar {
            width: 900
            editor: Fixture.editor
        }
    }
    Component {
        id: options
        PlaybackOptions {
            width: 900
            playback: Fixture.editor.playback
        }
    }
    Component {
        id: settingsDialog
        SettingsDialog {
            settings: Fixture.settings
        }
    }

    function init() {
        failOnWarning(/.?/);
    }

    // The folder reads as a path, folders show a drawn icon (an emoji may
    // have no glyph) and open on a click.
    function test_the_files_panel_shows_paths_and_opens_folders() {
        Fixture.writeTone("in_the_work_folder.wav");
        const work = Fixture.workFolder.toString();
        const above = work.substring(0, work.lastIndexOf("/"));
        const p = createTemporaryObject(files, test, { folder: above });
        const shown = findChild(p, "filesFolder");
        compare(shown.text, decodeURIComponent(above.substring("file://".length)));
        const list = findChild(p, "fileList");
        const name = work.substring(work.lastIndexOf("/") + 1);
        let row = null;
        tryVerify(() => {
            for (let i = 0; i < list.count; ++i) {
                const r = list.itemAtIndex(i);
                if (r && r.fileName === name)
                    row = r;
            }
            return row !== null;
        }, Fixture.waitLimit, "a row for the work folder");
        compare(row.text, name);
        const icon = findChild(row, "folderIcon");
        verify(icon.visible && icon.width > 0 && icon.height > 0);
        mouseClick(row);
        tryCompare(shown, "text", decodeURIComponent(work.substring("file://".length)), Fixture.waitLimit);
        tryVerify(() => list.count > 0 && list.itemAtIndex(0) !== null, Fixture.waitLimit);
        compare(list.itemAtIndex(0).text, "in_the_work_folder.wav");
        compare(findChild(list.itemAtIndex(0), "folderIcon").visible, false);
    }

    // Each weight row names its section; the column under the pointer
    // lights in every row and is named above them.
    function test_the_matrix_names_its_rows_and_the_column_pointed_at() {
        const p = createTemporaryObject(matrix, test);
        const list = findChild(p, "probabilityMatrix");
        const sections = Fixture.arrangement.sections;
        tryCompare(list, "count", sections.rowCount(), Fixture.waitLimit);
        tryVerify(() => list.itemAtIndex(list.count - 1) !== null, Fixture.waitLimit);
        for (let i = 0; i < list.count; ++i)
            compare(findChild(list.itemAtIndex(i), "matrixRowName").text, list.itemAtIndex(i).object.name);
        const first = findChild(list.itemAtIndex(0), "matrixRow0");
        const g = p.gridPixelSize;
        // Column 2 (the second section): its cell begins at 8 g + 6 g.
        mouseMove(first, 8 * g + 6 * g + 3 * g, first.height / 2);
        tryCompare(p, "hoveredColumn", 2, Fixture.waitLimit);
        compare(findChild(p, "matrixColumnName").text, "Weights to: " + list.itemAtIndex(1).name);
        for (let i = 0; i < list.count; ++i)
            compare(findChild(list.itemAtIndex(i), "matrixRow" + i).hoveredColumnIndexOverride, 2);
        mouseMove(first, 2 * g, first.height / 2);
        tryCompare(findChild(p, "matrixColumnName"), "text", "Weights to: Start", Fixture.waitLimit);
        mouseMove(p, p.width / 2, -20);
        tryCompare(p, "hoveredColumn", -1, Fixture.waitLimit);
    }

    function test_the_timeline_lists_the_played_sections_and_marks_the_playing_one() {
        const p = createTemporaryObject(timeline, test);
        tryCompare(p, "count", 3, Fixture.waitLimit);
        tryVerify(() => p.itemAtIndex(2) !== null, Fixture.waitLimit);
        compare(p.playingIndex, 0);
        verify(p.itemAtIndex(0).text.startsWith("▶ section 1"));
        // The second row starts where the 16 beats of the first end at 120 bpm.
        const second = p.itemAtIndex(1);
        verify(second.text.startsWith(second.item.section.name + "  8.00"), second.text);
        compare(second.highlighted, false);
    }

    Component {
        id: shortSections
        SectionsPanel {
            width: 400
            height: 80
            arrangement: Fixture.arrangement
            selection: Fixture.editor.selection
            dropDelegate: Fixture.dropDelegate
        }
    }

    // Only the rows in view are built: a row kept beyond the list's edge
    // would be walked by the renderer at every frame.
    function test_the_section_list_builds_the_rows_in_view() {
        const p = createTemporaryObject(shortSections, test);
        const list = findChild(p, "sectionList");
        tryVerify(() => list.itemAtIndex(0) !== null, Fixture.waitLimit);
        verify(list.height < 2 * 30, list.height);
        compare(list.itemAtIndex(2), null);
        // Scrolled to the end, the first row leaves the view and goes.
        list.contentY = list.contentHeight - list.height;
        tryVerify(() => list.itemAtIndex(2) !== null, Fixture.waitLimit);
        compare(list.itemAtIndex(0), null);
    }

    function test_a_section_renamed_in_place() {
        const p = createTemporaryObject(sections, test);
        const list = findChild(p, "sectionList");
        tryVerify(() => list.itemAtIndex(1) !== null, Fixture.waitLimit);
        const field = findChild(list.itemAtIndex(1), "sectionName");
        compare(field.text, "section 2");
        field.forceActiveFocus();
        field.selectAll();
        keySequence("ctrl+a");
        keyClick(Qt.Key_B);
        keyClick(Qt.Key_Return);
        Fixture.settle();
        tryCompare(Fixture.arrangement.sections.find(list.itemAtIndex(1).sectionId), "name", "b", Fixture.waitLimit);
    }

    function test_selecting_a_form_makes_it_current() {
        const p = createTemporaryObject(forms, test);
        const list = findChild(p, "formList");
        tryVerify(() => list.itemAtIndex(1) !== null, Fixture.waitLimit);
        const second = list.itemAtIndex(1);
        compare(second.current.value, false);
        mouseClick(findChild(second, "selectForm"));
        Fixture.settle();
        tryCompare(second.current, "value", true, Fixture.waitLimit);
        compare(list.itemAtIndex(0).current.value, false);
        mouseClick(findChild(list.itemAtIndex(0), "selectForm"));
        Fixture.settle();
        tryCompare(list.itemAtIndex(0).current, "value", true, Fixture.waitLimit);
        // The graph follows the document and the editor's selection.
        const graph = findChild(p, "sectionGraphView");
        compare(graph.model, Fixture.arrangement);
        compare(graph.editor, Fixture.editor);
    }

    function test_grid_steps_and_modes() {
        const p = createTemporaryObject(editorBar, test);
        const before = Fixture.editor.grid.div;
        mouseClick(findChild(p, "gridFiner"));
        Fixture.settle();
        verify(Fixture.editor.grid.div > before, "" + Fixture.editor.grid.div);
        mouseClick(findChild(p, "gridCoarser"));
        Fixture.settle();
        compare(Fixture.editor.grid.div, before);
        mouseClick(findChild(p, "keepSelectionInView"));
        Fixture.settle();
        compare(Fixture.editor.disableKeepSelectionInView, true);
    }

    // The pixels of a box's indicator as the window paints them. The test
    // library crops an item's grab by its place in its parent, so the grab
    // is of the whole panel, which sits at the window's corner.
    function indicatorPixels(panel, box) {
        const image = grabImage(panel);
        const at = box.indicator.mapToItem(panel, 0, 0);
        const pixels = [];
        for (let y = 0; y < box.indicator.height; ++y)
            for (let x = 0; x < box.indicator.width; ++x)
                pixels.push(image.pixel(at.x + x, at.y + y));
        return pixels.join();
    }

    function test_playback_options_write_the_parameters() {
        const p = createTemporaryObject(options, test);
        compare(findChild(p, "repeatOnEnd").visible, false);
        const playback = Fixture.editor.playback;
        for (const name of ["loopEnabled", "selectionLoopEnabled", "dynamic", "certainty"]) {
            const before = playback[name];
            const box = findChild(p, name === "selectionLoopEnabled" ? "selectionLoop" : name);
            const drawn = indicatorPixels(p, box);
            mouseClick(box);
            Fixture.settle();
            compare(playback[name], !before, name);
            compare(box.checked, !before, name);
            // The box draws its tick, or takes it away.
            waitForRendering(box);
            verify(indicatorPixels(p, box) !== drawn, name);
        }
    }

    function test_settings_say_when_no_device_was_found() {
        const d = createTemporaryObject(settingsDialog, test);
        d.open();
        tryCompare(d, "opened", true, Fixture.waitLimit);
        compare(Fixture.settings.availableDevices.length, 0);
        compare(findChild(d.contentItem, "audioStatus").text, "No audio device was found");
    }

    function test_settings_switches_and_a_refused_port() {
        const d = createTemporaryObject(settingsDialog, test);
        d.open();
        tryCompare(d, "opened", true, Fixture.waitLimit);
        const autoplay = findChild(d.contentItem, "autoplay");
        const before = Fixture.settings.autoplay;
        mouseClick(autoplay);
        Fixture.settle();
        compare(Fixture.settings.autoplay, !before);
        const port = findChild(d.contentItem, "recvPort");
        const oldPort = Fixture.settings.recvPort;
        port.text = "70000";
        port.editingFinished();
        Fixture.settle();
        compare(Fixture.settings.recvPort, oldPort);
    }
}
