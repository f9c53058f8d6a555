/*
 * Checks deleting, copying and cutting a stretch of time that covers parts of several timeline
 * items, and finding a section's position in a list. Section 1 is shown by two items, so what is
 * cleared in either of them lands in the same lanes. New region ids come from a random engine; the
 * tests work out the ids beforehand from an equal engine and then check how many draws were made.
 * Ranges are tried in both directions, which must give the same result.
 */
#include "model/edit/time_range_edits.hpp"

#include "model/edit/section_list.hpp"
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

// Timeline 1 2 1 of 4 s items at 120 bpm. Section 1 on track 0: r10 at
// beat 1 (1 beat), r13 at beat 3 (1 beat), r11 at beat 6 (1 beat); section 2
// on track 0: r20 at beat 0 (2 beats). Tracks 1 and 2 have no lanes.
// The range runs from beat 6 of item 0 (3 s) to beat 1.5 of item 2 (8.75 s).
struct time_ranges : ::testing::Test
{
    document d{ 3, 2 };
    region_id r10 = d.add_region(1, 0, 1.0, 0.5, 10);
    region_id r13 = d.add_region(1, 0, 3.0, 0.5, 13);
    // Added last but also latest in the lane, which is kept in order of start: r10, r13 and r11
    // sit at indices 0, 1 and 2, and the expected picks count on this.
    region_id r11 = d.add_region(1, 0, 6.0, 0.5, 11);
    region_id r20 = d.add_region(2, 0, 0.0, 1.0, 20);
    timeline_state state;
    track_set tracks = d.track_ids({ 0, 1 });
    time_selection forward;
    time_selection backward;

    time_ranges()
    {
        d.set_timeline({ 1, 2, 1 });
        state = d.timeline();
        forward = { tracks, at(1, 0, 6.0), at(1, 2, 1.5), at(1, 0, 6.0), 0 };
        // Here the start lies after the end, as when the range is dragged from right to left.
        backward = { tracks, at(1, 2, 1.5), at(1, 0, 6.0), at(1, 2, 1.5), 0 };
    }

    lane lane_of(arrangement const& a, int section, int track) const
    {
        return a.sections.at(document::sec(section))
          .regions[d.tracks[static_cast<std::size_t>(track)]];
    }

    // An absent lane and an empty one look the same through lane_of; counting the key tells them
    // apart.
    bool has_lane(arrangement const& a, int section, int track) const
    {
        return a.sections.at(document::sec(section))
          .regions.count(d.tracks[static_cast<std::size_t>(track)]);
    }

    // Section 1 after clearing: r11 gone in item 0, r10 cut to start at
    // beat 1.5 in item 2, r13 untouched in both.
    void expect_cleared(arrangement const& a) const
    {
        auto const s1 = lane_of(a, 1, 0);
        ASSERT_EQ(s1.size(), 2u);
        EXPECT_EQ(s1[0].id, r10);
        EXPECT_DOUBLE_EQ(s1[0].start_time, 1.5);
        // r10 covers beats 1 to 2. Clearing up to beat 1.5 leaves half a beat, 0.25 s, and skips
        // as much of its audio.
        EXPECT_DOUBLE_EQ(s1[0].duration_raw, 0.25);
        EXPECT_DOUBLE_EQ(s1[0].buffer_start, 0.25);
        EXPECT_EQ(s1[1], d.a.sections.at(document::sec(1)).regions[d.tracks[0]][1]);
        EXPECT_TRUE(lane_of(a, 2, 0).empty());
    }

    // Start and end are beats within the item's section, and region_index is the place in the lane
    // before the edit.
    timeline_pick pick(std::uint64_t item,
                       std::size_t region_index,
                       int section,
                       region_id id,
                       double start,
                       double end) const
    {
        timeline_pick p;
        p.item_index = item;
        p.track_index = 0;
        p.region_index = region_index;
        p.track_id = d.tracks[0];
        p.section_id = document::sec(section);
        p.region_id = id;
        p.start = start;
        p.end = end;
        return p;
    }
};

TEST_F(time_ranges, delete_clears_each_occurrence_and_leaves_empty_lanes)
{
    editor e;
    e.timeline = state;
    // The bounds are seconds on the whole timeline: item 2 begins at 8 s, so 8.75 s is 1.5 beats
    // into it.
    auto const a = delete_time(d.a, e, tracks, 3.0, 8.75);
    expect_cleared(a);
    // A selected track that had no lane gets an empty one in each section touched; track 2 is not
    // selected and gets none.
    EXPECT_TRUE(has_lane(a, 1, 1));
    EXPECT_TRUE(has_lane(a, 2, 1));
    EXPECT_TRUE(lane_of(a, 1, 1).empty());
    EXPECT_FALSE(has_lane(a, 1, 2));
    // One piece was cut out of r10 in item 2.
    EXPECT_EQ(a.generator, test::advanced(d.a.generator, 1));
}

