import QtQuick
import QtTest
import Zan.Ui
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

    function test_the_timeline_lists_the_played_sections_and_marks_the_playing_one() {
        const p = createTemporaryObject(timeline, test);
        tryCompare(p, "count", 3);
        tryVerify(() => p.itemAtIndex(2) !== null);
        compare(p.playingIndex, 0);
        verify(p.itemAtIndex(0).text.startsWith("▶ section 1"));
        // The second row starts where the 16 beats of the first end at 120 bpm.
        const second = p.itemAtIndex(1);
        verify(second.text.startsWith(second.item.section.name + "  8.00"), second.text);
        compare(second.highlighted, false);
    }

    function test_a_section_renamed_in_place() {
        const p = createTemporaryObject(sections, test);
        const list = findChild(p, "sectionList");
        tryVerify(() => list.itemAtIndex(1) !== null);
        const field = findChild(list.itemAtIndex(1), "sectionName");
        compare(field.text, "section 2");
        field.forceActiveFocus();
        field.selectAll();
        keySequence("ctrl+a");
        keyClick(Qt.Key_B);
        keyClick(Qt.Key_Return);
        Fixture.settle();
        tryCompare(Fixture.arrangement.sections.find(list.itemAtIndex(1).sectionId), "name", "b");
    }

    function test_selecting_a_form_makes_it_current() {
        const p = createTemporaryObject(forms, test);
        const list = findChild(p, "formList");
        tryVerify(() => list.itemAtIndex(1) !== null);
        const second = list.itemAtIndex(1);
        compare(second.current.value, false);
        mouseClick(findChild(second, "selectForm"));
        Fixture.settle();
        tryCompare(second.current, "value", true);
        compare(list.itemAtIndex(0).current.value, false);
        mouseClick(findChild(list.itemAtIndex(0), "selectForm"));
        Fixture.settle();
        tryCompare(list.itemAtIndex(0).current, "value", true);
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

    function test_playback_options_write_the_parameters() {
        const p = createTemporaryObject(options, test);
        compare(findChild(p, "repeatOnEnd").visible, false);
        const playback = Fixture.editor.playback;
        for (const name of ["loopEnabled", "selectionLoopEnabled", "dynamic", "certainty"]) {
            const before = playback[name];
            const box = findChild(p, name === "selectionLoopEnabled" ? "selectionLoop" : name);
            mouseClick(box);
            Fixture.settle();
            compare(playback[name], !before, name);
            compare(box.checked, !before, name);
        }
    }

    function test_settings_say_when_no_device_was_found() {
        const d = createTemporaryObject(settingsDialog, test);
        d.open();
        tryCompare(d, "opened", true);
        compare(Fixture.settings.availableDevices.length, 0);
        compare(findChild(d.contentItem, "audioStatus").text, "No audio device was found");
    }

    function test_settings_switches_and_a_refused_port() {
        const d = createTemporaryObject(settingsDialog, test);
        d.open();
        tryCompare(d, "opened", true);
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
