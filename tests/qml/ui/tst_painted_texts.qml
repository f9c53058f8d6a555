import QtQuick
import QtTest
import Zan.Ui
import Zan.Timeline
import Zan.Test

// The texts of the painted timeline, drawn with the interface's own font
// files: a header block's section name and a lane's gain label show in their
// text colours, and a font file that is missing leaves only the texts out.
TestCase {
    id: test
    name: "painted_texts"
    when: windowShown
    visible: true
    width: 900
    height: 600

    Component {
        id: views
        TimelineViews {
            width: 800
            height: 500
            arrangement: Fixture.arrangement
            editor: Fixture.editor
            history: Fixture.history
            dropDelegate: Fixture.dropDelegate
        }
    }

    property int missingFiles: 0

    function initTestCase() {
        // One region on the first track for the lanes to label.
        Fixture.arrangement.audioFiles.add(Fixture.writeTone("label.wav"));
        // A region takes its length from the loaded audio.
        let audio = null;
        tryVerify(() => {
            Fixture.settle();
            audio = Fixture.arrangement.audioFiles.objectAt(0);
            return audio && audio.durationS > 0;
        }, Fixture.waitLimit, "the tone does not load");
        Fixture.arrangement.addRegionsGesture(Fixture.history.makeGesture(), [audio.id], 0, 0);
        Fixture.settle();
        compare(Fixture.regionsOnTrack(0), 1);
    }

    function init() {
        failOnWarning(/.?/);
        Fixture.editor.selection.cancel();
        // 16 beats at 120 bpm are 320 px; the one-second region 40 px.
        Fixture.editor.pixelsPerS = 40;
        Fixture.editor.offsetX = 0;
        Fixture.editor.offsetY = 0;
        // Rows of six em, as the lanes classify them.
        Fixture.editor.trackHeightG = 12;
        Fixture.editor.gainMode = true;
        Fixture.settle();
    }

    function cleanup() {
        Fixture.editor.gainMode = false;
        Fixture.settle();
    }

    function distance(image, x, y, c) {
        return Math.max(Math.abs(image.red(x, y) / 255 - c.r), Math.abs(image.green(x, y) / 255 - c.g),
                        Math.abs(image.blue(x, y) / 255 - c.b));
    }

    // Pixels of the box (in the views' coordinates) that the second frame
    // paints clearly nearer to `c` than the first did.
    function pixelsTurnedTo(before, after, box, c) {
        let n = 0;
        for (let y = Math.ceil(box.y); y < box.y + box.height; ++y)
            for (let x = Math.ceil(box.x); x < box.x + box.width; ++x)
                if (distance(after, x, y, c) < distance(before, x, y, c) - 0.2)
                    ++n;
        return n;
    }

    // Pixels of the box that differ between two frames.
    function pixelsChanged(before, after, box) {
        let n = 0;
        for (let y = Math.ceil(box.y); y < box.y + box.height; ++y)
            for (let x = Math.ceil(box.x); x < box.x + box.width; ++x)
                if (before.pixel(x, y) !== after.pixel(x, y))
                    ++n;
        return n;
    }

    // The places of the texts: the first header block's name half, and the
    // first lane's label line under its one region.
    function nameBox(v) {
        const em = v.em;
        const header = findChild(v, "timelineHeaderArea");
        return Qt.rect(header.x + 3, 0.75 * em + 1, 120, 1.5 * em - 2);
    }
    function labelBox(v) {
        const lanes = findChild(v, "lanes0");
        const p = lanes.mapToItem(v, 0, lanes.height - 1.5 * v.em);
        return Qt.rect(p.x, p.y, 40, findChild(v, "timelineLaneArea").fontPixelSize * 1.3);
    }

    // The grab renders the window: the views paint what they were asked to,
    // once the rows' routing lists, made between frames, are all in (on a
    // loaded machine they come later than a few frames).
    function frame(v) {
        const rows = Fixture.arrangement.tracks.rowCount();
        tryVerify(() => {
            for (let i = 0; i < rows; ++i) {
                const row = findChild(v, "trackRow" + i);
                const line = row ? findChild(row, "routeLine") : null;
                if (!row || (row.inView && !line) || (line && line.active && line.status !== Loader.Ready))
                    return false;
            }
            return true;
        }, Fixture.waitLimit, "the rows' routing lists are not made");
        // A frame drawn after they came.
        v.Window.window.update();
        verify(waitForRendering(v, Fixture.waitLimit), "no frame after the routing lists");
        return grabImage(v);
    }

    // The text colour of the header block whose body shows at (x, y): the
    // one of the state whose background it has.
    function blockTextColour(header, image, x, y) {
        const states = [[header.restingBgColor, header.restingFgColor],
                        [header.hoveredBgColor, header.hoveredFgColor],
                        [header.selectedBgColor, header.selectedFgColor],
                        [header.selectedHoveredBgColor, header.selectedHoveredFgColor]];
        let best = states[0];
        for (const s of states)
            if (distance(image, x, y, s[0]) < distance(image, x, y, best[0]))
                best = s;
        verify(distance(image, x, y, best[0]) < 0.05, "no block body at " + x + ", " + y);
        return best[1];
    }

    function test_names_and_labels_draw_in_their_text_colours_with_the_interface_fonts() {
        const v = createTemporaryObject(views, test);
        tryVerify(() => findChild(v, "lanes0") !== null, Fixture.waitLimit);
        verify(v.fontPath.toString().startsWith("file://"));
        verify(v.boldFontPath.toString().endsWith("DejaVuSans-Bold.ttf"));
        const header = findChild(v, "timelineHeaderArea");
        const lanes = findChild(v, "timelineLaneArea");
        compare(header.fontPath, v.fontPath);
        compare(header.boldFontPath, v.boldFontPath);
        compare(lanes.fontPath, v.fontPath);
        compare(lanes.boldFontPath, v.boldFontPath);
        compare(findChild(v, "beatGridHeader").fontPath, v.fontPath);
        verify(findChild(v, "lanes0").height > 3 * v.em);
        const withFonts = frame(v);

        v.fontPath = "";
        v.boldFontPath = "";
        const without = frame(v);

        // The name: glyphs in its block's text colour where the block alone
        // stands without a font (the block is far wider than its name).
        const fg = blockTextColour(header, without, header.x + 200, 1.5 * v.em);
        const names = pixelsTurnedTo(without, withFonts, nameBox(v), fg);
        verify(names > 20, "name pixels: " + names);
        // The gain label ("0.0"): glyphs tinted towards the highlight colour.
        const labels = pixelsTurnedTo(without, withFonts, labelBox(v), lanes.regionHighlightColor);
        verify(labels > 10, "label pixels: " + labels);
    }

    // The light palette's text and link colours are pure black and pure
    // blue: a region's waveform and gain bar are drawn tinted instead.
    function test_a_region_in_gain_mode_draws_no_pure_black_or_blue() {
        const v = createTemporaryObject(views, test);
        tryVerify(() => findChild(v, "lanes0") !== null, Fixture.waitLimit);
        const lanes = findChild(v, "lanes0");
        const image = frame(v);
        const origin = lanes.mapToItem(v, 0, 0);
        let pure = 0;
        let drawn = 0;
        for (let y = Math.ceil(origin.y); y < origin.y + lanes.height; ++y)
            for (let x = Math.ceil(origin.x) + 1; x < origin.x + 39; ++x) {
                const r = image.red(x, y), g = image.green(x, y), b = image.blue(x, y);
                if (r === 0 && g === 0 && (b === 0 || b === 255))
                    ++pure;
                if (distance(image, x, y, findChild(v, "timelineLaneArea").regionBgColor) > 0.1)
                    ++drawn;
            }
        verify(drawn > 200, "the region draws little: " + drawn);
        compare(pure, 0, "pure black or blue pixels in the region");
    }

    function test_a_missing_font_file_leaves_out_its_texts_only_and_warns_once() {
        const v = createTemporaryObject(views, test);
        tryVerify(() => findChild(v, "lanes0") !== null, Fixture.waitLimit);
        const withFonts = frame(v);
        // Names no earlier frame of this process has tried: each is told
        // once, not at every frame.
        missingFiles += 1;
        const token = "zan-missing-" + Date.now() + "-" + missingFiles;
        ignoreWarning(new RegExp("font file could not be loaded: /nonexistent/" + token + "\\.ttf"));
        ignoreWarning(new RegExp("font file could not be loaded: /nonexistent/" + token + "-bold\\.ttf"));
        v.fontPath = "file:///nonexistent/" + token + ".ttf";
        v.boldFontPath = "file:///nonexistent/" + token + "-bold.ttf";
        const first = frame(v);
        for (let i = 0; i < 3; ++i) {
            v.repaintTexts();
            frame(v);
        }
        const missing = frame(v);

        v.fontPath = "";
        v.boldFontPath = "";
        const empty = frame(v);
        // Exactly as without any font: the blocks, the grid, the lanes and
        // the region all drawn, the texts left out.
        verify(first.equals(missing));
        verify(empty.equals(missing));
        verify(pixelsChanged(empty, withFonts, nameBox(v)) > 20);
        verify(pixelsChanged(empty, withFonts, labelBox(v)) > 10);
    }
}
