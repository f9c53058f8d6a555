/*
 * Checks how regions leave and enter an arrangement: the orders in which picks are handled,
 * copying and cutting into a region table plus picks, and placing these again at an offset in
 * seconds and tracks. Copy and cut return regions by id together with picks that say where they
 * came from; place_regions takes both and returns the new arrangement with picks for what it
 * placed. Starts are in beats within an item while offsets and durations are in seconds, so at 120
 * bpm an offset of 1.5 s moves a start by 3 beats.
 */
#include "model/edit/pick_order.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/take_regions.hpp"

#include "model/timeline/timeline_pick.hpp"
#include "tests/model/edit/lane_fixture.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;
using test::document;

// Error has to be named by the caller. An exception of another type is not caught here and reaches
// the test framework, which fails the test.
template<typename Error, typename F>
void expect_error(F&& f, std::string const& text)
{
    try {
        f();
        ADD_FAILURE() << "no error, expected " << text;
    } catch (Error const& e) {
        EXPECT_EQ(std::string{ e.what() }, text);
    }
}

// Builds a pick without any document; ids and end keep their defaults, and the tests set the ids
// they need.
timeline_pick pick_at(std::uint64_t item, std::int64_t track, std::uint64_t index, double start)
{
    timeline_pick p;
    p.item_index = item;
    p.track_index = track;
    p.region_index = index;
    p.start = start;
    return p;
}

TEST(pick_orders, insertion_groups_tracks_by_unsigned_id_and_orders_by_time)
{
    // The first word decides, although low has the larger second word. Read as signed, the top bit
    // of high would make it negative and sort it first.
    auto const low = track_id{ util::uuid{ { 1, std::numeric_limits<std::uint64_t>::max() } } };
    auto const high = track_id{ util::uuid{ { 0x8000000000000000u, 0 } } };
    document d{ 1, 2 };
    d.set_timeline({ 1, 2 });
    auto const items = d.timeline().items;
    auto p = [&](track_id t, std::uint64_t item, double start) {
        auto x = pick_at(item, 0, 0, start);
        x.track_id = t;
        return x;
    };
    // Item 1 starts at 4 s; beat 6 of item 0 is 3 s.
    auto const sorted = sort_picks_to_insert(
      items, { p(high, 0, 0.0), p(low, 1, 0.0), p(low, 0, 6.0), p(high, 1, 1.0) });
    EXPECT_EQ(sorted,
              (pick_vector{ p(low, 0, 6.0), p(low, 1, 0.0), p(high, 0, 0.0), p(high, 1, 1.0) }));
}

TEST(pick_orders, deletion_takes_later_items_then_tracks_then_later_lane_positions)
{
    auto const a = document::sec(1);
    // The track index is 0 in all of these picks, so the order between tracks comes from the track
    // id.
    auto p = [&](std::uint64_t item, std::uint64_t track, std::uint64_t index) {
        auto x = pick_at(item, 0, index, 0.0);
        x.track_id = test::id<track_id>(track);
        x.section_id = a;
        return x;
    };
    // Within a lane the higher index comes first, so that removing one region does not shift the
    // indices of those still to be removed.
    auto const sorted =
      sort_picks_to_delete({ p(0, 1, 0), p(1, 2, 0), p(1, 1, 0), p(1, 1, 3), p(0, 1, 1) });
    EXPECT_EQ(sorted, (pick_vector{ p(1, 1, 3), p(1, 1, 0), p(1, 2, 0), p(0, 1, 1), p(0, 1, 0) }));
}

TEST(pick_orders, a_region_selection_keeps_the_last_pick_per_region_and_item)
{
    // first and later share region and item, so they collide and the later start of 2.0 stays. The
    // third differs only in its item and is kept as an entry of its own.
    auto first = pick_at(0, 0, 0, 1.0);
    first.region_id = test::id<region_id>(5);
    auto later = first;
    later.start = 2.0;
    auto other_item = first;
    other_item.item_index = 1;
    auto const selection = to_region_selection({ first, later, other_item });
    EXPECT_EQ(selection.regions.size(), 2u);
    EXPECT_EQ(selection.regions.at({ first.region_id, 0 }).start, 2.0);
    auto const back = to_pick_vector(selection);
    EXPECT_EQ(to_region_selection(back), selection);
}

