import QtQuick
import QtTest
import Zan.Ui
import Zan.Test

// The history list with undo and redo, and the master devices' parameters.
TestCase {
    id: test
    name: "history_devices"
    when: windowShown
    visible: true
    width: 600
    height: 600

    Component {
        id: historyPanel
        HistoryPanel {
            width: 400
            height: 300
            history: Fixture.history
        }
    }
    Component {
        id: devicePanel
        DevicePanel {
            width: 500
            labels: DeviceLabels.equaliser
        }
    }

    function init() {
        failOnWarning(/.?/);
    }

    function test_undo_and_redo_move_the_position() {
        const p = createTemporaryObject(historyPanel, test);
        Fixture.setTime(3000);
        Fixture.arrangement.tracks.add();
        Fixture.settle();
        const h = Fixture.history;
        compare(h.position, 0);
        const undo = findChild(p, "undoButton");
        const redo = findChild(p, "redoButton");
        compare(undo.enabled, true);
        compare(redo.enabled, false);
        mouseClick(undo);
        Fixture.settle();
        compare(h.position, 1);
        compare(redo.enabled, true);
        mouseClick(redo);
        Fixture.settle();
        compare(h.position, 0);
    }

    function test_a_click_on_a_row_jumps_there() {
        const p = createTemporaryObject(historyPanel, test);
        const tracks = Fixture.arrangement.tracks.rowCount();
        Fixture.setTime(1000);
        Fixture.arrangement.tracks.add();
        Fixture.settle();
        Fixture.setTime(2000);
        Fixture.arrangement.tracks.add();
        Fixture.settle();
        const list = findChild(p, "historyList");
        tryVerify(() => list.itemAtIndex(2) !== null, Fixture.waitLimit);
        compare(list.itemAtIndex(0).highlighted, true);
        mouseClick(list.itemAtIndex(2));
        Fixture.settle();
        compare(Fixture.history.position, 2);
        compare(Fixture.arrangement.tracks.rowCount(), tracks);
        compare(list.itemAtIndex(2).highlighted, true);
    }

    function test_an_equaliser_slider_sets_its_parameter() {
        const eq = Fixture.arrangement.equaliser;
        const p = createTemporaryObject(devicePanel, test, { device: eq, title: "Equaliser" });
        let name = "";
        for (const n of eq.parameters) {
            if (!eq.parameter(n).isBool) {
                name = n;
                break;
            }
        }
        verify(name !== "");
        const slider = findChild(p, "deviceSlider_" + name);
        verify(slider);
        mouseClick(slider, slider.leftPadding + slider.availableWidth * 0.75, slider.height / 2);
        Fixture.settle();
        const parameter = eq.parameter(name);
        verify(Math.abs(parameter.normalize(parameter.value) - 0.75) < 0.05,
               name + " at " + parameter.normalize(parameter.value));
        compare(findChild(p, "deviceText_" + name).text, p.valueText(parameter, p.label(name).unit));
    }

    Component {
        id: masterPanel
        MasterPanel {
            width: 500
            height: 400
            arrangement: Fixture.arrangement
        }
    }

    // Each parameter under a name a person reads, its value with its unit
    // as the device's own conversion gives it (clamped, three decimals).
    function test_the_master_panel_names_values_with_their_units() {
        const p = createTemporaryObject(masterPanel, test);
        const eq = findChild(p, "equaliserPanel");
        const lim = findChild(p, "limiterPanel");
        const rows = [
            [eq, "hpf_freq", 10, "Frequency", "10 Hz"],
            [eq, "lpf_freq", 21000, "Frequency", "21.0 kHz"],
            [eq, "bell_1_freq", 1234.5, "Frequency", "1.23 kHz"],
            [eq, "ls_freq", 99.6, "Frequency", "100 Hz"],
            [eq, "ls_gain_db", -3.25, "Gain", "-3.3 dB"],
            [eq, "bell_2_q", 0.7071, "Q (bandwidth)", "0.71"],
            [eq, "lpf_order", 2, "Slope order", "2"],
            [eq, "out_gain", 30, "Gain", "20.0 dB"],
            [lim, "out_ceiling_db", -0.5, "Output ceiling", "-0.5 dB"],
            [lim, "lookahead", 1.5, "Lookahead", "1.50 ms"],
            [lim, "attack", 20, "Attack", "20.0 ms"],
            [lim, "release", 400, "Release", "400 ms"],
            [lim, "stereo_link", 0.25, "Stereo link", "25 %"],
        ];
        for (const [panel, name, value, label, text] of rows) {
            compare(findChild(panel, "deviceName_" + name).text, label, name);
            // The value read through the parameter's own display, without
            // an edit of the document.
            const parameter = panel.device.parameter(name);
            const at = { value: value, display: v => parameter.display(v) };
            compare(panel.valueText(at, panel.label(name).unit), text, name);
        }
        // What the row shows is that text of the stored value (the default).
        compare(findChild(eq, "deviceText_lpf_freq").text, "21.0 kHz");
        compare(findChild(lim, "deviceText_release").text, "400 ms");
        // No raw id is shown; groups head their parameters once.
        for (const panel of [eq, lim])
            for (const name of panel.device.parameters)
                verify(findChild(panel, "deviceName_" + name).text.indexOf("_") < 0, name);
        compare(findChild(eq, "deviceGroup_hpf_in").visible, true);
        compare(findChild(eq, "deviceGroup_hpf_in").text, "High-pass filter");
        compare(findChild(eq, "deviceGroup_hpf_freq").visible, false);
        compare(findChild(lim, "deviceGroup_lookahead").text, "Timing");
    }

    function test_a_limiter_switch_sets_a_boolean_parameter() {
        const lim = Fixture.arrangement.limiter;
        const p = createTemporaryObject(devicePanel, test, { device: lim, title: "Limiter" });
        let name = "";
        for (const n of lim.parameters) {
            if (lim.parameter(n).isBool) {
                name = n;
                break;
            }
        }
        if (name === "")
            skip("the limiter has no switch");
        const parameter = lim.parameter(name);
        const before = parameter.value > 0.5;
        mouseClick(findChild(p, "deviceSwitch_" + name));
        Fixture.settle();
        compare(parameter.value > 0.5, !before);
    }
}
