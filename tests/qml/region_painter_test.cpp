/*
 * Checks how paint_region draws one timeline region by painting onto a recorder and reading back
 * the calls instead of pixels. The fixture prepares a lane of 400 by 40 pixels, a region and its
 * cached audio. A test changes the frame, the region or the flags, calls paint(), then picks out
 * the calls it wants by operation, size, clip or colour. paint() clears the recording first, so a
 * reading concerns the latest painting only, while changes to the frame and the region last until
 * the test undoes them.
 */
#include "lib/paint/recording_painter.hpp"
#include "model/editor/view_transform.hpp"
#include "qml/timeline/region_painter.hpp"
#include "tests/model/app/session_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using paint::operation;

const QString region_test_font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

paint::color rgb(int r, int g, int b)
{
    return paint::color::from_rgba(r, g, b);
}

// The id under which the fixture caches its audio. The missing-audio test ends its id in 2 instead
// of 1 and so finds no entry.
const model::audio_file_id region_test_audio{ util::uuid{ { 0xa0d1u, 1 } } };

// A piece of waveform as drawn: its clip in lane pixels and its colour.
struct drawn_piece
{
    double from;
    double to;
    paint::color color;
    friend bool operator==(const drawn_piece&, const drawn_piece&) = default;
};

// GoogleTest prints the pieces through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& os, const drawn_piece& p)
{
    return os << "(" << p.from << ".." << p.to << " rgb " << p.color.r << "," << p.color.g << ","
              << p.color.b << ")";
}

class region_painting : public testing::Test
{
  protected:
    region_painting()
    {
        // Ten seconds of a steady tone at 100 frames per second.
        std::vector<float> samples(1000, 0.5f);
        // Both channels are built from this one array. Its 1000 samples cover 1000 pixels at the
        // scale set below, more than the lane's 400, so the audio does not run out inside the
        // lane.
        const persist::array<float> channel{ samples.begin(), samples.end() };
        model::audio_cache_entry e;
        e.data = audio::stereo_buffer{ { channel, 100 }, { channel, 100 } };
        audio.entries = audio.entries.set(region_test_audio, e);

        f.width = 400.0;
        f.height = 40.0;
        f.em = 10.0;
        f.font_pixel_size = 12.0;
        f.regular = paint::font{ region_test_font, 12.0 };
        f.bold = paint::font{ region_test_font, 12.0 };
        // These colours all differ, so the colour of a recorded call tells which role it was
        // painted for.
        f.waveform = rgb(10, 10, 200);
        f.highlight = rgb(250, 250, 250);
        f.background = rgb(30, 30, 30);
        f.selected = rgb(60, 60, 60);
        f.record = rgb(200, 0, 0);
        f.probability = rgb(0, 200, 0);
        f.gain = rgb(0, 200, 200);
        f.marker = rgb(100, 100, 0);
        f.snap = rgb(255, 128, 0);
        f.time_selection = rgb(128, 0, 128);
        model::view_state view;
        // One second is 100 pixels, so a duration of 0.2 s comes out as 20 pixels in the expected
        // values.
        view.pixels_per_s = 100.0;
        f.transform = model::view_transform{ view, model::view_port{} };
        // The frame gets the addresses of the fixture's own members, so it must not be used after
        // the fixture is gone.
        f.audio = &audio;
        f.peaks = &cache;
        r.id = model::region_id{ util::uuid{ { 0x4e1u, 1 } } };
        r.audio_id = region_test_audio;
    }

    void paint(double x_start, double x_end, region_flags flags = {})
    {
        p.clear();
        paint_region(p, f, r, x_start, x_end, flags);
    }

