/*
 * Drags the audio, the start or the end of picked regions and checks how far each may go, what
 * happens to neighbours and fades, and which picks fail. Each drag takes the state before the
 * gesture plus the press and current times in seconds, and returns a new arrangement and editor,
 * so a test can try several distances from the same fixture. The difference between the two times
 * is what moves the edge. The last test places already changed regions directly into lanes.
 */
#include "model/edit/region_edge_drags.hpp"

#include "model/edit/pick_order.hpp"
#include "tests/model/edit/region_ops_fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace zan::model {
namespace {

using test::document;

// Track 0 of section 1 (item 0; one beat is 0.5 s): r1 from 2 s for 1 s
// with buffer_start 3 s; audio 1 is 10 s long. Regions added by the tests
// on track 1 use audio 2 (10 s) unless they say otherwise; audio 9 is
// still loading.
struct edge_drags : test::region_ops
{
    region_id r1 = d.add_region(1, 0, 4.0, 1.0, 1);
    audio_cache cache = test::cache_of({ { test::id<audio_file_id>(1), test::silence(10.0) },
                                         { test::id<audio_file_id>(2), test::silence(10.0) },
                                         { test::id<audio_file_id>(9), audio_data_loading{} } });

    edge_drags()
    {
        change(1, 0, 0, [](region r) {
            r.buffer_start = 3.0;
            return r;
        });
    }

    // Adds region n to track 1 and returns it as stored after the changes. The number n must be
    // unused on that lane, and 9 stands for the audio that is still loading.
    region on_track_1(double beats, double seconds, std::uint64_t n, double buffer_start)
    {
        d.add_region(1, 1, beats, seconds, n);
        auto const l = d.a.sections.at(document::sec(1)).regions[track(1)];
        std::size_t i = 0;
        // The lane is ordered by start, so the new region need not be the last and is looked up by
        // id. The loop has no end check and relies on the region having just been added.
        while (l[i].id != test::id<region_id>(n))
            ++i;
        change(1, 1, i, [&](region r) {
            r.buffer_start = buffer_start;
            r.audio_id = test::id<audio_file_id>(n == 9 ? 9 : 2);
            return r;
        });
        return lane_of(d.a, 1, 1)[i];
    }

    region_selection on(std::vector<timeline_pick> const& picks) const { return picked(picks); }

    region audio(region_selection const& s, double moved, bool no_snap = true) const
    {
        auto const [a, after] = drag_region_audio(d.a, e, s, 1.0, 1.0 + moved, no_snap, cache);
        return lane_of(a, 1, 0)[0];
    }

