/*
 * Checks where a time lands when it is snapped to grid lines, to item and region edges, or to
 * whichever of the two is nearer. The grid and the objects are tested alone first, then together
 * through snap, and last through an editor update that turns a click into a cursor. A result pairs
 * the time with the point that caused it, so two edges at the same time can still be told apart.
 */
#include "model/editor/snap.hpp"

#include "model/editor/editor.hpp"
#include "tests/model/editor/snapping_fixture.hpp"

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
using test::snapping;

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
    // Lines are counted from the start of an item, half a second per beat. 0.75 s is beat 1.5 and
    // goes to 2; -0.25 s is beat -0.5 and goes to -1. 13.3 s is past the end, so it counts from
    // item 2 at 8 s: beat 10.6 goes to 11. The last row names item 0, which gives beat 10 although
    // 5 s lies in item 1.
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
    // 7.9 s lies in item 1, so the boundary at 8 s is reported as the end of section 2, not the
    // start of section 3.
    EXPECT_EQ(snap_objects(state, {}, 7.9), section_edge(8.0, 2, snap_edge::end));
    // rE starts 0.1 s after 5.65 s and so is no candidate; rA's end is.
    EXPECT_EQ(snap_objects(state, t0, 5.65),
              (snap_result{ 5.0, snap_region{ rA, snap_edge::end } }));
    EXPECT_EQ(snap_objects(state, t0, 5.2),
              (snap_result{ 5.0, snap_region{ rA, snap_edge::end } }));
    // Track 1 has no regions, so only item edges are left, as with no tracks: 4 s is 1.2 s away
    // and 8 s is 2.8 s away.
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
    // The true flag turns snapping off even though a grid line is near.
    EXPECT_EQ(snap(quarter, state, t2, 5.9375, true), (snap_result{ 5.9375, snap_none{} }));
    EXPECT_EQ(snap(quarter, timeline_state{}, t2, 5.9375), (snap_result{ 5.9375, snap_none{} }));
}

TEST_F(snapping, a_click_through_the_editor_lands_on_a_grid_line)
{
    editor e;
    e.timeline = state;
    e.view.grid_division = quarter;
    // 0.74 s is beat 1.48, which rounds to beat 1. With the flag set the beat stays 1.48, compared
    // with a tolerance because it is computed from a decimal fraction.
    auto const clicked =
      update(e, selection_action{ select_time_point_action{ d.tracks[1], 0.74, false } }, d.a);
    EXPECT_EQ(clicked.selection, (selection{ cursor{ d.track_ids({ 1 }), at(1, 0, 1.0), 1 } }));
    auto const exact =
      update(e, selection_action{ select_time_point_action{ d.tracks[1], 0.74, true } }, d.a);
    EXPECT_NEAR(std::get<cursor>(exact.selection).time.beats, 1.48, 1e-12);
}

} // namespace
} // namespace zan::model
