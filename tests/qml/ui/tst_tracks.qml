import QtQuick
import QtTest
import Zan.Core
import Zan.Ui
import Zan.Timeline
import Zan.Test

// Track headers, beside their lanes, over the small document's three tracks.
TestCase {
    id: test
    name: "tracks"
    when: windowShown
    visible: true
    width: 1100
    height: 700

    Component {
        id: panel
        TimelineViews {
            width: 1100
            height: 700
            arrangement: Fixture.arrangement
            editor: Fixture.editor
            history: Fixture.history
            dropDelegate: Fixture.dropDelegate
        }
    }

    Component {
        id: shortPanel
        TimelineViews {
            width: 1100
            height: 160
            arrangement: Fixture.arrangement
            editor: Fixture.editor
            history: Fixture.history
            dropDelegate: Fixture.dropDelegate
        }
    }

    Component {
        id: audioPanel
        AudioFilesPanel {
            y: 420
            width: 600
            height: 200
            audioFiles: Fixture.arrangement.audioFiles
            dropDelegate: Fixture.dropDelegate
        }
    }

    function init() {
        failOnWarning(/.?/);
        // An added track scrolls the rows to keep it in view: each case
        // starts at the top.
        Fixture.editor.offsetY = 0;
        Fixture.settle();
    }

    // The named list of a row's routing line, once made.
    function routing(r, name) {
        tryVerify(() => findChild(r, name) !== null, Fixture.waitLimit, name + " of " + r.objectName);
        return findChild(r, name);
    }

    function row(p, i) {
        tryVerify(() => findChild(p, "trackRow" + i) !== null, Fixture.waitLimit);
        return findChild(p, "trackRow" + i);
    }

    function test_rows_show_every_track() {
        const p = createTemporaryObject(panel, test);
        compare(findChild(p, "trackHeaderRepeater").count, Fixture.arrangement.tracks.rowCount());
        compare(findChild(row(p, 0), "trackName").text, "track 1");
        compare(findChild(row(p, 1), "trackName").text, "track 2");
        // Track 2 plays through channel 4 alone: its left output reads it.
        compare(routing(row(p, 1), "outputLeft").currentIndex, 4);
    }

    // The routing lists are made once a row shows with room for them: not
    // for rows too low to hold them, nor for rows below the column's end
    // until a scroll brings them in.
    function test_routing_is_made_for_rows_that_show_it() {
        const low = createTemporaryObject(shortPanel, test);
        const last = row(low, 2);
        verify(last.y >= findChild(low, "trackHeaders").height, "the third row below the column");
        tryVerify(() => findChild(row(low, 0), "outputLeft") !== null, Fixture.waitLimit, "the first row's routing");
        compare(findChild(last, "outputLeft"), null);
        Fixture.editor.offsetY = 2 * low.storedRowHeight;
        Fixture.settle();
        routing(last, "outputLeft");

        const height = Fixture.editor.trackHeightG;
        try {
            Fixture.editor.trackHeightG = 4;
            Fixture.editor.offsetY = 0;
            Fixture.settle();
            const thin = createTemporaryObject(panel, test);
            tryVerify(() => thin.rowHeight === thin.storedRowHeight, Fixture.waitLimit, "thin rows");
            compare(findChild(row(thin, 0), "routeLine").active, false);
            Fixture.editor.trackHeightG = height;
            Fixture.settle();
            routing(row(thin, 0), "outputLeft");
        } finally {
            Fixture.editor.trackHeightG = height;
            Fixture.settle();
        }
    }

    function test_mute_turns_the_active_lamp_off_and_back() {
        const p = createTemporaryObject(panel, test);
        const r = row(p, 0);
        const lamp = findChild(r, "activeLamp");
        compare(lamp.lit, true);
        mouseClick(findChild(r, "muteButton"));
        Fixture.settle();
        compare(Fixture.editor.playback.mute(r.trackId).value, true);
        tryCompare(lamp, "lit", false, Fixture.waitLimit, "the muted track's lamp off");
        // Another track stays active.
        compare(findChild(row(p, 1), "activeLamp").lit, true);
        mouseClick(findChild(r, "muteButton"));
        Fixture.settle();
        tryCompare(lamp, "lit", true, Fixture.waitLimit, "the unmuted track's lamp on");
    }

    function test_solo_silences_the_other_tracks() {
        const p = createTemporaryObject(panel, test);
        mouseClick(findChild(row(p, 2), "soloButton"));
        Fixture.settle();
        tryCompare(findChild(row(p, 0), "activeLamp"), "lit", false, Fixture.waitLimit, "another track's lamp off under the solo");
        compare(findChild(row(p, 2), "activeLamp").lit, true);
        mouseClick(findChild(row(p, 2), "soloButton"));
        Fixture.settle();
        tryCompare(findChild(row(p, 0), "activeLamp"), "lit", true, Fixture.waitLimit, "the lamp on again without the solo");
    }

    function test_arm_selects_the_track() {
        const p = createTemporaryObject(panel, test);
        const r = row(p, 1);
        mouseClick(findChild(r, "armButton"));
        Fixture.settle();
        compare(Fixture.editor.selection.track(r.trackId).value, true);
        compare(Fixture.editor.selection.track(row(p, 0).trackId).value, false);
        compare(findChild(r, "armButton").highlighted, true);
    }

    function test_a_double_click_resets_the_panning_knob_to_the_centre() {
        const p = createTemporaryObject(panel, test);
        const r = row(p, 2);
        r.track.changePanning(0.5);
        Fixture.settle();
        compare(r.track.panning, 0.5);
        const knob = findChild(r, "panningKnob");
        mouseDoubleClickSequence(knob, knob.width / 2, knob.height / 2);
        Fixture.settle();
        tryCompare(r.track, "panning", 0, Fixture.waitLimit, "the panning back at the centre");
    }

    function test_a_double_click_resets_the_fader_to_unity() {
        // The press that starts a double click is a drag's first step.
        const p = createTemporaryObject(panel, test);
        const r = row(p, 2);
        r.track.changeGain(0.2);
        Fixture.settle();
        verify(Math.abs(r.track.gain - 1) > 0.1);
        const fader = findChild(r, "gainFader");
        mouseDoubleClickSequence(fader, fader.handle.x + fader.handle.width / 2,
                                 fader.handle.y + fader.handle.height / 2);
        Fixture.settle();
        tryVerify(() => Math.abs(r.track.gain - 1) < 1e-4, Fixture.waitLimit, "the gain back at unity");
    }

    function test_five_moves_of_one_fader_leave_one_history_entry() {
        const p = createTemporaryObject(panel, test);
        const fader = findChild(row(p, 0), "gainFader");
        const before = Fixture.history.count;
        mousePress(fader, 10, fader.height / 2);
        for (let k = 1; k <= 5; ++k)
            mouseMove(fader, 10 + 15 * k, fader.height / 2);
        mouseRelease(fader, 85, fader.height / 2);
        Fixture.settle();
        compare(Fixture.history.count, before + 1);
    }

    function test_add_track_adds_a_row() {
        const p = createTemporaryObject(panel, test);
        const headers = findChild(p, "trackHeaderRepeater");
        const before = headers.count;
        mouseClick(findChild(p, "addTrackButton"));
        Fixture.settle();
        tryCompare(headers, "count", before + 1, Fixture.waitLimit);
    }

    // A row of the audio files dragged over the first track and dropped on
    // the second: one region there, none left on the first.
    function test_an_audio_row_dropped_on_the_second_track_adds_one_region_there() {
        const p = createTemporaryObject(panel, test);
        const files = createTemporaryObject(audioPanel, test);
        Fixture.arrangement.audioFiles.add(Fixture.writeTone("drop.wav"));
        Fixture.settle();
        const list = findChild(files, "audioFileList");
        tryVerify(() => list.itemAtIndex(0) !== null, Fixture.waitLimit, "a row for drop.wav");
        const source = findChild(list.itemAtIndex(0), "audioDrag0");
        const first = row(p, 0);
        const second = row(p, 1);
        const regions = [Fixture.regionsOnTrack(0), Fixture.regionsOnTrack(1)];
        mousePress(source, 5, 5);
        mouseMove(source, 8, 8);
        const over = first.mapToItem(source, 20, first.height / 2);
        mouseMove(source, over.x, over.y);
        Fixture.settle();
        const target = second.mapToItem(source, 20, second.height / 2);
        mouseMove(source, target.x, target.y);
        mouseRelease(source, target.x, target.y);
        Fixture.settle();
        compare(Fixture.regionsOnTrack(0), regions[0]);
        compare(Fixture.regionsOnTrack(1), regions[1] + 1);
    }
}