    region_selection first() const { return on({ pick(0, 0, 0) }); }
};

TEST_F(edge_drags, the_audio_slides_under_the_region_within_the_audio)
{
    // Moving the audio right by 1 s makes the region begin 1 s earlier in it: 3 - 1 = 2. A move of
    // 5 s would give -2 and stops at 0; far to the left the limit is 10 - 1 = 9, where the
    // region's last second still has audio.
    EXPECT_EQ(audio(first(), 1.0).buffer_start, 2.0);
    EXPECT_EQ(audio(first(), 5.0).buffer_start, 0.0);
    EXPECT_EQ(audio(first(), -100.0).buffer_start, 9.0);
    auto const slid = audio(first(), 1.0);
    EXPECT_EQ(slid.start_time, 4.0);
    EXPECT_EQ(slid.duration_raw, 1.0);

    auto const [a, after] = drag_region_audio(d.a, e, first(), 1.0, 2.0, true, cache);
    EXPECT_EQ(after.selection, selection{ first() });
    EXPECT_EQ(after.view.last_snap.second, snap_point{ snap_none{} });
}

TEST_F(edge_drags, audio_shorter_than_the_region_keeps_buffer_start_at_0)
{
    change(1, 0, 0, [](region r) {
        r.duration_raw = 12.0;
        r.buffer_start = 0.0;
        return r;
    });
    // The latest possible buffer_start would be 10 - 12 = -2, so the lower limit of 0 has to win
    // over it.
    EXPECT_EQ(audio(first(), -1.0).buffer_start, 0.0);
}

TEST_F(edge_drags, the_audio_drag_passes_over_unloaded_audio_and_slides_a_twice_picked_region_once)
{
    change(1, 0, 0, [](region r) {
        r.audio_id = test::id<audio_file_id>(9);
        return r;
    });
    EXPECT_EQ(audio(first(), 1.0).buffer_start, 3.0);

    change(1, 0, 0, [](region r) {
        r.audio_id = test::id<audio_file_id>(1);
        return r;
    });
    d.set_timeline({ 1, 2, 1 });
    refresh();
    // Items 0 and 2 play the same section, so both picks mean one region. Sliding it for each pick
    // would give 1.0 instead of 2.0.
    EXPECT_EQ(audio(on({ pick(0, 0, 0), pick(2, 0, 0) }), 1.0).buffer_start, 2.0);
}

TEST_F(edge_drags, an_audio_drag_passes_over_picks_of_missing_sections_and_lanes)
{
    auto gone = pick(0, 0, 0);
    gone.section_id = document::sec(9);
    // Section 1 has no lane for track 3. Like the missing section this is passed over, whereas an
    // index past the end of an existing lane is an error, as the next test shows.
    auto no_lane = pick(0, 0, 0);
    no_lane.track_id = track(3);
    auto const [a, after] = drag_region_audio(d.a, e, on({ gone, no_lane }), 1.0, 2.0, true, cache);
    EXPECT_EQ(a, d.a);
}

TEST_F(edge_drags, an_audio_drag_pick_past_its_lane_fails)
{
    auto stale = pick(0, 0, 0);
    stale.region_index = 4;
    try {
        audio(on({ stale }), 1.0);
        ADD_FAILURE() << "no error";
    } catch (std::out_of_range const& x) {
        EXPECT_EQ(std::string{ x.what() }, "out of range");
    }
}

TEST_F(edge_drags, the_start_moves_with_the_audio_in_place_and_keeps_0_01_beat)
{
    auto const r = on_track_1(4.0, 1.0, 5, 0.2);
    change(1, 1, 0, [](region x) {
        x.fade_in_duration = 0.5;
        x.fade_out_duration = 0.3;
        return x;
    });
    auto const start = [&](double moved) {
        auto const [a, after] =
          drag_region_start(d.a, e, on({ pick(0, 1, 0) }), 1.0, 1.0 + moved, true);
        // The expected pick is read from the new arrangement, so the selection has to follow the
        // region to its new start.
        EXPECT_EQ(after.selection,
                  selection{ on({ pick_timeline(a, e.timeline.items, 0, 1, 0) }) });
        return lane_of(a, 1, 1).at(0);
    };
    // Only 0.2 s of audio lies before it.
    auto const left = start(-0.5);
    EXPECT_EQ(left.id, r.id);
    // The drag asks for 0.5 s but only 0.2 s, or 0.4 beat, is there: the start goes from beat 4 to
    // 3.6 and the length grows from 1.0 to 1.2 s, leaving the end in place.
    EXPECT_NEAR(left.start_time, 3.6, 1e-12);
    EXPECT_EQ(left.buffer_start, 0.0);
    EXPECT_NEAR(left.duration_raw, 1.2, 1e-12);
    // Past the end: 0.01 beat (0.005 s) ending where it ended.
    auto const past = start(5.0);
    EXPECT_NEAR(past.duration_raw, 0.005, 1e-12);
    EXPECT_NEAR(past.start_time, 5.99, 1e-12);
    // The start moved by 1 - 0.005 = 0.995 s, and the audio position moves with it: 0.2 + 0.995 =
    // 1.195.
    EXPECT_NEAR(past.buffer_start, 1.195, 1e-12);
    // When the fades no longer fit, the one at the dragged edge keeps what room there is and the
    // other gets the rest, here nothing.
    EXPECT_NEAR(past.fade_in_duration, 0.005, 1e-12);
    EXPECT_EQ(past.fade_out_duration, 0.0);
}

TEST_F(edge_drags, a_start_dragged_over_the_left_neighbour_trims_it)
{
    auto const neighbour = on_track_1(0.0, 2.0, 4, 0.0);
    on_track_1(4.0, 1.0, 5, 3.0);
    auto const [a, after] = drag_region_start(d.a, e, on({ pick(0, 1, 1) }), 1.0, 0.5, true);
    auto const l = lane_of(a, 1, 1);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].id, neighbour.id);
    // The start moves 0.5 s left, from beat 4 to 3, and the neighbour, which ended at beat 4,
    // loses that half second.
    EXPECT_EQ(l[0].duration_raw, 1.5);
    EXPECT_EQ(l[1].start_time, 3.0);
}

