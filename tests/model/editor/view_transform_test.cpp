/*
 * Checks the arithmetic that maps timeline seconds and track rows to pixels, and the functions
 * that move the view over them. A view_state holds offsets, scale and row height; with a port and
 * a content size it makes a view_transform, from which scrolling, the wheel and following take
 * positions and limits. The moving functions return a new view_state, so the tables start each row
 * from shown() or from the fixture's editor. One test sends the same moves through update() as
 * actions, to check that the editor's own timeline and tracks supply the limits.
 */
#include "model/editor/view_transform.hpp"

#include "model/editor/editor.hpp"
#include "model/editor/view_scroll.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace zan::model {
namespace {

// NaN compares unequal to itself, so a NaN result is checked with std::isnan, and a NaN input by
// the ordinary value it must lead to.
double const nan = std::numeric_limits<double>::quiet_NaN();
double const inf = std::numeric_limits<double>::infinity();

// Scrolled 100 px right and 30 px down at 50 px/s, rows of 2.3 em of 16 px
// (36.8, so 37 px), three rows in a 400 x 100 port with 40 px under them,
// over 10 s of timeline.
view_state shown(double offset_x = 100.0, double offset_y = 30.0, double pixels_per_s = 50.0)
{
    view_state v;
    v.offset_x = offset_x;
    v.offset_y = offset_y;
    v.pixels_per_s = pixels_per_s;
    v.track_height_em = 2.3;
    return v;
}

// In order: width, height, pixels per em, and the free space under the last row.
view_port const port{ 400.0, 100.0, 16.0, 40.0 };
view_content const content{ 10.0, 3 };

TEST(view_transform, rows_are_whole_pixels_and_never_thinner_than_one)
{
    struct row
    {
        double height_em, em, pixels;
    };
    // The height is height_em * em, rounded to a whole pixel and then held to at least 1. 2.28125
    // and 2.25 are exact in binary, so 36.5 and 36 reach the rounding without error.
    for (auto const& r : std::initializer_list<row>{
           { 11.0, 16.0, 176.0 },
           { 2.3, 16.0, 37.0 },
           { 2.28125, 16.0, 37.0 }, // 36.5 rounds up
           { 2.25, 16.0, 36.0 },
           { 0.01, 16.0, 1.0 },
           { 0.0, 16.0, 1.0 },
           { -3.0, 16.0, 1.0 },
         })
        EXPECT_EQ(row_height(r.height_em, r.em), r.pixels) << r.height_em;
    // The lower bound of one pixel must not swallow NaN: it comes out as NaN, not as a row of 1
    // px.
    EXPECT_TRUE(std::isnan(row_height(nan, 16.0)));
    EXPECT_TRUE(std::isnan(row_height(2.0, nan)));
}

TEST(view_transform, maps_time_to_x_and_back)
{
    view_transform const t{ shown(), port, content };
    struct row
    {
        double time_s, x;
    };
    // x is time * 50 - 100, so 4 s gives 200 - 100 = 100, and back (100 + 100) / 50 = 4. Times
    // left of the view have a negative x and are not clamped.
    for (auto const& r : std::initializer_list<row>{
           { 0.0, -100.0 }, { 2.0, 0.0 }, { 4.0, 100.0 }, { 10.0, 400.0 } }) {
        EXPECT_EQ(t.x_at(r.time_s), r.x) << r.time_s;
        EXPECT_EQ(t.time_at(r.x), r.time_s) << r.x;
    }
    // Content coordinates add the scroll offset to a port coordinate: 25 + 100 and 25 + 30. A
    // width is a difference of two positions, so the offset drops out of it: 1.5 * 50 = 75.
    EXPECT_EQ(t.content_x(25.0), 125.0);
    EXPECT_EQ(t.content_y(25.0), 55.0);
    EXPECT_EQ(t.width_of(1.5), 75.0);
    EXPECT_EQ(t.row_height(), 37.0);
    EXPECT_EQ(t.row_y(0), -30.0);
    // Two rows of 37 less the 30 scrolled away give 44, so port y 50 lies 6 px into row 2.
    EXPECT_EQ(t.row_y(2), 44.0);
    EXPECT_EQ(t.y_in_row(50.0, 2), 6.0);
}

TEST(view_transform, hit_tests_rows_with_and_without_the_edges)
{
    view_transform const t{ shown(), port, content };
    struct row
    {
        double y;
        // row_at gives -1 outside the rows. row_near clamps instead, to 0 above and to the row
        // count 3 below, which is one past the last index, so a caller must not index a row with
        // it unchecked. The huge and infinite values need the bounds applied before the conversion
        // to an integer, which would be undefined for them.
        std::int64_t at, near;
    };
    // Content y is y + 30; rows start at 0, 37, 74 and end at 111.
    for (auto const& r : std::initializer_list<row>{
           { -31.0, -1, 0 },
           { -30.0, 0, 0 },
           { 6.9, 0, 0 },
           { 7.0, 1, 1 },
           { 80.9, 2, 2 },
           { 81.0, -1, 3 },
           { 1e300, -1, 3 },
           { -1e300, -1, 0 },
           { inf, -1, 3 },
         }) {
        EXPECT_EQ(t.row_at(r.y), r.at) << r.y;
        EXPECT_EQ(t.row_near(r.y), r.near) << r.y;
    }
    EXPECT_EQ(t.row_at(nan), -1);
}

TEST(view_transform, content_reaches_half_a_view_past_the_timeline_and_under_the_rows)
{
    struct row
    {
        view_port port;
        view_content content;
        double width, height;
    };
    // The width is duration * 50 plus half the port, and never less than the port. The short
    // timeline wants 2 * 50 + 200 = 300 and gets 400. With an empty port and no content both sizes
    // stay at 1, so they can still be divided by.
    for (auto const& r : std::initializer_list<row>{
           // 10 s at 50 px/s and half of 400; three rows of 37 and 40 under.
           { port, content, 700.0, 151.0 },
           // A short timeline and a tall port: the port is the least.
           { { 400.0, 200.0, 16.0, 40.0 }, { 2.0, 3 }, 400.0, 200.0 },
           { { 0.0, 0.0, 16.0, 0.0 }, { 0.0, 0 }, 1.0, 1.0 },
         }) {
        view_transform const t{ shown(), r.port, r.content };
        EXPECT_EQ(t.content_width(), r.width);
        EXPECT_EQ(t.content_height(), r.height);
        // The furthest scroll puts the content's far edge on the port's far edge: 700 - 400 = 300
        // across. Where the port sets the size, this is 0.
        EXPECT_EQ(t.max_offset_x(), r.width - r.port.width);
        EXPECT_EQ(t.max_offset_y(), r.height - r.port.height);
    }
}

TEST(view_transform, is_usable_only_with_finite_offsets_and_a_positive_scale)
{
    struct row
    {
        view_state view;
        double em;
        bool usable;
    };
    // time_at has to divide by the scale and row_at by the row height, so a zero scale or em makes
    // the transform unusable. The content is left at its default here, as it plays no part in the
    // expected answers.
    for (auto const& r : std::initializer_list<row>{
           { shown(), 16.0, true },
           { shown(nan), 16.0, false },
           { shown(100.0, inf), 16.0, false },
           { shown(100.0, 30.0, 0.0), 16.0, false },
           { shown(100.0, 30.0, -5.0), 16.0, false },
           { shown(100.0, 30.0, inf), 16.0, false },
           { shown(), 0.0, false },
           { shown(), nan, false },
         })
        EXPECT_EQ((view_transform{ r.view, { 400.0, 100.0, r.em, 0.0 } }.usable()), r.usable)
          << r.view.offset_x << " " << r.view.offset_y << " " << r.view.pixels_per_s << " " << r.em;
}

TEST(view_moves, scrolling_stays_between_the_start_and_the_scroll_bars_reach)
{
    // Reach: 700 - 400 = 300 across, 151 - 100 = 51 down.
    view_transform const t{ shown(), port, content };
    struct row
    {
        double x, y, offset_x, offset_y;
    };
    // A finite target is clamped to 0 and the reach. A target that is not finite leaves its own
    // axis where it was, 100 or 30, while the other axis still moves; infinity is ignored too, not
    // taken as the far end.
    for (auto const& r : std::initializer_list<row>{
           { 150.0, 20.0, 150.0, 20.0 },
           { -5.0, -5.0, 0.0, 0.0 },
           { 1000.0, 1000.0, 300.0, 51.0 },
           { nan, 10.0, 100.0, 10.0 },
           { 10.0, inf, 10.0, 30.0 },
         }) {
        auto const v = scroll_view(shown(), t, r.x, r.y);
        EXPECT_EQ(v.offset_x, r.offset_x) << r.x;
        EXPECT_EQ(v.offset_y, r.offset_y) << r.y;
    }
    // A port taller than the rows rests at the top.
    view_transform const tall{ shown(), { 400.0, 500.0, 16.0, 40.0 }, content };
    // The content is as tall as the port, 500 px, so the reach is 0 and the 10 asked for is
    // clamped to it.
    EXPECT_EQ(scroll_view(shown(), tall, 0.0, 10.0).offset_y, 0.0);
}

TEST(view_moves, zooming_keeps_the_time_at_its_point_within_the_bounds)
{
    struct row
    {
        double pixels_per_s, x, time_s, shown_pixels_per_s, offset_x;
    };
    // The scale is first held to 1..2000, then the offset becomes time * scale - x: 4 * 100 - 50 =
    // 350. Using the bounded scale matters: 5000 becomes 2000, and 1 * 2000 - 100 = 1900 keeps the
    // time under the pointer. If any input is not finite, the whole view stays as it was.
    for (auto const& r : std::initializer_list<row>{
           { 100.0, 50.0, 4.0, 100.0, 350.0 },
           { 0.5, 0.0, 4.0, 1.0, 4.0 },
           { 5000.0, 100.0, 1.0, 2000.0, 1900.0 },
           { 1.0, 0.0, 3.0, 1.0, 3.0 },
           { 2000.0, 0.0, 1.0, 2000.0, 2000.0 },
           // The view never starts before the timeline.
           { 100.0, 500.0, 1.0, 100.0, 0.0 },
           { nan, 0.0, 1.0, 50.0, 100.0 },
           { 100.0, nan, 1.0, 50.0, 100.0 },
           { 100.0, 0.0, inf, 50.0, 100.0 },
         }) {
        auto const v = zoom_view(shown(), r.pixels_per_s, r.x, r.time_s);
        EXPECT_EQ(v.pixels_per_s, r.shown_pixels_per_s) << r.pixels_per_s;
        EXPECT_EQ(v.offset_x, r.offset_x) << r.pixels_per_s << " at " << r.x;
    }
}

TEST(view_moves, the_wheel_scrolls_four_em_a_notch_and_zooms_about_the_pointer)
{
    // Ten rows (370 + 40 under a 100 px port) and 20 s (1000 + 200 in 400):
    // room to move either way from (100, 30).
    view_transform const t{ shown(), port, { 20.0, 10 } };
    struct row
    {
        wheel_turn turn;
        double offset_x, offset_y, pixels_per_s;
    };
    // A turn of 120 is one notch and scrolls 4 * 16 = 64 px, against the sign of the angle: -120
    // moves y from 30 to 94. The first flag zooms, the second turns a vertical angle sideways.
    // Zooming doubles the scale every 480 and takes the horizontal angle when the vertical one is
    // 0. The pointer at x 50 is over 3 s, so doubling gives 3 * 100 - 50 = 250. The last row wants
    // 50 * 2^10 px/s, is held to 2000, and shows that zooming wins over the sideways flag.
    for (auto const& r : std::initializer_list<row>{
           { { 0.0, 0.0, 0.0, -120.0, false, false }, 100.0, 94.0, 50.0 },
           { { 0.0, 0.0, 0.0, 120.0, false, false }, 100.0, 0.0, 50.0 },
           { { 0.0, 0.0, -60.0, 0.0, false, false }, 132.0, 30.0, 50.0 },
           { { 0.0, 0.0, 0.0, -120.0, false, true }, 164.0, 30.0, 50.0 },
           // A sideways turn that already has a horizontal part keeps both.
           { { 0.0, 0.0, -120.0, -240.0, false, true }, 164.0, 158.0, 50.0 },
           { { 50.0, 3.0, 0.0, 480.0, true, false }, 250.0, 30.0, 100.0 },
           { { 50.0, 3.0, -480.0, 0.0, true, false }, 25.0, 30.0, 25.0 },
           { { 50.0, 3.0, 0.0, 4800.0, true, true }, 5950.0, 30.0, 2000.0 },
         }) {
        auto const v = wheel_view(shown(), t, r.turn);
        EXPECT_EQ(v.offset_x, r.offset_x) << r.turn.angle_x << " " << r.turn.angle_y;
        EXPECT_EQ(v.offset_y, r.offset_y) << r.turn.angle_x << " " << r.turn.angle_y;
        EXPECT_EQ(v.pixels_per_s, r.pixels_per_s) << r.turn.angle_x << " " << r.turn.angle_y;
    }
}

// Two 4 s items, [0, 4) and [4, 8).
struct following : ::testing::Test
{
    test::document d{ 2 };
    editor e;

