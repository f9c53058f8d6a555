#include "model/edit/snap.hpp"
#include "model/edit/snap_selection.hpp"

#include "model/edit/pick_order.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;
using test::document;

// Timeline 1 2 3 of 4 s items at 120 bpm in 4/4 (one beat is 0.5 s).
// Section 1, track 0: rO at beat 7 for 1 s, sounding 0.5 s into item 1.
// Section 2, track 0: rA 4.5..5 s, rE 5.75..6 s, rB 7..7.25 s (on the
// timeline); track 2: rD 4.5..5.0625 s.
struct snapping : ::testing::Test
{
    document d{ 4, 3 };
    region_id rO = d.add_region(1, 0, 7.0, 1.0, 1);
    region_id rA = d.add_region(2, 0, 1.0, 0.5, 2);
    region_id rE = d.add_region(2, 0, 3.5, 0.25, 3);
    region_id rB = d.add_region(2, 0, 6.0, 0.25, 4);
    region_id rD = d.add_region(2, 2, 1.0, 0.5625, 5);
    timeline_state state;
    grid quarter{ 4, {} };
    grid none{ 0, {} };

    snapping()
    {
        d.set_timeline({ 1, 2, 3 });
        state = d.timeline();
    }

    snap_result on(track_set const& tracks, double t, grid const& g) const
    {
        return snap(g, state, tracks, t);
    }
};

snap_result grid_at(double time, int section, double beats)
{
    return { time, snap_grid{ document::sec(section), beats } };
}

snap_result section_edge(double time, int section, snap_edge edge)
{
    return { time, snap_section{ document::sec(section), edge } };
}

TEST_F(snapping, grid_lines_round_halves_away_from_the_item_start)
{
    struct row
    {
        double time;
        std::optional<std::size_t> index;
        snap_result expected;
    };
    std::vector<row> const rows{
        { 0.75, std::nullopt, grid_at(1.0, 1, 2.0) },
        { -0.25, std::nullopt, grid_at(-0.5, 1, -1.0) },
        { 4.75, std::nullopt, grid_at(5.0, 2, 2.0) },
        { 13.3, std::nullopt, grid_at(13.5, 3, 11.0) },
        { 5.0, 0, grid_at(5.0, 1, 10.0) },
    };
    for (auto const& r : rows)
        EXPECT_EQ(snap_to_grid(state, quarter, r.time, r.index), r.expected) << r.time;

    EXPECT_EQ(snap_to_grid(state, none, 0.3), (snap_result{ 0.3, snap_none{} }));
    EXPECT_EQ(snap_to_grid(timeline_state{}, quarter, 0.3), (snap_result{ 0.3, snap_none{} }));
    try {
        snap_to_grid(state, quarter, 1.0, 3);
        ADD_FAILURE() << "no error for an index past the items";
    } catch (std::out_of_range const& e) {
        EXPECT_EQ(std::string{ e.what() }, "index out of timeline");
    }
}

TEST_F(snapping, objects_are_item_edges_and_the_edges_of_the_last_region_started)
{
    auto const t0 = d.track_ids({ 0 });
    auto const t1 = d.track_ids({ 1 });
    // The last item's end is never a candidate, its start is.
    EXPECT_EQ(snap_objects(state, {}, 11.9), section_edge(8.0, 3, snap_edge::start));
    EXPECT_EQ(snap_objects(state, {}, 7.9), section_edge(8.0, 2, snap_edge::end));
    // rE starts 0.1 s after 5.65 s and so is no candidate; rA's end is.
    EXPECT_EQ(snap_objects(state, t0, 5.65),
              (snap_result{ 5.0, snap_region{ rA, snap_edge::end } }));
    EXPECT_EQ(snap_objects(state, t0, 5.2),
              (snap_result{ 5.0, snap_region{ rA, snap_edge::end } }));
    EXPECT_EQ(snap_objects(state, t1, 5.2), section_edge(4.0, 2, snap_edge::start));
    EXPECT_EQ(snap_objects(state, {}, 5.2), section_edge(4.0, 2, snap_edge::start));
    // rO began in item 0 and sounds until 4.5 s.
    EXPECT_EQ(snap_objects(state, t0, 4.4),
              (snap_result{ 4.5, snap_region{ rO, snap_edge::end } }));
    EXPECT_EQ(snap_objects(state, t0, 12.5).second, snap_point{ snap_none{} });
}

TEST_F(snapping, an_object_must_be_strictly_nearer_than_the_grid)
{
    // At 5.25 s the grid line is 5.5 s, 0.25 s away; rA ends 0.25 s away,
    // rD 0.1875 s away.
    EXPECT_EQ(on(d.track_ids({ 0 }), 5.25, quarter), grid_at(5.5, 2, 3.0));
    EXPECT_EQ(on(d.track_ids({ 2 }), 5.25, quarter),
              (snap_result{ 5.0625, snap_region{ rD, snap_edge::end } }));
}

