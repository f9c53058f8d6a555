/*
 * Applies selection actions one at a time and compares the resulting selection with the expected
 * value: region clicks, rubber bands, time drags, track and item picks, and the repairs needed
 * after an edit. The fixture builds a document and takes a snapshot of its timeline; apply passes
 * both to update, together with the current selection and the view. The snapshot does not follow
 * the document, so a test that reorders the timeline has to take it again first.
 */
#include "model/editor/selection_action.hpp"

#include "model/editor/clipboard.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;
using test::document;

// Three sections of 4 s on the timeline; regions on tracks 2 and 5.
struct selecting : ::testing::Test
{
    // Declared before the region ids, whose initialisers call add_region on it. The arguments
    // begin with section, track, start in beats and length in seconds. A 4 s section has 8 beats,
    // so r3, at beat 2 of section 2, sounds from 5 to 5.5 s.
    document d;
    region_id r1 = d.add_region(1, 2, 0.0, 1.0, 1);
    region_id r2 = d.add_region(1, 2, 4.0, 1.0, 2);
    region_id r3 = d.add_region(2, 5, 2.0, 0.5, 3);
    timeline_state state;
    view_state view;

    selecting()
    {
        d.set_timeline({ 1, 2, 3 });
        state = d.timeline();
    }

    // Reads the document, state and view at the time of the call, so a test can change them
    // between two actions and the next one sees the change.
    selection apply(selection current, selection_action const& action) const
    {
        return update(std::move(current), action, d.a, state, view);
    }

    // The index counts the regions on one track within one item: pick(0, 2, 0) is r1, pick(0, 2,
    // 1) is r2 and pick(1, 5, 0) is r3.
    timeline_pick pick(std::uint64_t item, std::int64_t track, std::uint64_t index) const
    {
        return pick_timeline(d.a, state.items, item, track, index);
    }

    // Makes a fresh drag, with no selection to extend. Both flags are true, which turns snapping
    // off, so the expected positions follow from the times alone. The from values are where the
    // drag began and may be the later end.
    selection time_range(double from, double to, int from_track, int to_track) const
    {
        return apply(empty_selection(),
                     select_time_range_action{ from_track, to_track, from, true, to, true, {} });
    }
};

TEST_F(selecting, region_clicks_select_and_toggle)
{
    auto const p = pick(0, 2, 0);
    auto const q = pick(1, 5, 0);
    auto one = apply(empty_selection(), select_region_action{ p });
    EXPECT_EQ(one, (selection{ region_selection{ pick_table{ p } } }));

    auto two = apply(one, select_toggle_region_action{ q });
    EXPECT_EQ(std::get<region_selection>(two).regions.size(), 2u);
    auto back =
      apply(apply(two, select_toggle_region_action{ q }), select_toggle_region_action{ p });
    EXPECT_EQ(back, (selection{ region_selection{} })); // not a cursor

    // From a cursor or a time range, toggling starts a new region selection that holds the pick
    // alone.
    EXPECT_EQ(apply(cursor{}, select_toggle_region_action{ p }), one);
    auto const range = time_range(1.0, 6.0, 2, 5);
    ASSERT_TRUE(std::holds_alternative<time_selection>(range));
    EXPECT_EQ(apply(range, select_toggle_region_action{ p }), one);
    auto nothing = p;
    nothing.region_id = {};
    EXPECT_EQ(apply(one, select_region_action{ nothing }), (selection{ region_selection{} }));
}