TEST_F(edge_drags, the_end_stops_at_the_audio_and_cuts_the_fades)
{
    // 4 s from buffer_start 8 on 10 s of audio.
    on_track_1(0.0, 4.0, 5, 8.0);
    change(1, 1, 0, [](region r) {
        r.fade_in_duration = 1.0;
        r.fade_out_duration = 3.0;
        return r;
    });
    auto const [a, after] = drag_region_end(d.a, e, on({ pick(0, 1, 0) }), 1.0, 2.0, true, cache);
    auto const r = lane_of(a, 1, 1).at(0);
    // The drag asks for 5 s, but from 8 s on only 2 s of audio remain, so the region gets shorter
    // although its end was pulled right.
    EXPECT_EQ(r.duration_raw, 2.0);
    // Here the fade-out is at the dragged edge and is served first: 3 s is cut to the full 2 s,
    // which leaves 0 for the fade-in.
    EXPECT_EQ(r.fade_out_duration, 2.0);
    EXPECT_EQ(r.fade_in_duration, 0.0);
    EXPECT_EQ(after.selection, selection{ on({ pick_timeline(a, e.timeline.items, 0, 1, 0) }) });
}

TEST_F(edge_drags, an_end_past_the_audio_start_leaves_0_01_beat_and_unloaded_audio_keeps_its_length)
{
    on_track_1(0.0, 1.0, 5, 12.0);
    on_track_1(4.0, 1.0, 9, 0.0);
    auto const [a, after] =
      drag_region_end(d.a, e, on({ pick(0, 1, 0), pick(0, 1, 1) }), 1.0, 1.5, true, cache);
    auto const l = lane_of(a, 1, 1);
    ASSERT_EQ(l.size(), 2u);
    // This region begins 2 s after its audio ends, so the room is negative and the shortest length
    // applies: 0.01 beat, or 0.005 s. The other pick has no known audio length to stop at and is
    // left as it was.
    EXPECT_NEAR(l[0].duration_raw, 0.005, 1e-12);
    EXPECT_EQ(l[1].duration_raw, 1.0);
}

TEST_F(edge_drags, an_end_over_the_next_region_trims_or_removes_it)
{
    on_track_1(0.0, 1.0, 5, 0.0);
    auto const next = on_track_1(4.0, 1.0, 6, 0.0);
    auto const end = [&](double moved) {
        return lane_of(
          drag_region_end(d.a, e, on({ pick(0, 1, 0) }), 1.0, 1.0 + moved, true, cache).first,
          1,
          1);
    };
    auto const trimmed = end(1.5);
    ASSERT_EQ(trimmed.size(), 2u);
    EXPECT_EQ(trimmed[1].id, next.id);
    // The dragged end reaches 2.5 s, which is beat 5. The next region loses its first 0.5 s, and
    // its buffer_start rises by as much so that the rest sounds at the same time as before.
    EXPECT_EQ(trimmed[1].start_time, 5.0);
    EXPECT_EQ(trimmed[1].duration_raw, 0.5);
    EXPECT_EQ(trimmed[1].buffer_start, 0.5);
    // With 3 s more the region ends at beat 8, past the neighbour's end at beat 6, so nothing of
    // the neighbour is left.
    auto const removed = end(3.0);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].duration_raw, 4.0);
}

