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

    Component {
        id: bareMeter
        Meter {}
    }
    QtObject {
        id: fakeMeter
        property real value: 0
        property bool clip: false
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

    // A meter's level moves a little at every step while it plays; its bar
    // changes, and so repaints, only when it grows or shrinks by a pixel.
    function test_meter_bar_changes_by_whole_pixels_only() {
        fakeMeter.value = 0.5;
        const m = createTemporaryObject(bareMeter, test, { meter: fakeMeter, height: 24 });
        const bar = findChild(m, "meterLevel");
        compare(bar.height, 12);
        let changes = 0;
        bar.heightChanged.connect(() => ++changes);
        // Falling by a tenth of a pixel at a time, over five pixels.
        for (let i = 1; i <= 50; ++i)
            fakeMeter.value = 0.5 - i * 0.1 / 24;
        compare(changes, 5);
        compare(bar.height, 7);
        fakeMeter.value = 0;
        compare(bar.height, 0);
    }

    function test_master_meter_is_placed() {
        const bar = createTemporaryObject(transport, test);
        verify(findChild(bar, "masterMeter"));
        const m = createTemporaryObject(master, test);
        verify(findChild(m, "masterGainFader"));
        verify(findChild(m, "masterLevel"));
    }
}