TEST_F(selecting, rubber_band_collects_every_region_in_range)
{
    auto const fallback = selection{ cursor{ d.track_ids({ 1 }), at(1, 0, 1.0), 1 } };
    auto band =
      [&](std::int64_t from_track, std::int64_t to_track, double from, double to, selection base) {
          return apply(
            empty_selection(),
            select_region_range_action{ from_track, to_track, from, to, base, fallback });
      };
    // Tracks and times in either order, positions past the last track ignored.
    auto caught = std::get<region_selection>(band(12, 2, 6.0, 0.5, empty_selection()));
    // The band covers 0.5 to 6 s from track 2 down. r1 sounds from 0 to 1 s, so overlapping the
    // band is enough to be caught. Regions are keyed by id and item index, hence the 1 beside r3.
    EXPECT_EQ(caught.regions.size(), 3u);
    EXPECT_EQ(caught.regions.count({ r3, 1 }), 1u);

    EXPECT_EQ(band(3, 4, 0.0, 12.0, empty_selection()), fallback);
    auto const far = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(band(-far, far, 0.0, 12.0, empty_selection()), selection{ caught });

    auto const earlier = selection{ region_selection{ pick_table{ pick(2, 2, 0) } } };
    // The band adds to its base: r3 lies inside it and joins the one earlier pick, which makes
    // two. A band that catches nothing returns a base with regions, not the fallback.
    auto extended = std::get<region_selection>(band(5, 5, 4.0, 6.0, earlier));
    EXPECT_EQ(extended.regions.size(), 2u);
    EXPECT_EQ(band(3, 3, 0.0, 1.0, earlier), earlier);
}

TEST_F(selecting, time_point_places_a_cursor_on_the_track)
{
    auto c = std::get<cursor>(
      apply(region_selection{}, select_time_point_action{ d.tracks[3], 5.0, true }));
    EXPECT_EQ(c, (cursor{ d.track_ids({ 3 }), at(2, 1, 2.0), 3 }));

    auto stranger = std::get<cursor>(
      apply(empty_selection(), select_time_point_action{ test::id<track_id>(9), 1.0, true }));
    EXPECT_EQ(stranger.track_anchor, -1);
}

TEST_F(selecting, time_drag_gives_a_range_over_the_dragged_tracks)
{
    // Start and end are put in time order, while both anchors stay where the drag began, at 5 s
    // and track 4.
    auto t = std::get<time_selection>(time_range(5.0, 1.0, 4, 2));
    EXPECT_EQ(t.tracks, d.track_ids({ 2, 3, 4 }));
    EXPECT_EQ(t.start, at(1, 0, 2.0));
    EXPECT_EQ(t.end, at(2, 1, 2.0));
    EXPECT_EQ(t.time_anchor, at(2, 1, 2.0));
    EXPECT_EQ(t.track_anchor, 4);
}

TEST_F(selecting, time_drag_snaps_to_item_edges)
{
    // Ending on a boundary ends in the earlier item; starting on one starts
    // in the later item.
    auto ending = std::get<time_selection>(time_range(1.0, 4.0, 0, 0));
    EXPECT_EQ(ending.end, at(1, 0, 8.0));
    auto starting = std::get<time_selection>(time_range(4.0, 6.0, 0, 0));
    EXPECT_EQ(starting.start, at(2, 1, 0.0));
}

TEST_F(selecting, short_or_narrow_drags_give_a_cursor_at_the_earlier_end)
{
    EXPECT_EQ(time_range(2.0005, 2.0, 1, 1),
              (selection{ cursor{ d.track_ids({ 1 }), at(1, 0, 4.0), 1 } }));
    view.pixels_per_s = 100.0; // 15 ms is 1.5 px
    EXPECT_TRUE(std::holds_alternative<cursor>(time_range(2.0, 2.015, 1, 1)));
    view.pixels_per_s = 320.0;
    // Left of the timeline both ends clamp to 0.
    EXPECT_EQ(time_range(-1.0, -3.0, 1, 1),
              (selection{ cursor{ d.track_ids({ 1 }), at(1, 0, 0.0), 1 } }));
}

struct anchor_case
{
    double origin;
    double anchor;
};

