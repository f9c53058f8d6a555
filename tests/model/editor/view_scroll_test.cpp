/*
 * Checks how far the view scrolls when the selection changes, by comparing an editor before the
 * change with one after it. Each test builds both from the same base editor, usually with equal
 * offsets, and reads the offsets that come back. Horizontal results follow from seconds times 320
 * px and a margin of 48 px, vertical ones from the row height and a margin of a third of a row.
 * The expected values are written as sums so that the edge and the margin behind them can be seen.
 */
#include "model/editor/view_scroll.hpp"

#include "model/timeline/timeline_pick.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zan::model {
namespace {

using test::document;

// Two 4 s sections at 320 px/s (1280 px each) in a 1000 x 600 viewport.
struct scrolling : ::testing::Test
{
    document d{ 10 };
    editor previous;
    double const width = 1000.0;
    double const height = 600.0;

    scrolling()
    {
        d.add_region(1, 2, 2.0, 1.0, 1);
        d.add_region(2, 2, 4.0, 1.0, 2);
        d.set_timeline({ 1, 2 });
        // Has to follow set_timeline: the helpers below convert seconds with the items of this
        // editor's timeline, which reset_editor takes from the arrangement.
        previous = reset_editor(editor{}, d.a);
    }

    time_pos seconds(double t) const { return time_pos::from_seconds(previous.timeline.items, t); }

    time_selection range(double from, double to, std::initializer_list<int> tracks = {}) const
    {
        return { d.track_ids(tracks), seconds(from), seconds(to), seconds(from), 0 };
    }

    // Changes a copy of the base editor, so two editors made here differ only in the selection and
    // offsets passed in.
    editor with(selection s, double offset_x = 0.0, double offset_y = 0.0) const
    {
        auto e = previous;
        e.selection = std::move(s);
        e.view.offset_x = offset_x;
        e.view.offset_y = offset_y;
        return e;
    }