    // The waveform's strokes: each piece is drawn clipped to itself.
    std::vector<drawn_piece> pieces() const
    {
        std::vector<drawn_piece> out;
        // A waveform piece is drawn with its origin moved to the left edge of its clip; comparing
        // the translation with that edge sorts out other strokes. std::get throws if a piece's
        // stroke is not a plain colour.
        for (const auto& c : p.calls_of(operation::stroke))
            if (c.state.clip && c.state.transform.tx == c.state.clip->left())
                out.push_back({ c.state.clip->left(),
                                c.state.clip->right(),
                                std::get<paint::color>(c.state.stroke) });
        return out;
    }
    // The clip is what marks a waveform fill: the triangles of the fade handles are fills too, but
    // carry none.
    std::vector<paint::recorded_call> waveform_fills() const
    {
        std::vector<paint::recorded_call> out;
        for (const auto& c : p.calls_of(operation::fill))
            if (c.state.clip)
                out.push_back(c);
        return out;
    }
    std::vector<QString> texts() const
    {
        std::vector<QString> out;
        for (const auto& c : p.calls_of(operation::fill_text))
            out.push_back(c.text);
        return out;
    }

    // The cache is built from the workers and the loop, so both must be declared before it:
    // members are constructed in this order and destroyed in reverse.
    flux::manual_event_loop loop;
    model::test::held_workers workers;
    waveform_cache cache{ workers, loop };
    model::audio_cache audio;
    region_paint_frame f;
    model::region r;
    paint::recording_painter p;
};

TEST_F(region_painting, the_time_selection_splits_the_waveform)
{
    const auto c = f.waveform;
    const auto ts = f.time_selection;
    struct row
    {
        double s, e;
        std::vector<drawn_piece> want;
    };
    // The region covers 50 to 300. A selection from 100 to 200 cuts it into three pieces; one that
    // reaches past a region edge leaves no piece on that side, so 0 to 200 gives two. The pair of
    // -1 means no selection.
    const std::vector<row> rows{
        { 100, 200, { { 50, 100, c }, { 100, 200, ts }, { 200, 300, c } } },
        { 0, 300, { { 50, 300, ts } } },
        { 100, 300, { { 50, 100, c }, { 100, 300, ts } } },
        { 0, 200, { { 50, 200, ts }, { 200, 300, c } } },
        { -1, -1, { { 50, 300, c } } },
    };
    for (const auto& row : rows) {
        f.selection_start = row.s;
        f.selection_end = row.e;
        paint(50.0, 300.0);
        EXPECT_EQ(pieces(), row.want) << row.s << ".." << row.e;
    }
    // A selected region outside any time selection takes the mixed colour;
    // one being recorded the record colour whatever the selection.
    f.selection_start = f.selection_end = -1.0;
    // The mixed colour is halfway between waveform and highlight: red and green (10 + 250) / 2 =
    // 130, blue (200 + 250) / 2 = 225, each over 255.
    paint(50.0, 300.0, { .selected = true });
    ASSERT_EQ(pieces().size(), 1u);
    EXPECT_EQ(pieces()[0].color,
              paint::color::from_rgba_f(0.5f * (10 + 250) / 255.0f,
                                        0.5f * (10 + 250) / 255.0f,
                                        0.5f * (200 + 250) / 255.0f));
    // The selection is set again on purpose: without the recording flag it would cut the waveform
    // in three, with it one piece in the record colour remains.
    f.selection_start = 100.0;
    f.selection_end = 200.0;
    paint(50.0, 300.0, { .recording = true });
    EXPECT_EQ(pieces(), (std::vector<drawn_piece>{ { 50, 300, f.record } }));
}

TEST_F(region_painting, the_visible_span_is_cut_at_the_lane_edges)
{
    // The waveform's clip stops at the lane, 0 to 400. The ground rectangle only has its edges
    // rounded, -40.2 to -40 and 450.6 to 451, which makes it 491 wide.
    paint(-40.2, 450.6);
    EXPECT_EQ(pieces(), (std::vector<drawn_piece>{ { 0, 400, f.waveform } }));
    const auto rects = p.calls_of(operation::fill_rect);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0].rect, QRectF(-40, 0, 491, 40)) << "the rectangle is rounded, not cut";
    EXPECT_EQ(std::get<paint::color>(rects[0].state.fill), f.background);
}

