import QtQuick
import QtTest
import Zan.Ui
import Zan.Test

// The audio files list: each row draws its own file's waveform from the
// files the store decodes, and a row without decoded audio draws nothing.
TestCase {
    id: test
    name: "audio_files"
    when: windowShown
    visible: true
    width: 700
    height: 500

    Component {
        id: panel
        AudioFilesPanel {
            width: 600
            height: 400
            audioFiles: Fixture.arrangement.audioFiles
            dropDelegate: Fixture.dropDelegate
        }
    }

    function init() {
        failOnWarning(/.?/);
    }

    // The row showing the file of this name, once the list has made it.
    function rowOf(p, fileName) {
        const list = findChild(p, "audioFileList");
        let found = null;
        tryVerify(() => {
            for (let i = 0; i < list.count; ++i) {
                const r = list.itemAtIndex(i);
                if (r !== null && r.object && r.object.fileName === fileName)
                    found = r;
            }
            return found !== null;
        }, Fixture.waitLimit, "a row for " + fileName);
        return found;
    }

    function added(p, url, fileName) {
        Fixture.arrangement.audioFiles.add(url);
        Fixture.settle();
        return rowOf(p, fileName);
    }

    function decoded(r) {
        tryVerify(() => {
            Fixture.settle();
            return !r.object.loading && r.object.durationS > 0;
        }, Fixture.waitLimit, "decoded " + r.object.fileName);
    }

    function near(a, b) {
        return Math.abs(a.r - b.r) < 0.04 && Math.abs(a.g - b.g) < 0.04
            && Math.abs(a.b - b.b) < 0.04;
    }

    // For each column at these fractions of the waveform's width, how many
    // of its pixels have the waveform's colour. The whole window is grabbed:
    // a grab of a row inside the list comes out shifted.
    function columnCounts(r, fractions) {
        const wave = findChild(r, "audioWaveform");
        const origin = wave.mapToItem(test, 0, 0);
        const image = grabImage(test);
        return fractions.map(f => {
            const x = Math.floor(origin.x + f * wave.width);
            let n = 0;
            for (let y = Math.ceil(origin.y); y < origin.y + wave.height; ++y)
                if (near(image.pixel(x, y), wave.color))
                    ++n;
            return n;
        });
    }

    // Loud columns are coloured over a good part of the height; silent ones
    // show at most the middle line.
    function checkLoudAndSilent(r, loud, silent, when) {
        const wave = findChild(r, "audioWaveform");
        verify(!near(r.color, wave.color) && !near(findChild(r, "previewBar").color, wave.color),
               "the waveform's colour differs from the row's");
        for (const n of columnCounts(r, loud))
            verify(n > wave.height / 4, r.object.fileName + " loud " + when + ": " + n);
        for (const n of columnCounts(r, silent))
            verify(n <= 2, r.object.fileName + " silent " + when + ": " + n);
    }

    function test_each_row_draws_its_own_file_where_it_sounds() {
        const p = createTemporaryObject(panel, test);
        const first = added(p, Fixture.writeToneBetween("first.wav", 2, 0, 1), "first.wav");
        const second = added(p, Fixture.writeToneBetween("second.wav", 2, 1, 2), "second.wav");
        decoded(first);
        decoded(second);
        compare(findChild(first, "audioWaveform").source, first.object);
        compare(findChild(second, "audioWaveform").source, second.object);
        const early = [0.05, 0.2, 0.35, 0.45];
        const late = [0.55, 0.7, 0.85, 0.95];
        // First the quick preview the cache hands out at once, then the
        // exact bins its jobs computed.
        waitForRendering(p);
        checkLoudAndSilent(first, early, late, "in the preview");
        checkLoudAndSilent(second, late, early, "in the preview");
        Fixture.finishPeakJobs();
        waitForRendering(p);
        checkLoudAndSilent(first, early, late, "in the exact bins");
        checkLoudAndSilent(second, late, early, "in the exact bins");
    }

    function test_a_row_without_decoded_audio_draws_nothing() {
        const p = createTemporaryObject(panel, test);
        const all = [0.05, 0.25, 0.5, 0.75, 0.95];
        // A file that is not there fails to load.
        const missing = added(p, Fixture.workFolder + "/missing.wav", "missing.wav");
        tryVerify(() => {
            Fixture.settle();
            return missing.object.error !== "";
        }, Fixture.waitLimit, "the load fails");
        waitForRendering(p);
        compare(columnCounts(missing, all), [0, 0, 0, 0, 0]);
        // A recording in progress has no decoded audio yet either.
        const take = added(p, Fixture.writeToneBetween("take.wav", 1, 0, 1), "take.wav");
        decoded(take);
        waitForRendering(p);
        verify(columnCounts(take, all).every(n => n > 0));
        Fixture.showRecording(take.object.id);
        tryVerify(() => take.object.durationS === 0, Fixture.waitLimit, "the row shows the recording");
        waitForRendering(p);
        compare(columnCounts(take, all), [0, 0, 0, 0, 0]);
    }
}
