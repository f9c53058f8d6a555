import QtQuick
import QtTest
import Zan.Ui
import Zan.Test

// Progress rows and the messages list over the real messenger.
TestCase {
    id: test
    name: "messages"
    when: windowShown
    visible: true
    width: 700
    height: 500

    Component {
        id: rows
        ProgressRows {
            width: 700
            messenger: Fixture.messenger
            audioFiles: Fixture.arrangement.audioFiles
        }
    }
    Component {
        id: list
        MessagesPanel {
            width: 600
            height: 300
            messenger: Fixture.messenger
        }
    }

    Component {
        id: status
        StatusRow {
            width: 700
            log: Fixture.log
        }
    }
    Component {
        id: logPanel
        LogPanel {
            width: 600
            height: 200
            log: Fixture.log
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
    function cleanup() {
        Fixture.messenger.dismissAll();
        Fixture.settle();
    }

    function test_a_job_shows_a_row_with_its_bar_and_cancel() {
        const p = createTemporaryObject(rows, test);
        Fixture.post("cancellable_progress", "Rendering song.wav", 0.25);
        Fixture.post("progress", "Saving", 0.5);
        Fixture.post("error", "Something failed", 0);
        const first = findChild(p, "progressRow0");
        verify(first);
        compare(first.visible, true);
        compare(findChild(first, "progressText").text, "Rendering song.wav");
        compare(findChild(first, "progressBar").value, 0.25);
        compare(findChild(first, "progressCancel").visible, true);
        const second = findChild(p, "progressRow1");
        compare(findChild(second, "progressCancel").visible, false);
        // An error is no job: no row.
        compare(findChild(p, "progressRow2").visible, false);
        Fixture.post("cancellable_progress", "Rendering song.wav", 0.75);
        compare(findChild(findChild(p, "progressRow0"), "progressBar").value, 0.75);
        mouseClick(findChild(findChild(p, "progressRow0"), "progressCancel"));
        Fixture.settle();
        const reduced = Fixture.reduced();
        compare(reduced[reduced.length - 1], "messenger");
    }

    Component {
        id: loadRows
        ProgressRows {
            width: 700
            messenger: Fixture.messenger
            audioFiles: Fixture.arrangement.audioFiles
            audioLoadProgress: Fixture.arrangement.audioLoadProgress
        }
    }

    // The core gives the loaded share in per cent, and 0 for a document
    // without audio: the row shows while a file decodes, never before.
    function test_the_audio_bar_shows_while_a_file_decodes_and_only_then() {
        const p = createTemporaryObject(loadRows, test);
        const row = findChild(p, "audioLoadRow");
        const files = Fixture.arrangement.audioFiles;
        compare(files.rowCount(), 0);
        compare(Fixture.arrangement.audioLoadProgress, 0);
        Fixture.settle();
        compare(row.visible, false, "an empty document loads nothing");

        const first = Fixture.writeToneBetween("first.wav", 2, 0, 2);
        files.add(first);
        tryVerify(() => { Fixture.settle(); return Fixture.arrangement.audioLoadProgress === 100; },Fixture.waitLimit, "the first file decoded");
        tryCompare(row, "visible", false, Fixture.waitLimit);

        // A long file: the store holds it as loading until the worker's
        // result is reduced at a later settle.
        files.add(Fixture.writeToneBetween("long.wav", 60, 0, 60));
        Fixture.settle();
        tryCompare(row, "visible", true, Fixture.waitLimit, "the row while the 60 s file decodes");
        compare(findChild(p, "audioLoadBar").position, 0.5, "one of the two files loaded");
        tryVerify(() => { Fixture.settle(); return !row.visible; }, Fixture.waitLimit, "the row gone once decoded");
        compare(Fixture.arrangement.audioLoadProgress, 100);
    }

    function test_messages_show_links_and_dismiss() {
        const p = createTemporaryObject(list, test);
        // Running jobs stay through "Dismiss all".
        const base = Fixture.messenger.count;
        Fixture.post("info", "Upload successfully finished.", 1, "https://example.org/a");
        Fixture.post("error", "Could not open", 0);
        const view = findChild(p, "messageList");
        tryCompare(view, "count", base + 2, Fixture.waitLimit);
        tryVerify(() => view.itemAtIndex(base + 1) !== null, Fixture.waitLimit);
        const first = view.itemAtIndex(base);
        compare(findChild(first, "messageText").text, "Upload successfully finished.");
        compare(findChild(first, "messageLink").visible, true);
        compare(findChild(view.itemAtIndex(base + 1), "messageLink").visible, false);
        mouseClick(findChild(first, "dismissButton"));
        Fixture.settle();
        compare(Fixture.messenger.count, base + 1);
        compare(Fixture.messenger.message(base).content, "Could not open");
        mouseClick(findChild(p, "dismissAllButton"));
        Fixture.settle();
        compare(Fixture.messenger.count, base);
    }

    function test_a_refused_port_shows_in_the_status_row_and_the_log() {
        const row = createTemporaryObject(status, test);
        const panel = createTemporaryObject(logPanel, test);
        const d = createTemporaryObject(settingsDialog, test);
        d.open();
        tryCompare(d, "opened", true, Fixture.waitLimit);
        const port = findChild(d.contentItem, "recvPort");
        const before = Fixture.settings.recvPort;
        port.forceActiveFocus();
        port.selectAll();
        keyClick(Qt.Key_7);
        for (let k = 0; k < 4; ++k)
            keyClick(Qt.Key_0);
        keyClick(Qt.Key_Return);
        Fixture.settle();
        compare(Fixture.settings.recvPort, before);
        // In short in the row, whole in its tooltip's line.
        tryVerify(() => row.lastLine.endsWith("error on changeRecvPort: invalid recvPort: 70000"), Fixture.waitLimit, row.lastLine);
        compare(findChild(row, "lastLogLine").text, "Invalid recvPort: 70000");
        // The panel follows the newest lines and shows them.
        tryVerify(() => {
            for (let k = Math.max(0, panel.count - 5); k < panel.count; ++k) {
                const line = panel.itemAtIndex(k);
                if (line && line.text.indexOf("invalid recvPort: 70000") >= 0)
                    return true;
            }
            return false;
        }, Fixture.waitLimit, "the refusal among the last lines the log panel shows");
    }
}