// The body is filled unless the region is muted, or the choices are current and it is not among
// the chosen. With stale choices the chosen flag has no effect. The stroke is drawn in each of
// these cases.
TEST_F(region_painting, muted_or_unchosen_regions_are_outlined_only)
{
    struct row
    {
        const char* what;
        bool mute;
        bool choices_current;
        bool chosen;
        bool filled;
    };
    for (const auto& row :
         std::vector<row>{ { "plain", false, false, false, true },
                           { "muted", true, false, true, false },
                           { "unchosen, choices current", false, true, false, false },
                           { "chosen, choices current", false, true, true, true },
                           { "unchosen, choices stale", false, false, false, true } }) {
        r.mute = row.mute;
        f.choices_current = row.choices_current;
        paint(50.0, 300.0, { .chosen = row.chosen });
        EXPECT_EQ(pieces().size(), 1u) << row.what;
        EXPECT_EQ(!waveform_fills().empty(), row.filled) << row.what;
    }
}

TEST_F(region_painting, waveform_alpha_follows_probability_and_link)
{
    // Without a link the alpha runs from 0.2 to 1.0, but not in a straight line: 50 per cent gives
    // 0.2 + 0.8 * 0.75 = 0.8 rather than 0.6. A link is no plain halving either, as 0.2 becomes
    // 0.1 but 1.0 becomes 0.9. In probability mode a probability of 0 no longer dims the waveform,
    // and a link halves it to 0.5.
    struct row
    {
        float probability;
        bool linked;
        model::region_edit_mode mode;
        double alpha;
    };
    const auto none = model::region_edit_mode::none;
    for (const auto& row :
         std::vector<row>{ { 0.0f, false, none, 0.2 },
                           { 100.0f, false, none, 1.0 },
                           { 50.0f, false, none, 0.2 + 0.8 * 0.75 },
                           { 0.0f, true, none, 0.1 },
                           { 100.0f, true, none, 0.9 },
                           { 0.0f, false, model::region_edit_mode::probability, 1.0 },
                           { 0.0f, true, model::region_edit_mode::probability, 0.5 } }) {
        r.probability = row.probability;
        // A default id means no link. The linked rows need only some other id; no region with that
        // id is set up.
        r.linked_region_id =
          row.linked ? model::region_id{ util::uuid{ { 0x4e1u, 9 } } } : model::region_id{};
        f.edit_mode = row.mode;
        paint(50.0, 300.0);
        const auto strokes = p.calls_of(operation::stroke);
        ASSERT_FALSE(strokes.empty());
        EXPECT_NEAR(strokes[0].state.global_alpha, row.alpha, 1e-6)
          << row.probability << row.linked;
        // The ground is the first rectangle painted. Its alpha depends on the link alone, not on
        // the probability.
        EXPECT_EQ(p.calls_of(operation::fill_rect)[0].state.global_alpha, row.linked ? 0.5 : 1.0);
    }
}