TEST_F(time_ranges, copy_gives_fresh_copies_in_item_track_lane_order_either_way_round)
{
    for (auto const& selection : { forward, backward }) {
        // Seeded anew on each pass, so both directions must draw the same four ids.
        auto engine = util::random_engine{ 5 };
        // Looks ahead without advancing the engine; the copy below has to start from the same
        // state to draw these ids.
        auto const ids = test::drawn_ids(engine, 4);
        auto const [regions, picks] = copy_time(d.a, state, selection, engine);

        // r11 and r20 whole; the piece of r10 draws its own id, then its copy's.
        std::vector<timeline_pick> const expected{ pick(0, 2, 1, ids[0], 6.0, 7.0),
                                                   pick(1, 0, 2, ids[1], 0.0, 2.0),
                                                   pick(2, 0, 1, ids[3], 1.0, 1.5) };
        EXPECT_EQ(picks, expected);
        ASSERT_EQ(regions.size(), 3u);
        // A whole region's copy differs from the original in its id alone.
        auto r11_copy = d.a.sections.at(document::sec(1)).regions[d.tracks[0]][2];
        r11_copy.id = ids[0];
        EXPECT_EQ(regions.at(ids[0]), r11_copy);
        EXPECT_DOUBLE_EQ(regions.at(ids[3]).start_time, 1.0);
        EXPECT_DOUBLE_EQ(regions.at(ids[3]).duration_raw, 0.25);
        EXPECT_EQ(engine, test::advanced(util::random_engine{ 5 }, 4));
    }
    // This form draws from the arrangement's own generator and returns the arrangement with that
    // generator moved on. Copying adds no empty lanes, unlike delete and cut.
    auto const [a, regions, picks] = copy_time(d.a, state, forward);
    EXPECT_EQ(a.sections, d.a.sections);
    EXPECT_FALSE(has_lane(a, 1, 1));
    EXPECT_EQ(a.generator, test::advanced(d.a.generator, 4));
}

TEST_F(time_ranges, cut_takes_whole_regions_with_their_ids_either_way_round)
{
    for (auto const& selection : { forward, backward }) {
        // Only the piece cut from r10 needs a new id. r11 and r20 leave the arrangement, so they
        // can keep theirs without a clash, and one draw is enough where a copy takes four.
        auto const piece_id = test::drawn_ids(d.a.generator, 1)[0];
        auto const [a, regions, picks] = cut_time(d.a, state, selection);
        expect_cleared(a);
        EXPECT_TRUE(has_lane(a, 1, 1));
        std::vector<timeline_pick> const expected{ pick(0, 2, 1, r11, 6.0, 7.0),
                                                   pick(1, 0, 2, r20, 0.0, 2.0),
                                                   pick(2, 0, 1, piece_id, 1.0, 1.5) };
        EXPECT_EQ(picks, expected);
        EXPECT_EQ(regions.at(r20), d.a.sections.at(document::sec(2)).regions[d.tracks[0]][0]);
        EXPECT_EQ(regions.size(), 3u);
        EXPECT_EQ(a.generator, test::advanced(d.a.generator, 1));
    }
}

TEST_F(time_ranges, a_removed_section_fails_the_copy_and_is_skipped_by_cut_and_delete)
{
    auto a = d.a;
    // The timeline was drawn earlier and still shows section 2 as item 1, so the edits meet an
    // item whose section is gone.
    a.sections = a.sections.erase(document::sec(2));
    EXPECT_THROW(
      {
          try {
              copy_time(a, state, forward);
          } catch (std::out_of_range const& e) {
              EXPECT_EQ(std::string{ e.what() }, "key not found");
              // Thrown again so that the outer check still sees the exception once its message has
              // been compared.
              throw;
          }
      },
      std::out_of_range);
    auto const [cut, regions, picks] = cut_time(a, state, forward);
    // r11 from item 0 and the piece of r10 from item 2; item 1 adds nothing.
    EXPECT_EQ(picks.size(), 2u);
    editor e;
    e.timeline = state;
    EXPECT_EQ(lane_of(delete_time(a, e, tracks, 3.0, 8.75), 1, 0), lane_of(cut, 1, 0));
}

TEST(section_positions, first_occurrence_or_one_before_the_end)
{
    auto const a = document::sec(1);
    auto const b = document::sec(2);
    auto const c = document::sec(3);
    auto const x = document::sec(9);
    EXPECT_EQ(section_position({ a, b, a }, a), 0u);
    EXPECT_EQ(section_position({ a, b, c }, c), 2u);
    // An id not in the list gives the size less one, here 2, which is also the answer for c when
    // it is found last.
    EXPECT_EQ(section_position({ a, b, c }, x), 2u);
    // For an empty list, zero less one wraps round to the largest size_t.
    EXPECT_EQ(section_position({}, x), std::numeric_limits<std::size_t>::max());
}

} // namespace
} // namespace zan::model