TEST_F(edge_drags, a_snapped_end_lands_on_the_grid_and_is_recorded)
{
    // r1 ends at 3 s; dragged 0.9 s it ends near the grid line at 4 s.
    auto const [a, after] = drag_region_end(d.a, e, first(), 1.0, 1.9, false, cache);
    // The end would come to 3.9 s and is pulled to 4 s. As the region starts at 2 s, its length
    // becomes 2 s.
    EXPECT_EQ(lane_of(a, 1, 0).at(0).duration_raw, 2.0);
    EXPECT_EQ(after.view.last_snap, (snap_result{ 4.0, snap_grid{ document::sec(1), 8.0 } }));
}

TEST_F(edge_drags, a_pick_of_an_item_no_longer_on_the_timeline_fails)
{
    auto stale = pick(0, 0, 0);
    stale.item_index = 7;
    for (bool end : { false, true }) {
        try {
            if (end)
                drag_region_end(d.a, e, on({ stale }), 1.0, 2.0, true, cache);
            else
                drag_region_start(d.a, e, on({ stale }), 1.0, 2.0, true);
            ADD_FAILURE() << "no error";
        } catch (std::out_of_range const& x) {
            // Both drags fail at the item lookup. The text differs from the "out of range" that an
            // index past its lane gives.
            EXPECT_EQ(std::string{ x.what() }, "index out of range");
        }
    }
}

TEST_F(edge_drags, a_step_depends_only_on_the_state_before_the_gesture)
{
    auto const step = [&](double to) { return drag_region_start(d.a, e, first(), 1.0, to, false); };
    // The steps in between run on the unchanged d.a and e, so with snapping on the same target
    // must give the same arrangement and editor, wherever the pointer has been.
    auto const direct = step(0.4);
    step(2.2);
    step(-3.0);
    EXPECT_EQ(step(0.4), direct);
}

TEST_F(edge_drags, reverse_placing_clears_under_each_region_and_skips_what_it_cannot_place)
{
    // r1 goes to track 1 over the neighbour, and to section 2 on the same
    // track; a pick of a missing section and one without a region are
    // passed over.
    auto const neighbour = on_track_1(0.0, 2.0, 4, 0.0);
    auto moved = d.a.sections.at(document::sec(1)).regions[track(0)][0];
    moved.start_time = 2.0;
    auto other = moved;
    other.id = test::id<region_id>(8);
    auto p = pick(0, 0, 0);
    p.track_id = track(1);
    // Each pick says where to place a region and its region_id says which one of the table;
    // unknown has a valid place but an id the table does not hold.
    auto q = p;
    q.item_index = 1;
    q.section_id = document::sec(2);
    q.region_id = other.id;
    auto gone = p;
    gone.section_id = document::sec(9);
    auto unknown = q;
    unknown.region_id = test::id<region_id>(77);
    auto const a = place_regions_reverse(
      d.a, e, region_table{ moved, other }, sort_picks_to_delete({ p, q, gone, unknown }));
    auto const l = lane_of(a, 1, 1);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].id, neighbour.id);
    // The neighbour lasted until 2 s and the placed region starts at beat 2, or 1 s, so the
    // neighbour is cut to 1 s before the region goes in.
    EXPECT_EQ(l[0].duration_raw, 1.0);
    EXPECT_EQ(l[1], moved);
    EXPECT_EQ(lane_of(a, 2, 1), lane{ other });
}

} // namespace
} // namespace zan::model