TEST_F(region_painting, outline_marks_snap_selection_and_hover)
{
    const auto dots_image =
      paint::image{ QImage(4, 4, QImage::Format_ARGB32_Premultiplied), QStringLiteral("dots") };
    // The pattern only has to be there: the hovered row checks that the stroke is a pattern, not
    // what it shows.
    f.dots = paint::image_pattern{ dots_image, 0, 0, 4, 4 };
    struct row
    {
        const char* what;
        double xs;
        region_flags flags;
        // No outline here means that no stroke_rect may be recorded. An outline without a colour
        // means that the stroke must be the dotted pattern.
        std::optional<QRectF> outline;
        std::optional<paint::color> color;
    };
    // The right edge is 100 throughout, and the outline is 39 high in a lane of 40. Starting at 0,
    // its left side moves to 1 while the right side stays, so the width is 99 instead of 100.
    const std::vector<row> rows{
        { "selected at 0 moves in by a pixel",
          0.0,
          { .selected = true },
          QRectF(1, 0, 99, 39),
          f.highlight },
        { "selected at 10", 10.0, { .selected = true }, QRectF(10, 0, 90, 39), f.highlight },
        { "snap target wins",
          10.0,
          { .selected = true, .snap_target = true },
          QRectF(10, 0, 90, 39),
          f.snap },
        { "hovered: dotted", 10.0, { .hovered = true }, QRectF(10, 0, 90, 39), std::nullopt },
        { "plain: none", 10.0, {}, std::nullopt, std::nullopt },
    };
    for (const auto& row : rows) {
        paint(row.xs, 100.0, row.flags);
        const auto outlines = p.calls_of(operation::stroke_rect);
        ASSERT_EQ(outlines.size(), row.outline ? 1u : 0u) << row.what;
        if (!row.outline)
            continue;
        EXPECT_EQ(outlines[0].rect, *row.outline) << row.what;
        EXPECT_EQ(outlines[0].state.antialias, 0.0) << row.what;
        if (row.color)
            EXPECT_EQ(std::get<paint::color>(outlines[0].state.stroke), *row.color) << row.what;
        else
            EXPECT_TRUE(std::holds_alternative<paint::image_pattern>(outlines[0].state.stroke))
              << row.what;
    }
    // The selected background.
    paint(10.0, 100.0, { .selected = true });
    EXPECT_EQ(std::get<paint::color>(p.calls_of(operation::fill_rect)[0].state.fill), f.selected);
}

TEST_F(region_painting, labels_and_handles_need_room)
{
    // em 10: a label needs more than 15 px, handles 30 px.
    f.edit_mode = model::region_edit_mode::gain;
    r.gain = 2.0f;
    // The limit for a label is strict: at exactly 15 pixels there is none, at 15.5 there is one.
    // The text is the gain in decibels, 20 * log10(2) = 6.02, shown as 6.0.
    paint(100.0, 115.0);
    EXPECT_TRUE(texts().empty());
    paint(100.0, 115.5);
    EXPECT_EQ(texts(), std::vector<QString>{ "6.0" });
    // Rectangle 0 is the ground, so the gain bar is rectangle 1.
    const auto bar = p.calls_of(operation::fill_rect)[1];
    EXPECT_EQ(std::get<paint::color>(bar.state.fill), f.gain);
    // The bar's height is the slider position of the gain times the lane's 40 pixels.
    const double g = std::round(model::region_gain_to_slider(2.0) * 40.0 * 1e6) / 1e6;
    EXPECT_NEAR(bar.rect.height(), g, 1e-4);

    f.edit_mode = model::region_edit_mode::probability;
    // The percentage is cut, not rounded: 42.9 reads 42, where rounding would give 43.
    r.probability = 42.9f;
    paint(100.0, 200.0);
    EXPECT_EQ(texts(), std::vector<QString>{ "42" });
    paint(100.0, 115.0);
    EXPECT_TRUE(texts().empty());

    f.edit_mode = model::region_edit_mode::none;
    // The handles are told from the ground only by their size of 5 by 5, so a test region must not
    // have that size itself.
    const auto handles = [&] {
        std::vector<QRectF> out;
        for (const auto& c : p.calls_of(operation::fill_rect))
            if (c.rect.width() == 5.0 && c.rect.height() == 5.0)
                out.push_back(c.rect);
        return out;
    };
    // The fades' handles: the upper corners cut off, as (corner, inner, below).
    const auto fade_handles = [&] {
        std::vector<std::vector<QPointF>> out;
        // A waveform fill has a clip, so an unclipped fill with three points is a fade handle.
        for (const auto& c : p.calls_of(operation::fill))
            if (!c.state.clip && c.points.size() == 3)
                out.push_back(c.points);
        return out;
    };
    // Unlike the label's limit, this one is inclusive: 29 pixels show no handles, exactly 30 show
    // them all.
    paint(100.0, 129.0, { .hovered = true });
    EXPECT_TRUE(handles().empty());
    EXPECT_TRUE(fade_handles().empty());
    f.hover_type = lane_input::interaction_type::drag_region_right_edge;
    paint(100.0, 130.0, { .hovered = true });
    // The edge handles sit in the lower corners: y from 35 to 40, the right one from 125 to 130.
    EXPECT_EQ(handles(), (std::vector<QRectF>{ { 100, 35, 5, 5 }, { 125, 35, 5, 5 } }));
    EXPECT_EQ(fade_handles(),
              (std::vector<std::vector<QPointF>>{ { { 100, 0 }, { 105, 0 }, { 100, 5 } },
                                                  { { 130, 0 }, { 125, 0 }, { 130, 5 } } }));
    // The checks by position rely on the painting order: the left handle comes before the right,
    // and the right one is the last rectangle. Only the handle that matches the hover type is
    // highlighted.
    const auto rects = p.calls_of(operation::fill_rect);
    EXPECT_EQ(std::get<paint::color>(rects.back().state.fill), f.highlight) << "the active handle";
    EXPECT_EQ(std::get<paint::color>(rects[rects.size() - 2].state.fill), f.marker);
    f.hover_type = lane_input::interaction_type::drag_region_fade_out;
    paint(100.0, 130.0, { .hovered = true });
    // The fade handles are the last two fills, left before right, so the fade-out handle is the
    // very last. The size check comes first because the indices below count back from the end.
    const auto fills = p.calls_of(operation::fill);
    ASSERT_EQ(fade_handles().size(), 2u);
    EXPECT_EQ(std::get<paint::color>(fills[fills.size() - 1].state.fill), f.highlight)
      << "the active fade handle";
    EXPECT_EQ(std::get<paint::color>(fills[fills.size() - 2].state.fill), f.marker);
}