TEST_F(selecting, extending_a_drag_anchors_at_the_far_end)
{
    // A 2-6 s selection on tracks 2 to 6, dragged again from 5, 4 and 3 s.
    auto const existing = time_range(2.0, 6.0, 2, 6);
    // The end farther from the new origin stays as the anchor. From 5 s the start is 3 s away and
    // the end 1 s, so 2 s stays; from 4 s both are 2 s away and the start wins; from 3 s the end
    // at 6 s stays.
    anchor_case const cases[] = { { 5.0, 2.0 }, { 4.0, 2.0 }, { 3.0, 6.0 } };
    for (auto const& c : cases) {
        auto t = std::get<time_selection>(
          apply(existing, select_time_range_action{ 5, 8, c.origin, true, 10.0, true, existing }));
        EXPECT_EQ(t.time_anchor.to_seconds(state.items), c.anchor) << "from " << c.origin;
        EXPECT_EQ(t.start.to_seconds(state.items), std::min(c.anchor, 10.0));
        // Origin track 5 is nearer the last track (6): the anchor is the first.
        EXPECT_EQ(t.track_anchor, 2);
        EXPECT_EQ(t.tracks, d.track_ids({ 2, 3, 4, 5, 6, 7, 8 }));
    }
    // The track anchor is the end farther from the origin track; a tie takes
    // the first.
    struct track_case
    {
        std::int64_t origin, to, anchor;
        track_set tracks;
    };
    // Origin 3 is one track from 2 and three from 6, so 6 stays and dragging to 0 selects 0 to 6.
    // Origin 6 keeps 2, and dragging to 3 shrinks the range to tracks 2 and 3.
    track_case const track_cases[] = {
        { 3, 0, 6, d.track_ids({ 0, 1, 2, 3, 4, 5, 6 }) },
        { 2, 1, 6, d.track_ids({ 1, 2, 3, 4, 5, 6 }) },
        { 4, 8, 2, d.track_ids({ 2, 3, 4, 5, 6, 7, 8 }) },
        { 6, 3, 2, d.track_ids({ 2, 3 }) },
    };
    for (auto const& c : track_cases) {
        auto t = std::get<time_selection>(apply(
          existing, select_time_range_action{ c.origin, c.to, 5.0, true, 10.0, true, existing }));
        EXPECT_EQ(t.track_anchor, c.anchor) << "from track " << c.origin;
        EXPECT_EQ(t.tracks, c.tracks) << "from track " << c.origin;
    }

    // A cursor anchors at its time.
    auto const point = selection{ cursor{ d.track_ids({ 1 }), at(1, 0, 6.0), 1 } };
    auto t = std::get<time_selection>(
      apply(point, select_time_range_action{ 1, 1, 9.0, true, 10.0, true, point }));
    EXPECT_EQ(t.time_anchor, at(1, 0, 6.0));
}

TEST_F(selecting, time_drag_snaps_each_end_with_its_own_track_and_flag)
{
    struct call
    {
        track_set tracks;
        double time;
        bool no_snap;
    };
    std::vector<call> calls;
    // Records each call and rounds to whole seconds, so a snapped end can be told from one left
    // alone. The end where the drag began has to be snapped first, because the checks below read
    // the calls by position.
    time_snapper snap =
      [&](
        grid const& g, timeline_state const&, track_set const& tracks, double time, bool no_snap) {
          EXPECT_EQ(g, view.grid_division);
          calls.push_back({ tracks, time, no_snap });
          return no_snap ? time : std::round(time);
      };
    auto s = update(empty_selection(),
                    select_time_range_action{ 1, 3, 1.3, false, 6.6, true, {} },
                    d.a,
                    state,
                    view,
                    snap);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].tracks, d.track_ids({ 1 }));
    EXPECT_FALSE(calls[0].no_snap);
    EXPECT_EQ(calls[1].tracks, d.track_ids({ 3 }));
    EXPECT_TRUE(calls[1].no_snap);
    // Qualified because the fixture's own time_range would be found first. The start 1.3 was
    // rounded to 1.0; the end kept 6.6.
    auto [start, end] = model::time_range(state.items, s);
    EXPECT_DOUBLE_EQ(start, 1.0);
    EXPECT_DOUBLE_EQ(end, 6.6);
}