TEST(pick_orders, finding_a_region_trusts_its_index_then_searches_from_the_back)
{
    // Id 1 appears twice on purpose, to show which one is found.
    auto const l = test::make_lane({ { 1, 0.0, 1.0 }, { 2, 2.0, 1.0 }, { 1, 4.0, 1.0 } });
    auto find = [&](int id, std::uint64_t index) {
        auto p = pick_at(0, 0, index, 0.0);
        p.region_id = test::original_id(id);
        return find_region_for_remove(l, p);
    };
    EXPECT_EQ(find(1, 0), 0);
    // Index 1 holds id 2, so the search runs from the back and meets id 1 at position 2 before the
    // one at 0. An index past the end, as in the next case, also falls back to the search.
    EXPECT_EQ(find(1, 1), 2);
    EXPECT_EQ(find(2, 7), 1);
    EXPECT_EQ(find(3, 1), -1);
    EXPECT_EQ(find_region_for_remove(lane{}, pick_at(0, 0, 0, 0.0)), -1);
}

// Timeline 1 2 1 of 4 s items at 120 bpm (one beat is 0.5 s), four tracks.
// Section 1: r1 at beat 0 (1 s) and r3 at beat 4 (0.5 s) on track 0, r2 at
// beat 2 (2 s) on track 1.
struct regions_in_transit : ::testing::Test
{
    document d{ 4, 3 };
    // Members are initialised in this order, so r1 gets index 0 and r3 index 1 in the lane of
    // track 0.
    region_id r1 = d.add_region(1, 0, 0.0, 1.0, 1);
    region_id r3 = d.add_region(1, 0, 4.0, 0.5, 3);
    region_id r2 = d.add_region(1, 1, 2.0, 2.0, 2);
    timeline_state state;
    editor e;

    regions_in_transit()
    {
        // Gives r1 values that differ from the defaults, so a copy that loses a field shows up.
        // This relies on the first lane in map order being that of track 0.
        d.a.sections = d.a.sections.update(document::sec(1), [](section s) {
            auto const t = s.regions.begin()->first;
            s.regions = s.regions.set(t, s.regions[t].update(0, [](region r) {
                r.fade_in_duration = 0.25;
                r.fade_out_duration = 0.5;
                r.gain = 0.5f;
                r.group = { false, 4 };
                r.probability = 50.0f;
                return r;
            }));
            return s;
        });
        // Section 1 appears as items 0 and 2, so one stored region can be picked in two places.
        // The timeline is generated only after all regions are in.
        d.set_timeline({ 1, 2, 1 });
        state = d.timeline();
        e.timeline = state;
    }

    timeline_pick pick(std::uint64_t item, std::int64_t track, std::uint64_t index) const
    {
        return pick_timeline(d.a, state.items, item, track, index);
    }

    // Reads the fixture's own document, which the operations leave unchanged, so it still gives
    // the region as it was after a cut. An unknown id throws and ends the test.
    region original(region_id id) const
    {
        for (auto const& [track, l] : d.a.sections.at(document::sec(1)).regions)
            for (auto const& r : l)
                if (r.id == id)
                    return r;
        throw std::logic_error{ "no such region" };
    }

    lane lane_of(arrangement const& a, int section, int track) const
    {
        return a.sections.at(document::sec(section))
          .regions[a.track_order[static_cast<std::size_t>(track)]];
    }

    // Places into the uncut document, so the regions the picks came from are still in their lanes.
    std::pair<arrangement, pick_vector> place(pick_vector picks,
                                              region_table const& regions,
                                              double time_offset,
                                              std::int64_t track_offset) const
    {
        return place_regions(d.a, e, regions, std::move(picks), state, time_offset, track_offset);
    }
};

