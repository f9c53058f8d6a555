/*
 * Tests how the beat grid's lines and the bar ruler are painted, by drawing into a recording
 * painter and reading back its rectangles and texts. grid_frame builds a timeline by hand;
 * lines_of and ruler_of turn the recorded calls into positions, kinds and labels. The last tests
 * drive the two Qt items from a real editor instead, where a zoom has to land before positions are
 * read. At the usual 120 bpm a beat lasts half a second, so its width in pixels is half the scale.
 */
#include "lib/paint/recording_painter.hpp"
#include "qml/timeline/beat_grid.hpp"
#include "tests/qml/editor_fixture.hpp"
#include "tests/qml/support/glide.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zan::qml {
namespace {

using paint::operation;

const QString grid_test_font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// These must differ from one another, as lines_of knows a line's kind from nothing but its fill.
const paint::color grid_bar = paint::color::from_rgba(255, 0, 0);
const paint::color grid_beat = paint::color::from_rgba(0, 255, 0);
const paint::color grid_tick = paint::color::from_rgba(0, 0, 255);
const paint::color grid_text = paint::color::from_rgba(9, 9, 9);

model::section_id grid_section_id(std::uint64_t n)
{
    return model::section_id{ util::uuid{ { 0x9e1du, n } } };
}

// A timeline built by hand: one item per (beats, bpm, own signature), back
// to back from 0 s, each of its own section.
struct grid_piece
{
    // The default piece lasts 16 * 60 / 120 = 8 s, which at 100 px/s is 800 px, twice the width of
    // the frame.
    double beats = 16.0;
    double bpm = 120.0;
    std::optional<model::signature> own;
};

beat_grid_frame grid_frame(std::vector<grid_piece> pieces,
                           double scale,
                           model::signature sig = {},
                           std::int32_t div = 4,
                           double offset = 0.0)
{
    beat_grid_frame f;
    f.signature = sig;
    f.grid.div = div;
    f.scale = scale;
    f.offset = offset;
    f.width = 400.0;
    f.height = 30.0;
    double start = 0.0;
    std::uint64_t n = 0;
    for (const auto& p : pieces) {
        model::section s;
        s.id = grid_section_id(++n);
        s.duration = p.beats;
        s.bpm = p.bpm;
        s.signature = p.own;
        f.sections = f.sections.insert(s);
        model::timeline_item it;
        it.section_id = s.id;
        it.start = start;
        it.duration = p.beats;
        it.bpm = p.bpm;
        // A tempo of 0 makes this infinity, and the next item's start with it. An infinite tempo
        // makes the item end where it starts.
        it.end = start + p.beats * 60.0 / p.bpm;
        it.signature = p.own ? *p.own : sig;
        f.items = f.items.push_back(it);
        start = it.end;
    }
    return f;
}

// The lines as drawn: their x and a letter for their colour (B bar, b
// beat, t tick).
struct grid_lines
{
    std::vector<double> xs;
    std::string kinds;
};

grid_lines lines_of(const paint::recording_painter& p, std::size_t limit = 1000)
{
    grid_lines out;
    for (const auto& c : p.calls_of(operation::fill_rect)) {
        if (out.xs.size() == limit)
            break;
        const auto& fill = std::get<paint::color>(c.state.fill);
        out.xs.push_back(c.rect.x());
        // A fill outside the three colours becomes a question mark, so it breaks the comparison
        // instead of being passed over.
        out.kinds += fill == grid_bar    ? 'B'
                     : fill == grid_beat ? 'b'
                     : fill == grid_tick ? 't'
                                         : '?';
    }
    return out;
}

std::vector<double> every(double from, double step, int count)
{
    std::vector<double> xs;
    for (int i = 0; i < count; ++i)
        xs.push_back(from + step * i);
    return xs;
}

TEST(beat_grid_lines, follow_metre_grid_and_zoom)
{
    const model::signature four_four{ 4, 4 };
    struct row
    {
        const char* what;
        beat_grid_frame frame;
        std::size_t shown; // lines compared from the left
        std::vector<double> xs;
        std::string kinds;
    };
    // A beat is scale * 60 / bpm wide: 100 * 60 / 120 = 50 px. It is the signature's lower note,
    // so 6/8 at this tempo has its eighths 50 px apart. At 10 px/s an eighth is 2.5 px and a beat
    // 5 px, too narrow to draw, while a bar of four beats has 20 px. Scrolling by 75 px moves the
    // beats at 100, 150 and 200 px to 25, 75 and 125, and the last of these opens bar 2.
    const std::vector<row> rows{
        { "4/4 quarters at 100 px/s: b = 50",
          grid_frame({ {} }, 100.0, four_four, 4),
          8,
          every(0, 50, 8),
          "BbbbBbbb" },
        { "eighths at 100 px/s",
          grid_frame({ {} }, 100.0, four_four, 8),
          16,
          every(0, 25, 16),
          "BtbtbtbtBtbtbtbt" },
        { "eighths at 40 px/s keep their 10 px",
          grid_frame({ {} }, 40.0, four_four, 8),
          9,
          every(0, 10, 9),
          "BtbtbtbtB" },
        { "at 10 px/s eighths and beats drop out, 20 px bars remain",
          grid_frame({ {} }, 10.0, four_four, 8),
          4,
          every(0, 20, 4),
          "BBBB" },
        { "6/8 in eighths: the bar line and five beat lines",
          grid_frame({ {} }, 100.0, { 6, 8 }, 8),
          7,
          every(0, 50, 7),
          "BbbbbbB" },
        { "a section's own 3/4 in its item only",
          grid_frame({ { 4.0, 120.0, {} }, { 8.0, 120.0, model::signature{ 3, 4 } } }, 100.0),
          8,
          every(0, 50, 8),
          "BbbbBbbB" },
        { "scrolled by 75 px: the first line is the third beat's",
          grid_frame({ {} }, 100.0, four_four, 4, 75.0),
          3,
          { 25.0, 75.0, 125.0 },
          "bbB" },
    };
    for (const auto& r : rows) {
        paint::recording_painter p;
        paint_beat_grid(p, r.frame, { grid_bar, grid_beat, grid_tick });
        const auto got = lines_of(p, r.shown);
        EXPECT_EQ(got.xs, r.xs) << r.what;
        EXPECT_EQ(got.kinds, r.kinds) << r.what;
        // Lines span the item's height and stop at the width.
        for (const auto& c : p.calls_of(operation::fill_rect)) {
            EXPECT_EQ(c.rect.height(), 30.0) << r.what;
            // Checked for all lines, not just the first few compared above. With 50 px beats the
            // ninth would fall on 400 exactly, which is already outside.
            EXPECT_LT(c.rect.x(), 400.0) << r.what;
        }
    }
}

// Values from a hostile file or a zoom of nothing: every one draws nothing
// and returns (an endless loop would hang the test).
std::vector<std::pair<const char*, beat_grid_frame>> refused_grid_frames()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each frame differs from a drawable one by a single bad value. 1e-300 is positive and finite,
    // so a check for zero lets it through, yet its beats would lie 5e-301 px apart.
    return {
        { "zero tempo", grid_frame({ { 16.0, 0.0, {} } }, 100.0) },
        { "infinite tempo", grid_frame({ { 16.0, inf, {} } }, 100.0) },
        { "zero scale", grid_frame({ {} }, 0.0) },
        { "infinite scale", grid_frame({ {} }, inf) },
        { "NaN scale", grid_frame({ {} }, nan) },
        { "0/4", grid_frame({ {} }, 100.0, { 0, 4 }) },
        { "4/0", grid_frame({ {} }, 100.0, { 4, 0 }) },
        { "-3/4 of a section", grid_frame({ { 16.0, 120.0, model::signature{ -3, 4 } } }, 100.0) },
        { "an almost zero scale", grid_frame({ {} }, 1e-300) },
    };
}