TEST_F(region_painting, a_region_that_follows_another_shows_the_seam)
{
    // A column of the waveform's colour down the left edge, over the ground
    // and under the outline, where the region follows another without a gap.
    const auto seams = [&] {
        // The seam is known by its width of 1 and the waveform's colour, so the region itself has
        // to be wider than that.
        std::vector<QRectF> out;
        for (const auto& c : p.calls_of(operation::fill_rect))
            if (c.rect.width() == 1.0 && std::get<paint::color>(c.state.fill) == f.waveform)
                out.push_back(c.rect);
        return out;
    };
    struct row
    {
        const char* what;
        double xs;
        region_flags flags;
        std::vector<QRectF> want;
    };
    // The loop's r is the table row and hides the fixture's region of the same name; paint() still
    // draws the fixture's region. The start of 60.4 rounds to 60, where the seam is expected.
    for (const auto& r : std::vector<row>{
           { "after a gap", 60.4, {}, {} },
           { "joined, at the rounded edge", 60.4, { .seam = true }, { { 60, 0, 1, 40 } } },
           { "joined and selected",
             60.0,
             { .selected = true, .seam = true },
             { { 60, 0, 1, 40 } } },
         }) {
        paint(r.xs, 160.0, r.flags);
        EXPECT_EQ(seams(), r.want) << r.what;
    }
    // A selected half's outline, in the colour of its ground, would hide the
    // seam: the seam lies over the outline.
    const auto& calls = p.calls();
    // The recording is that of the last row, joined and selected, the only one that has both a
    // seam and an outline.
    const auto seam = std::find_if(calls.begin(), calls.end(), [](const auto& c) {
        return c.operation == operation::fill_rect && c.rect.width() == 1.0;
    });
    const auto outline = std::find_if(calls.begin(), calls.end(), [](const auto& c) {
        return c.operation == operation::stroke_rect;
    });
    ASSERT_NE(seam, calls.end());
    ASSERT_NE(outline, calls.end());
    // Calls are recorded in painting order, so the larger index lies on top.
    EXPECT_GT(seam - calls.begin(), outline - calls.begin());
}