    // Takes the editors in time order, while the function under test wants the later one first.
    // The arrangement is the same on both sides, so only the selection can cause scrolling.
    view_state scrolled(editor const& before, editor const& after) const
    {
        return keep_selection_and_tracks_in_view(after, before, d.a, d.a, 1.0f, width, height).view;
    }
};

TEST_F(scrolling, cursor_at_zero_without_tracks_never_scrolls)
{
    auto before = with(range(1.0, 2.0, { 1 }), 3000.0, 900.0);
    auto after = with(cursor{}, 3000.0, 900.0);
    EXPECT_EQ(scrolled(before, after), after.view);
}

TEST_F(scrolling, a_cursor_off_screen_comes_into_view)
{
    // 5 s is at 1600 px, beyond the right edge at 1000, so it is brought to 48 px inside that
    // edge. In the second case 4 s is at 1280 px, left of an offset of 1500, and lands 48 px
    // inside the left edge.
    auto right = scrolled(with(cursor{}), with(cursor{ {}, seconds(5.0), 0 }));
    EXPECT_DOUBLE_EQ(right.offset_x, 1600.0 - 1000.0 + 48.0);
    auto left = scrolled(with(cursor{}, 1500.0), with(cursor{ {}, seconds(4.0), 0 }, 1500.0));
    EXPECT_DOUBLE_EQ(left.offset_x, 1280.0 - 48.0);
}

TEST_F(scrolling, a_moved_end_lands_inside_the_right_edge)
{
    // The start stays at 1 s, so only the end is followed, even though the start then leaves the
    // view on the left.
    auto before = with(range(1.0, 2.0));
    auto after = with(range(1.0, 5.0));
    EXPECT_DOUBLE_EQ(scrolled(before, after).offset_x, 5.0 * 320.0 - 1000.0 + 48.0);
}

TEST_F(scrolling, a_wide_range_to_the_right_shows_its_start)
{
    // Both edges move; the range is wider than the view and wholly right of it.
    auto before = with(range(0.5, 1.0));
    // 4 to 8 s covers 1280 px, more than the 1000 px of the view, so showing the end would hide
    // the start.
    auto after = with(range(4.0, 8.0));
    EXPECT_DOUBLE_EQ(scrolled(before, after).offset_x, 4.0 * 320.0 - 48.0);
    // A narrow one wholly right shows its end.
    auto narrow = with(range(4.0, 5.0));
    EXPECT_DOUBLE_EQ(scrolled(before, narrow).offset_x, 5.0 * 320.0 - 1000.0 + 48.0);
}

TEST_F(scrolling, region_picks_wholly_left_scroll_back_without_going_negative)
{
    // The first region of track 2 sounds from 1 to 2 s, which is 320 to 640 px and wholly left of
    // an offset of 2000. The scroll goes to its start less the margin.
    auto const items = previous.timeline.items;
    auto picks = region_selection{ pick_table{ pick_timeline(d.a, items, 0, 2, 0) } };
    auto before = with(range(6.0, 7.0), 2000.0);
    auto after = with(picks, 2000.0);
    EXPECT_DOUBLE_EQ(scrolled(before, after).offset_x, 1.0 * 320.0 - 48.0);

    // 0.05 s is at 16 px, and 16 - 48 would be negative, so the offset stops at 0.
    auto near_start = with(cursor{ {}, seconds(0.05), 0 }, 200.0);
    EXPECT_EQ(scrolled(with(cursor{}, 200.0), near_start).offset_x, 0.0);
}

TEST_F(scrolling, a_selection_inside_the_view_stays)
{
    // Both the times and the tracks change, but 320 to 640 px and the rows down to 3 x 176 = 528
    // px are already visible.
    auto before = with(range(0.5, 1.0, { 0 }));
    auto after = with(range(1.0, 2.0, { 1, 2 }));
    EXPECT_EQ(scrolled(before, after), after.view);
}

TEST_F(scrolling, selected_tracks_below_the_view_scroll_it_down)
{
    // A row is 176 px at zoom 1 and 11 em; the margin is a third of it.
    auto after = with(cursor{ d.track_ids({ 3 }), seconds(1.0), 3 });
    // The bottom of track 3 is at 4 x 176 = 704 px, 104 px below a lane height of 600; the margin
    // of 58.67 px is added to that.
    auto view = scrolled(with(cursor{}), after);
    EXPECT_NEAR(view.offset_y, 176.0 / 3.0 + 104.0, 1e-9);
    EXPECT_NEAR(view.offset_y, 162.67, 0.005);

    // Tracks above the view scroll it up, never past the top.
    auto up = scrolled(with(cursor{ d.track_ids({ 5 }), {}, 5 }, 0.0, 1500.0),
                       with(cursor{ d.track_ids({ 0 }), {}, 0 }, 0.0, 1500.0));
    EXPECT_EQ(up.offset_y, 0.0);

    // Rows grow with the interface zoom, as the lanes paint them: 264 px at
    // 150 %.
    auto zoomed =
      keep_selection_and_tracks_in_view(after, with(cursor{}), d.a, d.a, 1.5f, width, height);
    EXPECT_NEAR(zoomed.view.offset_y, 264.0 / 3.0 + 4.0 * 264.0 - 600.0, 1e-9);
}

// Ten rows: bringing the last into view from the top would leave a margin
// under it; the view stops where the last row's bottom meets the lanes'.
// Rows are 11 em, the em 16 px times the zoom taken within 50 to 300 %.
TEST_F(scrolling, the_last_row_stops_at_the_bottom_of_the_lanes_at_every_zoom)
{
    struct row
    {
        char const* name;
        float zoom;
        double row_px;
    };
    // At 100 % the limit is 1760 - 600 = 1160 px; with the margin the offset would be 1218.67 px.
    // The zoom is limited before it is multiplied by the em, so 0.1 gives an 8 px em and rows of
    // 88 px.
    row const rows[] = {
        { "100 %", 1.0f, 176.0 },
        { "200 %", 2.0f, 352.0 },
        // 1.1f * 16 is 17.6000004 px; 11 em is 193.6 px, rounded.
        { "110 %", 1.1f, 194.0 },
        { "below the range: 50 %", 0.1f, 88.0 },
        { "above the range: 300 %", 10.0f, 528.0 },
        { "not a number: 100 %", std::numeric_limits<float>::quiet_NaN(), 176.0 },
    };
    auto const last = with(cursor{ d.track_ids({ 9 }), seconds(1.0), 9 });
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        auto const view =
          keep_selection_and_tracks_in_view(last, with(cursor{}), d.a, d.a, r.zoom, width, height)
            .view;
        EXPECT_DOUBLE_EQ(view.offset_y, 10.0 * r.row_px - 600.0);
    }
    // Short of the end the margin stays: the second last lands a third of a
    // row above the lanes' bottom.
    auto const second_last =
      keep_selection_and_tracks_in_view(with(cursor{ d.track_ids({ 8 }), seconds(1.0), 8 }),
                                        with(cursor{}),
                                        d.a,
                                        d.a,
                                        2.0f,
                                        width,
                                        height);
    // The margin fits here: 117.33 + 3168 - 600 is 2685.33 px, below the limit of 3520 - 600 =
    // 2920 px.
    EXPECT_NEAR(second_last.view.offset_y, 352.0 / 3.0 + 9.0 * 352.0 - 600.0, 1e-9);
}