TEST(beat_grid_lines, refused_values_draw_nothing)
{
    for (const auto& [what, frame] : refused_grid_frames()) {
        paint::recording_painter grid;
        paint_beat_grid(grid, frame, { grid_bar, grid_beat, grid_tick });
        EXPECT_TRUE(grid.calls().empty()) << what;
        paint::recording_painter ruler;
        ruler.set_font(paint::font{ grid_test_font, 12.0 });
        paint_bar_ruler(ruler, frame, { 12.0, grid_text, grid_bar, grid_beat });
        EXPECT_TRUE(ruler.calls().empty()) << what;
    }
}

TEST(beat_grid_lines, a_refused_item_leaves_the_others_drawn)
{
    // Tempo 0 leaves the second item's start infinite too, so both items are given finite times
    // below: 0 to 2 s and 2 to 10 s.
    auto f = grid_frame({ { 4.0, 0.0, {} }, { 16.0, 120.0, {} } }, 100.0);
    // The first item has no length at tempo 0; give it 2 s by hand.
    auto first = f.items[0];
    first.end = 2.0;
    f.items = f.items.set(0, first);
    auto second = f.items[1];
    second.start = 2.0;
    second.end = 10.0;
    f.items = f.items.set(1, second);
    paint::recording_painter p;
    paint_beat_grid(p, f, { grid_bar, grid_beat, grid_tick });
    const auto got = lines_of(p, 4);
    // The second item starts at 2 s, 200 px in, and opens with a bar line: the refused item does
    // not shift its beats.
    EXPECT_EQ(got.xs, every(200, 50, 4));
    EXPECT_EQ(got.kinds, "Bbbb");
}