TEST_F(regions_in_transit, a_copy_keeps_every_field_but_the_id_and_its_place)
{
    auto engine = util::random_engine{ 3 };
    // Draws the ids ahead of time; copy_regions then has to draw the same ones from the engine, in
    // the order in which it handles the picks.
    auto const ids = test::drawn_ids(engine, 2);
    auto const [regions, picks] =
      copy_regions(d.a, to_region_selection({ pick(0, 0, 0), pick(2, 1, 0) }), engine);
    // Deletion order: item 2 first.
    ASSERT_EQ(picks.size(), 2u);
    // Item 2 is handled first and takes the first id. Apart from the region id, the picks still
    // describe the source.
    auto expected_second = pick(2, 1, 0);
    expected_second.region_id = ids[0];
    auto expected_first = pick(0, 0, 0);
    expected_first.region_id = ids[1];
    EXPECT_EQ(picks, (pick_vector{ expected_second, expected_first }));
    auto copy = original(r1);
    copy.id = ids[1];
    EXPECT_EQ(regions.at(ids[1]), copy);

    // Without an engine the ids come from the arrangement's own generator, so the returned
    // arrangement differs in its generator, advanced by one id, but not in its sections.
    auto const [a, same_regions, same_picks] =
      copy_regions(d.a, to_region_selection({ pick(0, 0, 0) }));
    EXPECT_EQ(a.sections, d.a.sections);
    EXPECT_EQ(a.generator, test::advanced(d.a.generator, 1));
}

TEST_F(regions_in_transit, copying_a_pick_that_does_not_match_fails)
{
    auto engine = util::random_engine{};
    auto copy_of = [&](timeline_pick p) {
        // The pick is captured by value because the returned function runs after copy_of's
        // parameter is gone.
        return [&, p] { copy_regions(d.a, to_region_selection({ p }), engine); };
    };
    auto wrong = pick(0, 0, 0);
    wrong.region_id = r3;
    expect_error<std::runtime_error>(copy_of(wrong), "bad region pick!!!");
    auto past = pick(0, 0, 0);
    // The lane of track 0 holds r1 and r3, so index 2 is the first one past its end.
    past.region_index = 2;
    expect_error<std::out_of_range>(copy_of(past), "out of range");
    auto no_lane = pick(0, 0, 0);
    no_lane.track_id = d.tracks[3];
    expect_error<std::out_of_range>(copy_of(no_lane), "key not found");
    auto no_section = pick(0, 0, 0);
    no_section.section_id = document::sec(9);
    expect_error<std::out_of_range>(copy_of(no_section), "key not found");
}

TEST_F(regions_in_transit, cutting_nothing_returns_the_selection)
{
    // With nothing to cut, the selection stays an empty region selection and does not become a
    // cursor.
    auto const empty = region_selection{};
    auto const cut = cut_regions(d.a, empty, state);
    EXPECT_EQ(cut.arrangement, d.a);
    EXPECT_TRUE(cut.regions.empty());
    EXPECT_TRUE(cut.picks.empty());
    EXPECT_EQ(cut.selection, selection{ empty });
}

TEST_F(regions_in_transit, cutting_picks_on_empty_lanes_leaves_a_cursor_at_the_earliest)
{
    // Track 2 has no lane in sections 1 and 2; the picks carry made-up ids.
    auto p = [&](std::uint64_t item, double start) {
        auto x = pick_at(item, 2, 0, start);
        x.track_id = d.tracks[2];
        x.section_id = state.items[item].section_id;
        x.region_id = test::id<region_id>(50 + item);
        return x;
    };
    auto const cut =
      cut_regions(d.a, to_region_selection({ p(2, 1.0), p(1, 3.0), p(0, 7.0) }), state);
    EXPECT_EQ(cut.arrangement, d.a);
    EXPECT_TRUE(cut.picks.empty());
    // Beat 7 of item 0 is 3.5 s and comes before beat 1 of item 2 at 9 s, so the earliest is
    // judged by time and not by beat. Picks on an empty lane are passed over without an error.
    EXPECT_EQ(cut.selection, (selection{ cursor{ d.track_ids({ 2 }), at(1, 0, 7.0), 2 } }));
}

