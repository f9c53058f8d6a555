/*
 * Checks dragging picked regions in time and across tracks, both as a move and as a copy. A drag
 * is given as two times and two tracks, and only their differences move the regions, which keep
 * their places relative to each other. Regions pushed before the start or above the first track
 * are cut or lost, and the selection afterwards holds those that remain. Starts are compared in
 * beats, two per second at the fixture's tempo, while lengths and drag distances are in seconds.
 */
#include "model/edit/move_regions.hpp"

#include "tests/model/edit/lane_fixture.hpp"
#include "tests/model/edit/region_ops_fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zan::model {
namespace {

using test::document;

// Section 1 (item 0, 0..4 s): r1 on track 0 at 1 s lasting 2 s, r2 on
// track 1 at 0 s lasting 0.5 s.
struct moving : test::region_ops
{
    // The base class is built before these members, so d is ready for them. r1 covers beats 2 to
    // 6, r2 beats 0 to 1.
    region_id r1 = d.add_region(1, 0, 2.0, 2.0, 1);
    region_id r2 = d.add_region(1, 1, 0.0, 0.5, 2);

    moving() { refresh(); }

    region_selection both() const { return picked({ pick(0, 0, 0), pick(0, 1, 0) }); }

    std::pair<arrangement, editor> move(region_selection const& s,
                                        double seconds,
                                        std::int64_t from_track,
                                        std::int64_t to_track,
                                        bool no_snap = true,
                                        bool copy = false) const
    {
        // The drag begins at 1 s, so `seconds` is the distance moved and may be negative.
        return move_regions(d.a, e, s, 1.0, 1.0 + seconds, from_track, to_track, no_snap, copy);
    }

    std::set<region_id> selected(editor const& after) const
    {
        std::set<region_id> ids;
        for (auto const& p : std::get<region_selection>(after.selection).regions)
            ids.insert(p.region_id);
        return ids;
    }
};

TEST_F(moving, a_zero_move_without_snapping_puts_everything_back)
{
    auto const [a, after] = move(both(), 0.0, 2, 2);
    // Comparing whole arrangements also covers the generator: a move that changes nothing must not
    // draw an id.
    EXPECT_EQ(a, d.a);
    EXPECT_EQ(after.selection, selection{ both() });
    EXPECT_EQ(after.view.last_snap.second, snap_point{ snap_none{} });
}

TEST_F(moving, a_copy_without_offset_replaces_each_region_by_its_copy)
{
    // Copies draw in deletion order: track 0 (r1) before track 1.
    auto const ids = test::drawn_ids(d.a.generator, 2);
    auto const [a, after] = move(both(), 0.0, 0, 0, true, true);
    // Apart from the id a copy equals its original, and since it lands on the same place it leaves
    // nothing of the original in the lane.
    auto expected1 = d.a.sections.at(document::sec(1)).regions[track(0)][0];
    expected1.id = ids[0];
    auto expected2 = d.a.sections.at(document::sec(1)).regions[track(1)][0];
    expected2.id = ids[1];
    EXPECT_EQ(lane_of(a, 1, 0), lane{ expected1 });
    EXPECT_EQ(lane_of(a, 1, 1), lane{ expected2 });
    EXPECT_EQ(a.generator, test::advanced(d.a.generator, 2));
    EXPECT_EQ(selected(after), (std::set<region_id>{ ids[0], ids[1] }));
}

TEST_F(moving, left_past_the_start_cuts_at_0_s_or_drops)
{
    // r1 would start at -0.5 s: it keeps its last 1.5 s; r2 would end at -1 s.
    auto const [a, after] = move(both(), -1.5, 0, 0);
    auto const l = lane_of(a, 1, 0);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].id, r1);
    EXPECT_EQ(l[0].start_time, 0.0);
    EXPECT_EQ(l[0].duration_raw, 1.5);
    // The 0.5 s cut off the front are skipped in the audio too, so the rest plays as before.
    EXPECT_EQ(l[0].buffer_start, 0.5);
    EXPECT_TRUE(lane_of(a, 1, 1).empty());
    EXPECT_EQ(selected(after), std::set<region_id>{ r1 });
}

TEST_F(moving, rows_below_the_last_track_give_one_new_track_and_above_the_first_lose_regions)
{
    // Going from track 1 to 10 asks for nine tracks further down, yet one track is added, at index
    // 4, and the region lands there.
    auto const [down, below] = move(picked({ pick(0, 1, 0) }), 0.0, 1, 10);
    ASSERT_EQ(down.track_order.size(), 5u);
    EXPECT_EQ(lane_of(down, 1, 4).at(0).id, r2);
    EXPECT_TRUE(lane_of(down, 1, 1).empty());

    // One track up takes r1 from track 0 to -1, where it is lost, and r2 from track 1 to 0.
    auto const [up, above] = move(both(), 0.0, 1, 0);
    EXPECT_EQ(up.track_order.size(), 4u);
    ASSERT_EQ(lane_of(up, 1, 0).size(), 1u);
    EXPECT_EQ(lane_of(up, 1, 0)[0].id, r2);
    EXPECT_TRUE(lane_of(up, 1, 1).empty());
    EXPECT_EQ(selected(above), std::set<region_id>{ r2 });
}

TEST_F(moving, of_two_overlapping_moved_regions_the_later_clears_the_earlier)
{
    // On track 2, a (beats 0..4) is cut short by b (beats 2..6); moved 1 s
    // later, b starts at beat 4 and takes the rest of a.
    auto const a_id = d.add_region(1, 2, 0.0, 2.0, 5);
    auto const b_id = d.add_region(1, 2, 2.0, 2.0, 6);
    refresh();
    auto const [a, after] = move(picked({ pick(0, 2, 0), pick(0, 2, 1) }), 1.0, 2, 2);
    auto const l = lane_of(a, 1, 2);
    ASSERT_EQ(l.size(), 2u);
    // The move takes a to beats 2 to 6 and b to beats 4 to 8, so a keeps its first 2 beats, which
    // is 1 s.
    EXPECT_EQ(l[0].id, a_id);
    EXPECT_EQ(l[0].start_time, 2.0);
    EXPECT_EQ(l[0].duration_raw, 1.0);
    EXPECT_EQ(l[1].id, b_id);
    EXPECT_EQ(l[1].start_time, 4.0);
    EXPECT_EQ(l[1].duration_raw, 2.0);
}

TEST_F(moving, snapping_moves_by_the_snapped_offset_and_records_it)
{
    // r2 dragged 0.9 s: the nearest grid line (0.5 s steps) is 1 s.
    auto const [a, after] = move(picked({ pick(0, 1, 0) }), 0.9, 1, 1, false);
    // The recorded offset is the snapped 1 s and not the dragged 0.9 s; the grid line is beat 2 of
    // section 1.
    EXPECT_EQ(after.view.last_snap, (snap_result{ 1.0, snap_grid{ document::sec(1), 2.0 } }));
    EXPECT_EQ(lane_of(a, 1, 1).at(0).start_time, 2.0);
}

TEST_F(moving, a_stale_pick_fails)
{
    auto stale = pick(0, 0, 0);
    // The position still points at r1, but the id does not match, and this must fail for a move
    // and for a copy alike.
    stale.region_id = test::id<region_id>(99);
    EXPECT_THROW(move(picked({ stale }), 0.0, 0, 0), std::runtime_error);
    EXPECT_THROW(move(picked({ stale }), 0.0, 0, 0, true, true), std::runtime_error);
}

} // namespace
} // namespace zan::model