struct ruler_result
{
    std::vector<QString> labels;
    std::vector<double> label_xs;
    std::vector<double> bar_tick_xs; // the labelled ticks' lines
    std::string minor_kinds;         // colours of the unlabelled ticks
};

ruler_result ruler_of(const beat_grid_frame& f, double h_padding = 0.0)
{
    paint::recording_painter p;
    p.set_font(paint::font{ grid_test_font, 12.0 });
    bar_ruler_style s{ 12.0, grid_text, grid_bar, grid_beat };
    s.text_h_padding = h_padding;
    // The two offsets tell the ticks apart afterwards: a rectangle at y 4 belongs to a labelled
    // tick, one at y 10 to a tick without a label. They must stay different.
    s.bar_line_offset = 4.0;
    s.beat_line_offset = 10.0;
    paint_bar_ruler(p, f, s);
    ruler_result out;
    for (const auto& c : p.calls()) {
        if (c.operation == operation::fill_text) {
            out.labels.push_back(c.text);
            out.label_xs.push_back(c.rect.x());
            EXPECT_EQ(std::get<paint::color>(c.state.fill), grid_text);
        } else if (c.operation == operation::fill_rect && c.rect.y() == 4.0) {
            out.bar_tick_xs.push_back(c.rect.x());
        } else if (c.operation == operation::fill_rect && c.rect.y() == 10.0) {
            const auto& fill = std::get<paint::color>(c.state.fill);
            out.minor_kinds += fill == grid_bar ? 'B' : fill == grid_beat ? 'b' : '?';
        }
    }
    return out;
}

TEST(bar_ruler, labels_every_bar_or_every_other_as_the_font_needs)
{
    // b = 10: a label every 40 px fits three 12 px font sizes.
    const auto wide = ruler_of(grid_frame({ { 64.0, 120.0, {} } }, 20.0));
    ASSERT_GE(wide.labels.size(), 3u);
    EXPECT_EQ((std::vector<QString>{ wide.labels.begin(), wide.labels.begin() + 3 }),
              (std::vector<QString>{ "1", "2", "3" }));
    EXPECT_EQ(wide.label_xs[1] - wide.label_xs[0], 40.0);
    EXPECT_EQ(wide.minor_kinds.substr(0, 6), "bbbbbb");

    // b = 8: 32 px is too close, so every second bar, the beats between in
    // the bar colour.
    const auto narrow = ruler_of(grid_frame({ { 64.0, 120.0, {} } }, 16.0));
    ASSERT_GE(narrow.labels.size(), 3u);
    EXPECT_EQ((std::vector<QString>{ narrow.labels.begin(), narrow.labels.begin() + 3 }),
              (std::vector<QString>{ "1", "3", "5" }));
    // A bar of 32 px is less than the 36 px of three font sizes, so the distance doubles to two
    // bars, 64 px.
    EXPECT_EQ(narrow.label_xs[1] - narrow.label_xs[0], 64.0);
    // Two bars hold eight beats; without the labelled one, seven ticks lie between labels.
    EXPECT_EQ(narrow.minor_kinds.substr(0, 7), "BBBBBBB");

    // b = 2.5: one tick per bar, doubled to 20 px, then to 40 px for the
    // labels; bars counted two by two.
    const auto far = ruler_of(grid_frame({ { 256.0, 120.0, {} } }, 5.0));
    ASSERT_GE(far.labels.size(), 2u);
    EXPECT_EQ(far.labels[0], "1");
    // A bar is 10 px here. Doubled twice it becomes 40 px and four bars, so 5 follows 1.
    EXPECT_EQ(far.labels[1], "5");

    // b = 0.5: a tick every 4 bars (8 px), labels every 8 ticks.
    const auto farther = ruler_of(grid_frame({ { 1024.0, 120.0, {} } }, 1.0));
    ASSERT_GE(farther.labels.size(), 2u);
    EXPECT_EQ(farther.labels[0], "1");
    // Eight ticks of 4 bars are 32 bars, at 2 px each the 64 px checked below. Four ticks would
    // give 32 px, again under 36.
    EXPECT_EQ(farther.labels[1], "33");
    EXPECT_EQ(farther.bar_tick_xs[1] - farther.bar_tick_xs[0], 64.0);

    // Scrolled by 15 px at b = 10: the first tick is the third beat's, the
    // first label bar 2's.
    const auto scrolled = ruler_of(grid_frame({ { 64.0, 120.0, {} } }, 20.0, {}, 4, 15.0));
    ASSERT_FALSE(scrolled.labels.empty());
    EXPECT_EQ(scrolled.labels[0], "2");
    // Bar 2 starts at 40 px, less the 15 px scrolled. Without padding the label stands 1 px to the
    // right of its tick.
    EXPECT_EQ(scrolled.bar_tick_xs[0], 25.0);
    EXPECT_EQ(scrolled.label_xs[0], 26.0);
}

