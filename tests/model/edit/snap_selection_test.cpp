#include "model/edit/snap_selection.hpp"

#include "model/edit/pick_order.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "tests/model/editor/snapping_fixture.hpp"

#include <gtest/gtest.h>

namespace zan::model {
namespace {

using test::document;
using test::snapping;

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

} // namespace
} // namespace zan::model