TEST_F(snapping, without_a_grid_objects_within_one_quarter_count_in_seconds)
{
    auto const t2 = d.track_ids({ 2 });
    // rD ends at 5.0625 s: 0.875 s away it is taken, 1.125 s away it is not.
    EXPECT_EQ(on(t2, 5.9375, none), (snap_result{ 5.0625, snap_region{ rD, snap_edge::end } }));
    EXPECT_EQ(on(t2, 6.1875, none), (snap_result{ 6.1875, snap_none{} }));
    EXPECT_EQ(snap(quarter, state, t2, 5.9375, true), (snap_result{ 5.9375, snap_none{} }));
    EXPECT_EQ(snap(quarter, timeline_state{}, t2, 5.9375), (snap_result{ 5.9375, snap_none{} }));
}

TEST_F(snapping, a_moved_selection_never_snaps_to_itself)
{
    auto const a_pick = pick_timeline(d.a, state.items, 1, 0, 0);
    auto const moved = selection{ to_region_selection({ a_pick }) };
    // Moved by 0.3 s the start lies 0.3 s from rA's own start and from rO's
    // end; rA, a candidate of the item itself, would win the tie, but it has
    // been taken out.
    auto const [delta, point] = snap_selection(d.a, none, state, moved, 0.3, 0);
    EXPECT_NEAR(delta, 0.0, 1e-12);
    EXPECT_EQ(point.second, (snap_point{ snap_region{ rO, snap_edge::end } }));
    EXPECT_EQ(snap_selection(d.a, none, state, moved, 0.3, 0, true),
              (selection_snap_result{ 0.3, { 0.3, snap_none{} } }));
}

TEST_F(snapping, a_moved_selection_end_snaps_only_when_nearer_than_its_start)
{
    auto const b_pick = pick_timeline(d.a, state.items, 1, 0, 2);
    auto const moved = selection{ to_region_selection({ b_pick }) };
    // rB (7..7.25 s) moved by -1.4 s: the start at 5.6 s is 0.6 s past rA's
    // end, the end at 5.85 s 0.1 s past rE's start.
    auto const [delta, point] = snap_selection(d.a, none, state, moved, -1.4, 0);
    EXPECT_NEAR(delta, -1.5, 1e-12);
    EXPECT_EQ(point.second, (snap_point{ snap_region{ rE, snap_edge::start } }));
    // Moved by -2.05 s: the start at 4.95 s is 0.05 s before rA's end, and
    // the end at 5.2 s is 0.2 s after it.
    auto const [start_delta, start_point] = snap_selection(d.a, none, state, moved, -2.05, 0);
    EXPECT_NEAR(start_delta, -2.0, 1e-12);
    EXPECT_EQ(start_point.second, (snap_point{ snap_region{ rA, snap_edge::end } }));
    // Two tracks down rE is not on the way, but rD is.
    auto const [shifted_delta, shifted_point] = snap_selection(d.a, none, state, moved, -1.4, 2);
    EXPECT_NEAR(shifted_delta, -2.0 + 0.0625 + 0.0, 1e-12);
    EXPECT_EQ(shifted_point.second, (snap_point{ snap_region{ rD, snap_edge::end } }));
}

TEST_F(snapping, cutting_for_snap_takes_the_selection_out_of_arrangement_and_items)
{
    auto const a_pick = pick_timeline(d.a, state.items, 1, 0, 0);
    auto const [a, cut] =
      cut_selection_for_snap(d.a, state, selection{ to_region_selection({ a_pick }) });
    EXPECT_EQ(a.sections.at(document::sec(2)).regions[d.tracks[0]].size(), 2u);
    ASSERT_EQ(cut.items.size(), 3u);
    EXPECT_EQ(cut.items[1].lanes[d.tracks[0]].size(), 2u);
    EXPECT_EQ(cut.items[0], state.items[0]);
    EXPECT_EQ(cut.curr.size(), 3u);
    auto const [same, same_state] = cut_selection_for_snap(d.a, state, selection{ cursor{} });
    EXPECT_EQ(same, d.a);
    EXPECT_EQ(same_state.items, state.items);
}

TEST_F(snapping, a_click_through_the_editor_lands_on_a_grid_line)
{
    editor e;
    e.timeline = state;
    e.view.grid_division = quarter;
    auto const clicked =
      update(e, selection_action{ select_time_point_action{ d.tracks[1], 0.74, false } }, d.a);
    EXPECT_EQ(clicked.selection, (selection{ cursor{ d.track_ids({ 1 }), at(1, 0, 1.0), 1 } }));
    auto const exact =
      update(e, selection_action{ select_time_point_action{ d.tracks[1], 0.74, true } }, d.a);
    EXPECT_NEAR(std::get<cursor>(exact.selection).time.beats, 1.48, 1e-12);
}

} // namespace
} // namespace zan::model