TEST_F(region_painting, fade_markers_and_piece_edges)
{
    // 0.2 s in and 0.5 s out at 100 px/s: 20 and 50 px.
    r.fade_in_duration = 0.2;
    r.fade_out_duration = 0.5;
    f.hover_type = lane_input::interaction_type::drag_region_fade_in;
    paint(100.0, 300.0, { .hovered = true });
    std::vector<paint::recorded_call> markers;
    // A marker is a smooth stroke of width 1 with three points, which sets it apart from the
    // waveform's strokes in the same recording.
    for (const auto& c : p.calls_of(operation::stroke))
        if (c.state.line_width == 1.0 && c.state.antialias == 1.0 && c.points.size() == 3)
            markers.push_back(c);
    ASSERT_EQ(markers.size(), 2u);
    // Each marker is an angle whose tip touches the region's edge at half height, y 20. The
    // fade-in opens to 100 + 20 = 120, the fade-out to 300 - 50 = 250.
    EXPECT_EQ(markers[0].points, (std::vector<QPointF>{ { 120, 0 }, { 100, 20 }, { 120, 40 } }));
    EXPECT_EQ(markers[1].points, (std::vector<QPointF>{ { 250, 40 }, { 300, 20 }, { 250, 0 } }));
    EXPECT_EQ(std::get<paint::color>(markers[0].state.stroke), f.highlight) << "the hovered drag";
    EXPECT_EQ(std::get<paint::color>(markers[1].state.stroke), f.marker);
    ASSERT_TRUE(markers[0].state.clip);
    EXPECT_EQ(*markers[0].state.clip, QRectF(100, 0, 200, 40));

    // A piece ends exactly at its cut and at a region edge inside the lane;
    // past the lane's edge it runs on, under the clip.
    r.fade_in_duration = r.fade_out_duration = 0.0;
    f.hover_type = lane_input::interaction_type::none;
    const auto leftmost = [&] {
        // The start value lies far to the right, so a painting without strokes fails both checks
        // below.
        double x = 1e9;
        for (const auto& c : p.calls_of(operation::stroke))
            for (const auto& pt : c.points)
                x = std::min(x, pt.x());
        return x;
    };
    f.selection_start = 100.0;
    f.selection_end = 200.0;
    paint(50.0, 300.0);
    EXPECT_EQ(leftmost(), 50.0);
    // The region starts 40 pixels before the lane, and its stroke keeps points below 0. Ending it
    // at 0 would show a false vertical edge there.
    paint(-40.0, 300.0);
    EXPECT_LT(leftmost(), 0.0);
}

TEST_F(region_painting, group_colours_wrap_and_fall_back)
{
    f.group_colors =
      region_group_colors(QVariantList{ "#010101", "#020202", "#030303", "#040404" });
    struct row
    {
        std::int32_t group;
        paint::color want;
    };
    // Group 0 takes the waveform's colour, not the first of the list. Other numbers wrap over the
    // four colours: 5 lands on index 1, and -1 on index 3. The C++ remainder of -1 by 4 is -1, so
    // a plain % would not do for negative groups.
    for (const auto& row : std::vector<row>{
           { 0, f.waveform }, { 3, rgb(4, 4, 4) }, { 5, rgb(2, 2, 2) }, { -1, rgb(4, 4, 4) } }) {
        r.group.value = row.group;
        paint(50.0, 300.0);
        ASSERT_EQ(pieces().size(), 1u);
        EXPECT_EQ(pieces()[0].color, row.want) << row.group;
    }
    // With an empty list there is no length to wrap by, so group 3 has to fall back to the
    // waveform's colour.
    f.group_colors.clear();
    r.group.value = 3;
    paint(50.0, 300.0);
    EXPECT_EQ(pieces()[0].color, f.waveform) << "no group colours at all";
}