TEST_F(regions_in_transit, a_region_picked_in_two_occurrences_is_removed_once)
{
    // Items 0 and 2 show the same section, so two of the picks mean the same stored r1. Item 2
    // comes first in deletion order, so its pick is returned and the one from item 0 is dropped
    // without an error.
    auto const cut =
      cut_regions(d.a, to_region_selection({ pick(0, 0, 0), pick(2, 0, 0), pick(0, 1, 0) }), state);
    EXPECT_EQ(lane_of(cut.arrangement, 1, 0), test::make_lane({}).push_back(original(r3)));
    EXPECT_TRUE(lane_of(cut.arrangement, 1, 1).empty());
    EXPECT_EQ(cut.picks, (pick_vector{ pick(2, 0, 0), pick(0, 1, 0) }));
    EXPECT_EQ(cut.regions.size(), 2u);
    EXPECT_EQ(cut.regions.at(r1), original(r1));
    // Beat 0 of item 0 comes from the dropped pick: of the picks that are returned, the earliest
    // starts at beat 2 of item 0.
    EXPECT_EQ(cut.selection, (selection{ cursor{ d.track_ids({ 0, 1 }), at(1, 0, 0.0), 0 } }));
}

TEST_F(regions_in_transit,
       cutting_a_region_missing_from_its_lane_fails_and_a_missing_section_is_skipped)
{
    // The lane of track 0 has regions but not this id, which is an error, unlike a pick on an
    // empty lane.
    auto wrong = pick(0, 0, 0);
    wrong.region_id = test::id<region_id>(77);
    expect_error<std::runtime_error>(
      [&] { cut_regions(d.a, to_region_selection({ wrong }), state); }, "bad region pick!!!");
    auto gone = pick(0, 0, 0);
    gone.section_id = document::sec(9);
    auto const cut = cut_regions(d.a, to_region_selection({ gone, pick(0, 1, 0) }), state);
    EXPECT_EQ(cut.picks, pick_vector{ pick(0, 1, 0) });
    EXPECT_EQ(lane_of(cut.arrangement, 1, 0), lane_of(d.a, 1, 0));
}

TEST_F(regions_in_transit, cut_selection_dispatches_on_the_kind)
{
    auto const c = cursor{ d.track_ids({ 0 }), at(1, 0, 1.0), 0 };
    auto const from_cursor = cut_selection(d.a, state, c);
    EXPECT_EQ(from_cursor.arrangement, d.a);
    EXPECT_EQ(from_cursor.selection, selection{ c });

    // Beats 0 to 4 cover r1 (0..2). r3 starts exactly at the end of the range, so it is not cut
    // and remains alone in the lane.
    auto const t =
      time_selection{ d.track_ids({ 0 }), at(1, 0, 0.0), at(1, 0, 4.0), at(1, 0, 0.0), 0 };
    auto const from_time = cut_selection(d.a, state, t);
    EXPECT_EQ(from_time.selection, selection{ t });
    EXPECT_EQ(from_time.picks.size(), 1u);
    EXPECT_EQ(lane_of(from_time.arrangement, 1, 0).size(), 1u);

    auto const from_regions = cut_selection(d.a, state, to_region_selection({ pick(0, 1, 0) }));
    EXPECT_TRUE(lane_of(from_regions.arrangement, 1, 1).empty());
}