TEST_F(selecting, track_positions_outside_the_order_leave_the_selection)
{
    auto const current = time_range(1.0, 2.0, 1, 1);
    // The order has positions 0 to 9. A drag that touches 10 or -1, or an extension to -1, returns
    // the selection it was given, while selecting or toggling such a track throws.
    EXPECT_EQ(apply(current, select_time_range_action{ 1, 10, 1.0, true, 3.0, true, {} }), current);
    EXPECT_EQ(apply(current, select_time_range_action{ -1, 1, 1.0, true, 3.0, true, {} }), current);
    EXPECT_EQ(apply(current, select_track_extend_action{ -1 }), current);
    for (auto const& action : { selection_action{ select_track_action{ 10 } },
                                selection_action{ select_track_toggle_action{ -1 } } }) {
        try {
            apply(current, action);
            ADD_FAILURE() << "no error";
        } catch (std::out_of_range const& e) {
            EXPECT_EQ(std::string{ e.what() }, "out of range");
        }
    }
}

struct extend_case
{
    std::int64_t index;
    // The lists only point at arrays that live as long as the table they were written in, so a
    // case must not be copied out to outlive it.
    std::initializer_list<int> selected;
    std::initializer_list<int> expected;
    std::int64_t anchor;
};

TEST_F(selecting, extending_tracks_reaches_the_nearest_selected_track)
{
    // In the first row track 5 is three away from both 2 and 8, and both gaps are filled. With
    // nothing selected the run starts at track 0. The anchor is the low end of the filled run, so
    // the row with 2 and 5 gives 5, though 2 stays selected.
    extend_case const cases[] = {
        { 5, { 2, 8 }, { 2, 3, 4, 5, 6, 7, 8 }, 2 },
        { 5, { 8 }, { 5, 6, 7, 8 }, 5 },
        { 5, { 2 }, { 2, 3, 4, 5 }, 2 },
        { 5, {}, { 0, 1, 2, 3, 4, 5 }, 0 },
        { 5, { 5 }, { 5 }, 5 },
        // Past the last of the ten tracks: cut to the last.
        { 10, { 7 }, { 7, 8, 9 }, 7 },
        { 1000, { 2, 5 }, { 2, 5, 6, 7, 8, 9 }, 5 },
        { 10, {}, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 0 },
        { 10, { 9 }, { 9 }, 9 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.index);
        // The selection starts with 9 as its track anchor, so every row but the last also shows
        // that the anchor was replaced.
        auto t = std::get<time_selection>(
          apply(time_selection{ d.track_ids(c.selected), at(1, 0, 0.0), at(1, 0, 2.0), {}, 9 },
                select_track_extend_action{ c.index }));
        EXPECT_EQ(t.tracks, d.track_ids(c.expected));
        EXPECT_EQ(t.track_anchor, c.anchor);
    }
}

TEST_F(selecting, selecting_tracks_keeps_the_time)
{
    // A cursor keeps its old track anchor, 1, when another track is selected; the time range below
    // takes the new track, 4, as its anchor.
    auto const point = cursor{ d.track_ids({ 1 }), at(1, 0, 2.0), 1 };
    EXPECT_EQ(apply(point, select_track_action{ 4 }),
              (selection{ cursor{ d.track_ids({ 4 }), point.time, 1 } }));

    auto const range = time_selection{ d.track_ids({ 1 }), at(1, 0, 2.0), at(2, 1, 0.0), {}, 1 };
    auto t = std::get<time_selection>(apply(range, select_track_action{ 4 }));
    EXPECT_EQ(t.tracks, d.track_ids({ 4 }));
    EXPECT_EQ(t.track_anchor, 4);

    // The picks turn into the time they span: r2 starts at beat 4 of item 0, and r3 ends 1.5 s
    // into item 1, at beat 3. Without any region there is no span, and the result is a cursor.
    auto picks = region_selection{ pick_table{ pick(0, 2, 1), pick(1, 5, 0) } };
    EXPECT_EQ(apply(picks, select_track_action{ 7 }),
              (selection{ time_selection{
                d.track_ids({ 7 }), at(1, 0, 4.0), at(2, 1, 3.0), at(1, 0, 4.0), 7 } }));
    EXPECT_EQ(apply(region_selection{}, select_track_action{ 7 }),
              (selection{ cursor{ d.track_ids({ 7 }), {}, 7 } }));

    auto toggled = std::get<time_selection>(apply(t, select_track_toggle_action{ 2 }));
    EXPECT_EQ(toggled.tracks, d.track_ids({ 2, 4 }));
    EXPECT_EQ(toggled.track_anchor, 4); // taken before the toggle

    auto tracks =
      std::get<time_selection>(apply(range, select_tracks_action{ d.track_ids({ 6, 3 }) }));
    EXPECT_EQ(tracks.track_anchor, 3);
}

