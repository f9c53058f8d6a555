import QtQuick
import QtTest
import Zan.Ui
import Zan.Test

// The transport and the master controls against the real player.
TestCase {
    id: test
    name: "transport"
    when: windowShown
    visible: true
    width: 900
    height: 200

    Component {
        id: transport
        TransportBar {
            player: Fixture.arrangement.player
            editor: Fixture.editor
        }
    }
    Component {
        id: master
        MasterControls {
            arrangement: Fixture.arrangement
        }
    }

    function init() {
        failOnWarning(/.?/);
    }

    function test_play_pause_stop_follow_the_player() {
        const bar = createTemporaryObject(transport, test);
        const play = findChild(bar, "playButton");
        verify(play);
        mouseClick(play);
        Fixture.settle();
        Fixture.cycle(4);
        Fixture.settle();
        tryCompare(Fixture.arrangement.player, "playing", true, Fixture.waitLimit);
        compare(bar.playing, true);
        compare(play.text, "Playing");
        mouseClick(findChild(bar, "stopButton"));
        Fixture.cycle(2);
        Fixture.settle();
        tryCompare(Fixture.arrangement.player, "playing", false, Fixture.waitLimit);
        compare(play.text, "Play");
    }

    function test_next_moves_the_playhead_to_the_next_section() {
        const bar = createTemporaryObject(transport, test);
        mouseClick(findChild(bar, "nextButton"));
        Fixture.cycle(2);
        Fixture.settle();
        // The first section of the small document lasts 16 beats at 120 bpm.
        tryCompare(Fixture.arrangement.player, "playheadS", 8, Fixture.waitLimit);
        mouseClick(findChild(bar, "prevButton"));
        Fixture.cycle(2);
        Fixture.settle();
        tryCompare(Fixture.arrangement.player, "playheadS", 0, Fixture.waitLimit);
    }

    function test_master_meter_is_placed() {
        const bar = createTemporaryObject(transport, test);
        verify(findChild(bar, "masterMeter"));
        const m = createTemporaryObject(master, test);
        verify(findChild(m, "masterGainFader"));
        verify(findChild(m, "masterLevel"));
    }
}