TEST_F(regions_in_transit, placing_clears_what_the_region_covers_on_the_target_track)
{
    // r1 (2 beats) moves 1.5 s later and one track down, over beats 3..5 of
    // r2 (beats 2..6): r2 keeps beats 2..3 and a new piece keeps 5..6.
    auto const cut = cut_regions(d.a, to_region_selection({ pick(0, 0, 0) }), state);
    // The new piece of r2 takes the second of the two ids drawn; r1 and the left part of r2 keep
    // theirs.
    auto const ids = test::drawn_ids(cut.arrangement.generator, 2);
    auto const [a, picks] =
      place_regions(cut.arrangement, e, cut.regions, cut.picks, state, 1.5, 1);

    auto const l = lane_of(a, 1, 1);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].id, r2);
    EXPECT_EQ(l[0].duration_raw, 0.5);
    EXPECT_EQ(l[1].id, r1);
    EXPECT_EQ(l[1].start_time, 3.0);
    EXPECT_EQ(l[1].duration_raw, 1.0);
    EXPECT_EQ(l[2].id, ids[1]);
    EXPECT_EQ(l[2].start_time, 5.0);
    EXPECT_EQ(l[2].duration_raw, 0.5);
    // The piece starts at beat 5, 3 beats after r2 began, so it reads the audio from 1.5 s on.
    EXPECT_EQ(l[2].buffer_start, 1.5);
    EXPECT_EQ(lane_of(a, 1, 0).size(), 1u);

    auto expected = pick(0, 0, 0);
    expected.track_index = 1;
    expected.region_index = 1;
    expected.track_id = d.tracks[1];
    // Pick positions are in beats: 1.5 s is beat 3, and the region's 1 s adds 2 beats.
    expected.start = 3.0;
    expected.end = 5.0;
    EXPECT_EQ(picks, pick_vector{ expected });
    // Compared with the generator from before the cut, so cutting draws no ids and placing draws
    // two.
    EXPECT_EQ(a.generator, test::advanced(d.a.generator, 2));
}

TEST_F(regions_in_transit, a_start_just_before_an_item_end_lands_in_the_next_item)
{
    // 0.004 s is 0.008 beat, inside the 0.01-beat tolerance. Track 3 has no
    // lane; item 0, passed over, gets none.
    auto const cut = cut_regions(d.a, to_region_selection({ pick(0, 0, 0) }), state);
    auto const [a, picks] =
      place_regions(cut.arrangement, e, cut.regions, cut.picks, state, 3.996, 3);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].item_index, 1u);
    EXPECT_EQ(picks[0].section_id, document::sec(2));
    // The start is not moved to the item's edge: it stays 0.008 beat before beat 0 of item 1.
    EXPECT_NEAR(picks[0].start, -0.008, 1e-9);
    auto const l = lane_of(a, 2, 3);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NEAR(l[0].start_time, -0.008, 1e-9);
    EXPECT_FALSE(a.sections.at(document::sec(1)).regions.count(d.tracks[3]));
    // 0.006 s before the end stays in item 0.
    auto const [b, earlier] =
      place_regions(cut.arrangement, e, cut.regions, cut.picks, state, 3.994, 0);
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_EQ(earlier[0].item_index, 0u);
    // 3.994 s is beat 7.988, 0.012 beat before the end and so outside the tolerance.
    EXPECT_NEAR(earlier[0].start, 7.988, 1e-9);
}

TEST_F(regions_in_transit, a_region_moved_before_the_start_is_cut_at_0_s)
{
    // A copy is placed, so the region found at the front of the lane can be told from the original
    // r1 by its id.
    auto const copied =
      copy_regions(d.a, to_region_selection({ pick(0, 0, 0) }), e.timeline.generator);
    auto [regions, picks] = copied;
    auto const [a, placed] = place(picks, regions, -0.5, 0);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].start, 0.0);
    EXPECT_EQ(placed[0].end, 1.0);
    auto const r = a.sections.at(document::sec(1)).regions[d.tracks[0]][0];
    EXPECT_EQ(r.id, placed[0].region_id);
    EXPECT_EQ(r.start_time, 0.0);
    EXPECT_EQ(r.duration_raw, 0.5);
    // r1 would run from -0.5 to 0.5 s. The half before 0 s is lost, so the audio starts 0.5 s in.
    EXPECT_EQ(r.buffer_start, 0.5);
    EXPECT_EQ(r.fade_in_duration, 0.25);
    // With 0.5 s left and a fade-in of 0.25 s, there is room for only 0.25 s of the 0.5 s
    // fade-out.
    EXPECT_EQ(r.fade_out_duration, 0.25);

    // r3 (2..2.5 s) moved 2.25 s earlier keeps its last 0.25 s.
    auto const [b, later] = place({ pick(0, 0, 1) }, region_table{ original(r3) }, -2.25, 0);
    ASSERT_EQ(later.size(), 1u);
    auto const cut = lane_of(b, 1, 0)[0];
    EXPECT_EQ(cut.id, r3);
    EXPECT_EQ(cut.start_time, 0.0);
    EXPECT_EQ(cut.duration_raw, 0.25);
    EXPECT_EQ(cut.buffer_start, 0.25);
}