TEST_F(selecting, timeline_items_select_whole_sections)
{
    auto const base = selection{ cursor{ d.track_ids({ 1, 3 }), at(1, 0, 2.0), 1 } };
    EXPECT_EQ(apply(base, select_timeline_item_action{ 1 }),
              (selection{ time_selection{
                d.track_ids({ 1, 3 }), at(2, 1, 0.0), at(2, 1, 8.0), at(2, 1, 0.0), 1 } }));

    // Extending grows over the item and never shrinks.
    auto grown = std::get<time_selection>(apply(base, select_timeline_item_extend_action{ 2 }));
    EXPECT_EQ(grown.start, at(1, 0, 2.0));
    EXPECT_EQ(grown.end, at(3, 2, 8.0));
    auto from_nothing =
      std::get<time_selection>(apply(region_selection{}, select_timeline_item_extend_action{ 1 }));
    EXPECT_EQ(from_nothing.start, time_pos{});

    // Picked from the last item back to the first, every query sees all three.
    auto const backwards = apply(base, select_timeline_items_action{ 2, 0 });
    EXPECT_EQ(backwards, apply(base, select_timeline_items_action{ 0, 2 }));
    EXPECT_EQ(std::get<time_selection>(backwards).start, at(1, 0, 0.0));
    EXPECT_EQ(std::get<time_selection>(backwards).end, at(3, 2, 8.0));
    EXPECT_EQ(model::time_range(state.items, backwards), (std::pair{ 0.0, 12.0 }));
    EXPECT_EQ(sorted_section_selection(backwards, state),
              (persist::flex_vector<std::uint64_t>{ 0, 1, 2 }));
    clipboard_item copied;
    copied.timeline = state;
    copied.selection = backwards;
    EXPECT_EQ(describe(copied), "12.00s time on 2 tracks");

    // The items have indices 0 to 2, so 3 is the first past them. In the last action one valid end
    // does not prevent the error.
    for (auto const& action : { selection_action{ select_timeline_item_action{ 3 } },
                                selection_action{ select_timeline_item_extend_action{ 3 } },
                                selection_action{ select_timeline_items_action{ 0, 3 } } }) {
        try {
            apply(base, action);
            ADD_FAILURE() << "no error";
        } catch (std::out_of_range const& e) {
            EXPECT_EQ(std::string{ e.what() }, "index out of range");
        }
    }
}

TEST_F(selecting, cancel_and_repairs)
{
    auto const picks = selection{ region_selection{ pick_table{ pick(1, 5, 0) } } };
    EXPECT_EQ(apply(picks, cancel_selection_action{}), empty_selection());

    auto order = d.a.track_order;
    // With the first track gone, track 5 moves up to position 4. The pick stores a position, which
    // is out of date until the repair action runs.
    d.a.track_order = order.erase(0);
    auto remapped =
      std::get<region_selection>(apply(picks, update_region_selection_track_order_action{}));
    EXPECT_EQ(remapped.regions.at({ r3, 1 }).track_index, 4);
    auto const point = selection{ cursor{ {}, at(2, 1, 1.0), 0 } };
    EXPECT_EQ(apply(point, update_region_selection_track_order_action{}), point);

    d.set_timeline({ 2, 1 });
    // Taken again because apply passes state, not the document's own timeline. Section 2 has moved
    // from index 1 to 0, and the cursor follows its section and keeps its beat.
    state = d.timeline();
    EXPECT_EQ(apply(point, update_selection_action{}),
              (selection{ cursor{ {}, at(2, 0, 1.0), 0 } }));
}

} // namespace
} // namespace zan::model
