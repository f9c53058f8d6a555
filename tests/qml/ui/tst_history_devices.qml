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
        tryVerify(() => list.itemAtIndex(2) !== null);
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
        compare(findChild(p, "deviceText_" + name).text, parameter.display(parameter.value));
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