TEST_F(regions_in_transit, picks_that_cannot_be_placed_are_dropped)
{
    auto regions = region_table{ original(r1), original(r3), original(r2) };
    auto const p1 = pick(0, 0, 0); // 0..1 s
    auto const p3 = pick(0, 0, 1); // 2..2.5 s
    auto const p2 = pick(0, 1, 0); // 1..3 s

    // Wholly before the start, and ending exactly at 0 s.
    auto const [before, none_before] = place({ p1, p3 }, regions, -2.5, 0);
    EXPECT_TRUE(none_before.empty());
    EXPECT_EQ(before, d.a);

    // The three items of 4 s end at 12 s, so r1 would start exactly at the end and r2 a second
    // after it. Both are dropped.
    auto const [past, none_past] = place({ p1, p2 }, regions, 12.0, 0);
    EXPECT_TRUE(none_past.empty());
    EXPECT_EQ(past, d.a);

    // One track up puts r1 on track -1, which does not exist, so it is dropped, while r2 moves
    // from track 1 to track 0.
    auto const [above, only_lower] = place({ p1, p2 }, regions, 0.0, -1);
    ASSERT_EQ(only_lower.size(), 1u);
    EXPECT_EQ(only_lower[0].region_id, r2);
    EXPECT_EQ(only_lower[0].track_index, 0);

    auto const [both, on_two_tracks] = place({ p2, p1 }, regions, 0.0, 0);
    EXPECT_EQ(on_two_tracks.size(), 2u);

    // A pick whose region is not in the table is dropped without an error.
    auto const [unknown, none_unknown] = place({ p1 }, region_table{}, 0.0, 0);
    EXPECT_TRUE(none_unknown.empty());
}

TEST_F(regions_in_transit, a_target_past_the_last_track_appends_tracks)
{
    // r2 moves from track 1 to position 5. The document has positions 0 to 3, so two tracks are
    // appended and the region goes on the second of them.
    auto const [a, picks] = place({ pick(0, 1, 0) }, region_table{ original(r2) }, 0.0, 4);
    ASSERT_EQ(a.track_order.size(), 6u);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].track_index, 5);
    EXPECT_EQ(picks[0].track_id, a.track_order[5]);
    EXPECT_EQ(lane_of(a, 1, 5).size(), 1u);
}

TEST_F(regions_in_transit, one_region_placed_twice_gets_a_fresh_id_the_second_time)
{
    auto second = pick(0, 0, 0);
    second.item_index = 1; // the same beats in the next item, at 4 s
    second.section_id = document::sec(2);
    auto const fresh = test::drawn_ids(d.a.generator, 1)[0];
    // The picks are given with the later item first, but they are placed in time order, so the one
    // in item 0 keeps the id of r1 and the one at 4 s takes the fresh id.
    auto const [a, picks] = place({ second, pick(0, 0, 0) }, region_table{ original(r1) }, 0.0, 0);
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[0].region_id, r1);
    EXPECT_EQ(picks[1].region_id, fresh);
    EXPECT_EQ(picks[1].item_index, 1u);
    auto moved = original(r1);
    moved.id = fresh;
    EXPECT_EQ(lane_of(a, 2, 0), test::make_lane({}).push_back(moved));
    // Placing r1 where it already lies replaces it with itself, so the lane ends up equal to the
    // one before.
    EXPECT_EQ(lane_of(a, 1, 0), lane_of(d.a, 1, 0));
}

} // namespace
} // namespace zan::model
