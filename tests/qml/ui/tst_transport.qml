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
        id: decimalBox
        DecimalBox {}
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

    // A live number is drawn by the readout exactly where and as the field
    // draws the same number, so nothing on the screen moves when the
    // playhead starts or stops.
    function test_live_readout_draws_as_the_field_does() {
        for (const number of [1234.56, 7.01, 0]) {
            const box = createTemporaryObject(decimalBox, test, { number: number, widest: "00000.00" });
            waitForRendering(box);
            const field = grabImage(box);
            box.live = true;
            waitForRendering(box);
            const readout = findChild(box, "liveReadout");
            verify(readout.visible);
            compare(readout.text, number.toFixed(2));
            const drawn = grabImage(box);
            if (!drawn.equals(field)) {
                field.save(Fixture.workFolder.toString().replace("file://", "") + "/field.png");
                drawn.save(Fixture.workFolder.toString().replace("file://", "") + "/readout.png");
                fail("the readout of " + number + " is drawn unlike the field");
            }
        }
    }

    // A readout that has drawn in one font and colour draws in the next as
    // the field does, at sizes whose line centres on a whole or a half pixel.
    function test_live_readout_follows_the_font_and_colour() {
        for (const size of [11, 17, 22, 30]) {
            const box = createTemporaryObject(decimalBox, test, { number: 86.42, widest: "00000.00", live: true });
            waitForRendering(box);
            box.font.pixelSize = size;
            box.palette.text = "#ff4000";
            waitForRendering(box);
            const drawn = grabImage(box);
            box.live = false;
            waitForRendering(box);
            verify(grabImage(box).equals(drawn), "the readout at " + size + " px is drawn unlike the field");
        }
    }

    // While it plays, the field's own text stays and the readout follows the
    // playhead; focused, the field follows again; stopped, it shows where
    // the playhead stopped.
    function test_the_playhead_field_while_playing() {
        const bar = createTemporaryObject(transport, test);
        const field = findChild(bar, "playheadField");
        const readout = findChild(field, "liveReadout");
        const player = Fixture.arrangement.player;
        verify(!readout.visible);
        mouseClick(findChild(bar, "playButton"));
        tryVerify(() => {
            Fixture.cycle(2);
            Fixture.settle();
            return player.playing && player.playheadS > 0.05;
        }, Fixture.waitLimit, "it does not play");
        verify(readout.visible);
        compare(field.contentItem.opacity, 0);
        compare(field.contentItem.text, "");
        compare(readout.text, field.displayText);

        field.contentItem.forceActiveFocus();
        verify(!readout.visible);
        compare(field.contentItem.opacity, 1);
        tryVerify(() => {
            Fixture.cycle(1);
            Fixture.settle();
            return field.contentItem.text === player.playheadS.toFixed(2);
        }, Fixture.waitLimit, "the focused field does not follow the playhead");
        test.forceActiveFocus();

        mouseClick(findChild(bar, "stopButton"));
        tryVerify(() => {
            Fixture.cycle(2);
            Fixture.settle();
            return !player.playing;
        }, Fixture.waitLimit, "it does not stop");
        verify(!readout.visible);
        tryCompare(field, "displayText", player.playheadS.toFixed(2));
    }
}