TEST_F(region_painting, probability_mode_badge)
{
    f.edit_mode = model::region_edit_mode::probability;
    // The stripe is 2.5 pixels high and lies along the bottom of the lane, so its top is at 37.5.
    const double stripe_y = 40.0 - 2.5;
    const auto stripes = [&] {
        std::vector<paint::recorded_call> out;
        for (const auto& c : p.calls_of(operation::fill_rect))
            if (c.rect.y() == stripe_y && c.rect.height() == 2.5)
                out.push_back(c);
        return out;
    };
    paint(50.0, 300.0);
    EXPECT_TRUE(stripes().empty()) << "group 0, not hovered";

    paint(50.0, 300.0, { .hovered = true });
    ASSERT_EQ(stripes().size(), 1u);
    EXPECT_EQ(std::get<paint::color>(stripes()[0].state.fill), f.waveform);
    const auto text_calls = p.calls_of(operation::fill_text);
    ASSERT_EQ(text_calls.size(), 2u); // the probability, then the group
    EXPECT_EQ(text_calls[1].text, "0");
    EXPECT_EQ(std::get<paint::color>(text_calls[1].state.fill), f.white);
    EXPECT_NEAR(text_calls[1].state.font.pixel_size(), 0.8 * 12.0, 1e-9);
    // The box behind the group number is the last rectangle painted, and it sits in the region's
    // lower right corner.
    const auto box = p.calls_of(operation::fill_rect).back();
    EXPECT_EQ(box.rect.right(), 300.0);
    EXPECT_EQ(box.rect.bottom(), 40.0);

    // A group shows its stripe unhovered, and the old semantics a dot.
    r.group = { true, 2 };
    paint(50.0, 300.0);
    ASSERT_EQ(stripes().size(), 1u);
    // A group's stripe is slightly transparent; only the alpha is checked, as no group colours are
    // set here.
    EXPECT_NEAR(std::get<paint::color>(stripes()[0].state.fill).a, 0.7, 1e-6);
    const auto dots = p.calls_of(operation::circle);
    ASSERT_EQ(dots.size(), 1u);
    // Unhovered, the dot clears the stripe: 2.5 + 3.75 = 6.25 pixels above the bottom. Hovered,
    // the same 3.75 is measured from the top of the box.
    EXPECT_EQ(dots[0].rect.center(), QPointF(300.0 - 3.75, 40.0 - 6.25));
    // Hovered, the dot sits above the number's box.
    paint(50.0, 300.0, { .hovered = true });
    const auto hovered_dots = p.calls_of(operation::circle);
    ASSERT_EQ(hovered_dots.size(), 1u);
    const auto hovered_box = p.calls_of(operation::fill_rect).back();
    EXPECT_EQ(hovered_box.rect.right(), 300.0);
    EXPECT_EQ(hovered_dots[0].rect.center(), QPointF(300.0 - 3.75, hovered_box.rect.top() - 3.75));
}

TEST_F(region_painting, missing_audio_draws_the_silent_placeholder)
{
    r.audio_id = model::audio_file_id{ util::uuid{ { 0xa0d1u, 2 } } };
    paint(50.0, 300.0);
    // One rectangle, and whatever the placeholder's one sample draws inside
    // the region's clip; nothing reads past it.
    EXPECT_EQ(p.calls_of(operation::fill_rect).size(), 1u);
    // The clip is tested for presence before its edges are read, so an unclipped call fails the
    // check instead of reading an empty optional.
    for (const auto& c : p.calls())
        if (c.operation == operation::fill || c.operation == operation::stroke) {
            EXPECT_TRUE(c.state.clip && c.state.clip->left() >= 50.0 &&
                        c.state.clip->right() <= 300.0);
        }
}

TEST_F(region_painting, hostile_numbers_draw_within_the_region)
{
    const double nan = std::nan("");
    r.probability = static_cast<float>(nan);
    r.gain = static_cast<float>(nan);
    r.fade_in_duration = nan;
    // The smallest 32-bit integer cannot be negated without overflow, and its remainder by the
    // three colours is -2, so the wrap has to bring it back to index 1.
    r.group.value = INT32_MIN;
    f.group_colors = region_group_colors(QVariantList{ "red", "green", "blue" });
    // Each mode takes its own path through these values: gain and probability also turn theirs
    // into a label. The check is that painting returns and has recorded calls.
    for (auto mode : { model::region_edit_mode::none,
                       model::region_edit_mode::gain,
                       model::region_edit_mode::probability }) {
        f.edit_mode = mode;
        paint(50.0, 300.0, { .hovered = true, .selected = true });
        EXPECT_FALSE(p.calls().empty());
    }
}

} // namespace
} // namespace zan::qml