TEST(bar_ruler, a_label_past_its_item_is_skipped_except_in_the_last)
{
    // Items of one bar (40 px at b = 10); the padding pushes "1" past the end.
    const auto alone = ruler_of(grid_frame({ { 4.0, 120.0, {} } }, 20.0), 30.0);
    EXPECT_EQ(alone.labels, std::vector<QString>{ "1" });
    EXPECT_EQ(alone.label_xs, std::vector<double>{ 31.0 });

    const auto two = ruler_of(grid_frame({ { 4.0, 120.0, {} }, { 4.0, 120.0, {} } }, 20.0), 30.0);
    EXPECT_EQ(two.labels, std::vector<QString>{ "1" });
    // Only the second item's label is left: its start at 40 px, the 1 px gap and the padding of
    // 30. It reads 1 again because each item counts its bars from 1.
    EXPECT_EQ(two.label_xs, std::vector<double>{ 71.0 });
}

// No distance between labels can hold three infinite font sizes, so doubling it until they fit
// would not end.
TEST(bar_ruler, an_endless_font_size_draws_nothing)
{
    paint::recording_painter p;
    bar_ruler_style s{ std::numeric_limits<double>::infinity(), grid_text, grid_bar, grid_beat };
    paint_bar_ruler(p, grid_frame({ {} }, 100.0), s);
    EXPECT_TRUE(p.calls().empty());
}

class beat_grid_item : public test::editor_store
{
  protected:
    void SetUp() override
    {
        open(test::editor_document(4, 1));
        editor().setPixelsPerS(100.0);
        editor().setOffsetX(0.0);
        settle();
        // A new zoom is reached by a glide. Until it has landed, lines would be painted at
        // positions somewhere on the way.
        ASSERT_TRUE(test::glide_lands(editor()));
    }

    template<typename Item>
    grid_lines painted(Item& item)
    {
        paint::recording_painter p;
        item.paint(p);
        return lines_of(p);
    }
};

TEST_F(beat_grid_item, follows_its_editor_and_keeps_it_when_set_to_null)
{
    BeatGrid grid;
    grid.setSize({ 400, 30 });
    grid.setBarColor(grid_bar.to_qcolor());
    grid.setBeatColor(grid_beat.to_qcolor());
    grid.setTickColor(grid_tick.to_qcolor());
    EXPECT_TRUE(painted(grid).xs.empty()) << "no timeline before a model";

    grid.setModel(&editor());
    auto lines = painted(grid);
    EXPECT_EQ(lines.xs, every(0, 50, 8));
    EXPECT_EQ(lines.kinds, "BbbbBbbb");

    grid.setModel(nullptr);
    EXPECT_EQ(grid.model(), nullptr);
    // Null clears model() but not the readers taken from the editor, so the picture stays as it
    // was.
    EXPECT_EQ(painted(grid).xs, every(0, 50, 8));

    // The kept readers still follow the zoom.
    editor().setPixelsPerS(200.0);
    settle();
    ASSERT_TRUE(test::glide_lands(editor()));
    // A beat is now 100 px wide, so four lines fit and the fifth would fall on the width itself.
    EXPECT_EQ(painted(grid).xs, every(0, 100, 4));
}

TEST_F(beat_grid_item, header_setters_tell_once_and_the_ruler_draws_with_its_font)
{
    BeatGridHeader header;
    header.setSize({ 400, 20 });
    header.setModel(&editor());
    header.setFontPath(QUrl::fromLocalFile(grid_test_font));
    header.setFontPixelSize(12.0);
    header.setTextColor(grid_text.to_qcolor());

    QSignalSpy spy{ &header, &BeatGridHeader::beatLineOffsetChanged };
    ASSERT_TRUE(QMetaObject::invokeMethod(&header, "beatLineOffset", Q_ARG(double, 6.0)));
    // 6.0 is set twice but signalled once, since an unchanged value tells nothing. With 7.0 set
    // through the property that makes two signals.
    header.beatLineOffset(6.0);
    EXPECT_TRUE(header.setProperty("beatLineOffset", 7.0));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][0].toDouble(), 7.0);
    EXPECT_EQ(header.beatLineOffset(), 7.0);

    paint::recording_painter p;
    header.paint(p);
    const auto texts = p.calls_of(operation::fill_text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, "1");
    // The font comes from the header's own path and size here, whereas ruler_of sets it on the
    // painter itself.
    EXPECT_EQ(texts[0].state.font.filename(), grid_test_font);
    EXPECT_EQ(texts[0].state.font.pixel_size(), 12.0);
}

} // namespace
} // namespace zan::qml