// The lanes show a track 3 to 24 em high whatever the view holds, and rows
// are measured so: a track of 30 em is a row of 24 em (384 px), one of 1 em
// or not a number a row of 3 em (48 px). Each case selects a track from the
// top of the view.
TEST_F(scrolling, rows_are_as_tall_as_the_lanes_show_them)
{
    struct row
    {
        char const* name;
        double track_height_em;
        int track;
        // Two cases use 300 px, because ten rows of 48 px are 480 px high and would fit in 600
        // without scrolling.
        double viewport_height;
        double expected_y;
    };
    row const rows[] = {
        { "30 em shown as 24", 30.0, 3, 600.0, 384.0 / 3.0 + 4.0 * 384.0 - 600.0 },
        { "1 em shown as 3: the last row at the bottom", 1.0, 9, 300.0, 10.0 * 48.0 - 300.0 },
        { "not a number shown as 3", std::nan(""), 9, 300.0, 10.0 * 48.0 - 300.0 },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        auto before = with(cursor{});
        // Set on both editors, so that the selection remains the only difference between them.
        before.view.track_height_em = r.track_height_em;
        auto after = with(cursor{ d.track_ids({ r.track }), seconds(1.0), r.track });
        after.view.track_height_em = r.track_height_em;
        auto const view =
          keep_selection_and_tracks_in_view(after, before, d.a, d.a, 1.0f, width, r.viewport_height)
            .view;
        EXPECT_NEAR(view.offset_y, r.expected_y, 1e-9);
    }
}