    following()
    {
        // The editor gets its timeline from the document in reset_editor, so the sections have to
        // be placed first.
        d.set_timeline({ 1, 2 });
        e = reset_editor(editor{}, d.a);
    }

    view_state followed(follow_mode mode, double playhead_s, bool fit, double width = 400.0) const
    {
        auto v = shown();
        v.follow = mode;
        // The content is 20 s long although the items end at 8 s, which lets the page move beyond
        // them: the reach is 20 * 50 + 200 - 400 = 800.
        view_transform const t{ v, { width, 100.0, 16.0, 40.0 }, { 20.0, 2 } };
        return follow_playhead(v, t, e.timeline.items, playhead_s, fit);
    }
};

TEST_F(following, the_head_pages_when_it_leaves_the_view_or_nears_its_right_edge)
{
    // The head is at 50 t - 100; the page puts it 40 px in.
    struct row
    {
        double playhead_s, offset_x;
    };
    // At 9.2 s the head is at 360 px and the view stays; at 9.4 s it is at 370, too near the edge
    // at 400, and the page starts at 470 - 40 = 430. A head left of the view pages back the same
    // way: 1 s gives 50 - 40 = 10. The result is clamped, so 0.5 s gives 0 instead of -15, and 30
    // s gives 800.
    for (auto const& r : std::initializer_list<row>{
           { 4.0, 100.0 },
           { 2.0, 100.0 },
           { 9.2, 100.0 },
           { 9.4, 430.0 },
           { 1.0, 10.0 },
           { 0.5, 0.0 },
           { 30.0, 800.0 },
           { nan, 100.0 },
         })
        EXPECT_EQ(followed(follow_mode::head, r.playhead_s, false).offset_x, r.offset_x)
          << r.playhead_s;
    // A port without width has no page to turn, and without a follow mode even a requested fit is
    // ignored.
    EXPECT_EQ(followed(follow_mode::head, 9.4, false, 0.0).offset_x, 100.0);
    EXPECT_EQ(followed(follow_mode::none, 9.4, true).offset_x, 100.0);
}

TEST_F(following, zoom_fits_the_item_playing_when_it_changed)
{
    struct row
    {
        double playhead_s;
        bool fit;
        double pixels_per_s, offset_x;
    };
    // Fitting spreads the item over the port: [4, 8) in 400 px is 100 px/s, starting at 4 * 100 =
    // 400. Without the fit flag, or with the playhead past the last item, scale and offset both
    // stay.
    for (auto const& r : std::initializer_list<row>{
           { 5.0, true, 100.0, 400.0 },
           { 1.0, true, 100.0, 0.0 },
           { 5.0, false, 50.0, 100.0 },
           { 9.0, true, 50.0, 100.0 },
         }) {
        auto const v = followed(follow_mode::zoom, r.playhead_s, r.fit);
        EXPECT_EQ(v.pixels_per_s, r.pixels_per_s) << r.playhead_s;
        EXPECT_EQ(v.offset_x, r.offset_x) << r.playhead_s;
    }
    // Items are half open, and a time in none of them gives -1, which must be checked before it is
    // used as an index.
    EXPECT_EQ(timeline_index_at(e.timeline.items, 0.0), 0);
    EXPECT_EQ(timeline_index_at(e.timeline.items, 5.0), 1);
    EXPECT_EQ(timeline_index_at(e.timeline.items, 9.0), -1);
}

// An item that cannot be fitted (no length; a section of negative length in
// a hostile document stands as one) leaves the view as it was; a very short
// one zooms in only as far as the zoom bound.
TEST_F(following, zoom_keeps_the_view_over_an_item_without_length)
{
    struct row
    {
        char const* name;
        // A beat lasts 0.5 s at this tempo, so -8 beats are -4 s and 0.0008 beats are 0.0004 s.
        double beats;      // of the odd section, at 120 bpm
        int first, second; // the sections of the timeline
        double playhead_s;
        double pixels_per_s, offset_x;
    };
    for (auto const& r : std::initializer_list<row>{
           // [0, 0) then [0, 4): only a playhead before the start is in the
           // empty item; at 0 the next one plays.
           { "empty first", 0.0, 3, 1, -1.0, 50.0, 100.0 },
           { "after the empty one", 0.0, 3, 1, 0.0, 100.0, 0.0 },
           { "reversed", -8.0, 3, 1, -5.0, 50.0, 100.0 },
           // [4, 4.0004): 10^6 px/s wanted.
           { "very short", 0.0008, 1, 3, 4.0002, 2000.0, 8000.0 },
         }) {
        SCOPED_TRACE(r.name);
        // update returns the changed map, so the result is assigned back. Each row overwrites the
        // duration the row before it left in section 3.
        d.a.sections = d.a.sections.update(test::document::sec(3), [&](section s) {
            s.duration = r.beats;
            return s;
        });
        d.set_timeline({ r.first, r.second });
        // The editor is built anew in each row, after the section and the timeline have changed,
        // because followed() reads the items from it.
        e = reset_editor(editor{}, d.a);
        auto const v = followed(follow_mode::zoom, r.playhead_s, true);
        EXPECT_EQ(v.pixels_per_s, r.pixels_per_s);
        EXPECT_EQ(v.offset_x, r.offset_x);
    }
}

TEST_F(following, the_reducer_moves_the_view_over_the_editors_timeline_and_tracks)
{
    // 8 s at 320 px/s and half of 400 is 2760 wide; two rows of 176 and 40
    // under them are 392 high.
    view_port const p{ 400.0, 100.0, 16.0, 40.0 };
    // Both targets lie beyond the content, so the results are the reaches themselves: 2760 - 400
    // and 392 - 100. All four updates start from e or a copy of it, so no move builds on another.
    auto const scrolled = update(e, scroll_view_action{ 5000.0, 5000.0, p }, d.a);
    EXPECT_EQ(scrolled.view.offset_x, 2360.0);
    EXPECT_EQ(scrolled.view.offset_y, 292.0);

    // This action carries no port, since zooming needs only the scale, the point and the time: 3 *
    // 100 - 20 = 280.
    auto const zoomed = update(e, zoom_view_action{ 100.0, 20.0, 3.0 }, d.a);
    EXPECT_EQ(zoomed.view.pixels_per_s, 100.0);
    EXPECT_EQ(zoomed.view.offset_x, 280.0);

    // Two notches of 64 px from the top give 128, within the reach of 292.
    auto const wheeled =
      update(e, wheel_view_action{ { 0.0, 0.0, 0.0, -240.0, false, false }, p }, d.a);
    EXPECT_EQ(wheeled.view.offset_y, 128.0);

    auto zooming = e;
    zooming.view.follow = follow_mode::zoom;
    auto const fitted = update(zooming, follow_playhead_action{ 5.0, true, p }, d.a);
    EXPECT_EQ(fitted.view.pixels_per_s, 100.0);
    EXPECT_EQ(fitted.view.offset_x, 400.0);
}

TEST(view_moves, the_glide_eases_out_and_lands_exactly)
{
    view_state from = shown(0.0, 0.0, 100.0);
    from.track_height_em = 10.0;
    view_state to = shown(100.0, 40.0, 200.0);
    to.track_height_em = 20.0;
    to.follow = follow_mode::head;
    struct row
    {
        double fraction, offset_x, offset_y, pixels_per_s, track_height_em;
    };
    // The way gone is 1 - (1 - fraction)^3, with the fraction held to 0..1 first. Unclamped, a
    // fraction of 3 would give 9 and throw the view far past its target.
    for (auto const& r : std::initializer_list<row>{
           { 0.0, 0.0, 0.0, 100.0, 10.0 },
           { -1.0, 0.0, 0.0, 100.0, 10.0 },
           // 1 - 0.5^3 of the way.
           { 0.5, 87.5, 35.0, 187.5, 18.75 },
           { 1.0, 100.0, 40.0, 200.0, 20.0 },
           { 3.0, 100.0, 40.0, 200.0, 20.0 },
         }) {
        auto const v = glide_view(from, to, r.fraction);
        EXPECT_EQ(v.offset_x, r.offset_x) << r.fraction;
        EXPECT_EQ(v.offset_y, r.offset_y) << r.fraction;
        EXPECT_EQ(v.pixels_per_s, r.pixels_per_s) << r.fraction;
        EXPECT_EQ(v.track_height_em, r.track_height_em) << r.fraction;
        // The follow mode cannot be blended, so it is the target's from the first step on.
        EXPECT_EQ(v.follow, follow_mode::head) << r.fraction;
    }
    // Landing is exact even where a + (b - a) would not give b.
    from.offset_x = 0.1;
    to.offset_x = 0.7;
    // The comparison covers the whole state, so a finished glide can be recognised by equality
    // with its target.
    EXPECT_EQ(glide_view(from, to, 1.0), to);
}

} // namespace
} // namespace zan::model