// One row per branch of the scrolling: which edges of the time range or of
// the track range changed, and on which side of the view they lie. A row is
// 176 px with a margin of 176 / 3; a second is 320 px.
TEST_F(scrolling, each_edge_that_moved_is_brought_into_view)
{
    struct row
    {
        char const* name;
        selection before, after;
        // Given to both editors, so the view has the same position before and after the change.
        double offset_x, offset_y;
        // When set, only the arrangement after the change gets one more section. A moved start
        // then no longer counts alone: the whole range is brought into view, which for 4 to 5 s
        // gives 648 px instead of the 328 px its start would give.
        bool timeline_changed;
        double expected_x, expected_y;
    };
    double const margin = 176.0 / 3.0;
    auto const at = [&](std::initializer_list<int> tracks) {
        return cursor{ d.track_ids(tracks), seconds(1.0), 0 };
    };
    // The regions of track 2: 1 to 2 s, and 6 to 7 s.
    auto const items = previous.timeline.items;
    // Picks at items 0 and 1. Adding the second to the first moves only the end of the selection,
    // from 2 to 7 s.
    auto const first = pick_timeline(d.a, items, 0, 2, 0);
    auto const second = pick_timeline(d.a, items, 1, 2, 0);
    // A moved first track is measured by its top and a moved last track by its bottom. First track
    // 6 has its top at 1056 px, so it ends one margin above the lower edge: 58.67 + 1056 - 600 =
    // 514.67 px. Last track 4 has its bottom at 880 px, which gives 338.67 px. Regions differ from
    // a time range too: an end left of the view is placed at the right edge for regions, at 2240 -
    // 1000 + 48 = 1288 px, but at the left edge for a range.
    row const rows[] = {
        { "start only, left of the view",
          range(4.0, 5.0),
          range(2.0, 5.0),
          1200.0,
          0.0,
          false,
          2.0 * 320.0 - 48.0,
          0.0 },
        { "start only, right of the view",
          range(1.0, 6.0),
          range(4.0, 6.0),
          0.0,
          0.0,
          false,
          4.0 * 320.0 - 1000.0 + 48.0,
          0.0 },
        { "end only, left of the view",
          range(1.0, 5.0),
          range(1.0, 2.0),
          1200.0,
          0.0,
          false,
          2.0 * 320.0 - 48.0,
          0.0 },
        { "start only with the timeline changed: the whole range, wholly right",
          range(1.0, 5.0),
          range(4.0, 5.0),
          0.0,
          0.0,
          true,
          5.0 * 320.0 - 1000.0 + 48.0,
          0.0 },
        { "regions, end only, all of them left of the view",
          region_selection{ pick_table{ first } },
          region_selection{ pick_table{ first, second } },
          3000.0,
          0.0,
          false,
          7.0 * 320.0 - 1000.0 + 48.0,
          0.0 },
        { "both edges, the range partly left of the view: it stays",
          range(0.5, 1.0),
          range(2.0, 6.0),
          1000.0,
          0.0,
          false,
          1000.0,
          0.0 },
        { "both edges, the range partly right of the view: it stays",
          range(0.5, 1.0),
          range(2.0, 6.0),
          0.0,
          0.0,
          false,
          0.0,
          0.0 },
        { "nothing changed, the cursor out of sight: the view stays where it was scrolled",
          cursor{ {}, seconds(5.0), 0 },
          cursor{ {}, seconds(5.0), 0 },
          0.0,
          0.0,
          false,
          0.0,
          0.0 },
        { "neither edge: only the tracks changed",
          range(1.0, 7.0, { 1 }),
          range(1.0, 7.0, { 2 }),
          0.0,
          0.0,
          false,
          0.0,
          0.0 },
        { "both tracks, above a scrolled view",
          at({ 5 }),
          at({ 3 }),
          0.0,
          1500.0,
          false,
          0.0,
          3.0 * 176.0 - margin },
        { "both tracks, below a scrolled view",
          at({ 1 }),
          at({ 6 }),
          0.0,
          300.0,
          false,
          0.0,
          margin + 7.0 * 176.0 - 600.0 },
        { "both tracks, inside a scrolled view: it stays",
          at({ 3 }),
          at({ 4 }),
          0.0,
          300.0,
          false,
          0.0,
          300.0 },
        { "last track only, inside the view: it stays",
          at({ 0, 1 }),
          at({ 0, 2 }),
          0.0,
          0.0,
          false,
          0.0,
          0.0 },
        { "first track only, above the view",
          at({ 5, 8 }),
          at({ 1, 8 }),
          0.0,
          600.0,
          false,
          0.0,
          1.0 * 176.0 - margin },
        { "first track only, below the view",
          at({ 0, 9 }),
          at({ 6, 9 }),
          0.0,
          0.0,
          false,
          0.0,
          margin + 6.0 * 176.0 - 600.0 },
        { "last track only, below the view",
          at({ 1, 2 }),
          at({ 1, 4 }),
          0.0,
          0.0,
          false,
          0.0,
          margin + 5.0 * 176.0 - 600.0 },
        { "last track only, below a scrolled view",
          at({ 1, 2 }),
          at({ 1, 8 }),
          0.0,
          300.0,
          false,
          0.0,
          margin + 9.0 * 176.0 - 600.0 },
        { "last track only, the last row: it stops at the bottom of the lanes",
          at({ 1, 2 }),
          at({ 1, 9 }),
          0.0,
          300.0,
          false,
          0.0,
          10.0 * 176.0 - 600.0 },
        { "first track only, below a scrolled view",
          at({ 0, 9 }),
          at({ 7, 9 }),
          0.0,
          300.0,
          false,
          0.0,
          margin + 7.0 * 176.0 - 600.0 },
        { "first track only, its top at the view's top: it shows whole",
          at({ 0, 9 }),
          at({ 4, 9 }),
          0.0,
          4.0 * 176.0,
          false,
          0.0,
          4.0 * 176.0 },
        { "last track only, above the view",
          at({ 1, 8 }),
          at({ 1, 3 }),
          0.0,
          1500.0,
          false,
          0.0,
          4.0 * 176.0 - margin },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        // A copy for each row, so the section added for one row does not reach the next and d.a
        // remains the earlier arrangement.
        auto changed = d.a;
        if (r.timeline_changed)
            changed.timeline = changed.timeline.push_back(document::sec(1));
        auto const view = keep_selection_and_tracks_in_view(with(r.after, r.offset_x, r.offset_y),
                                                            with(r.before, r.offset_x, r.offset_y),
                                                            changed,
                                                            d.a,
                                                            1.0f,
                                                            width,
                                                            height)
                            .view;
        // Both offsets are checked in each row, so a horizontal case also shows that the view did
        // not move vertically, and the other way round.
        EXPECT_NEAR(view.offset_x, r.expected_x, 1e-9);
        EXPECT_NEAR(view.offset_y, r.expected_y, 1e-9);
    }
}

TEST_F(scrolling, a_longer_arrangement_timeline_with_the_same_times_keeps_the_view)
{
    // The cursor at 320 px is left of an offset of 3000, and the first track moves from 9 to 8,
    // below the view. With the same arrangement on both sides a moved first track would scroll the
    // view down; with a longer timeline and unchanged times, neither offset moves.
    auto before = with(cursor{ d.track_ids({ 9 }), seconds(1.0), 9 }, 3000.0, 0.0);
    auto after = with(cursor{ d.track_ids({ 8, 9 }), seconds(1.0), 8 }, 3000.0, 0.0);
    auto longer = d.a;
    longer.timeline = longer.timeline.push_back(document::sec(3));
    auto e = keep_selection_and_tracks_in_view(after, before, longer, d.a, 1.0f, width, height);
    EXPECT_EQ(e.view, after.view);
}

} // namespace
} // namespace zan::model
