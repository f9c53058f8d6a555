/*
 * Picks regions of a timeline in three ways: by item, track and region index, by a time on one
 * track, and by walking a range of seconds until a predicate returns true. A pick carries indexes,
 * ids and beats relative to its item, and repick_timeline looks for the region of an old pick in a
 * changed arrangement or timeline. The arrangement and the item list are passed separately, so the
 * tests can also let them disagree.
 */
#include "model/timeline/timeline_pick.hpp"
#include "tests/model/positions/two_items.hpp"
#include "tests/support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zan::model {
namespace {

using test::two_items;

// Seconds of a beat offset in item 0 (A) or 1 (B) at 120 bpm.
double at(std::uint64_t item, double beats)
{
    return item * 4.0 + beats * 0.5;
}

TEST(timeline_pick, region_must_start_a_hundredth_of_a_beat_before_the_item_end)
{
    struct row
    {
        double start;
        bool picked;
    };
    // The item ends at beat 8: a start at 7.995 leaves 0.005 beat and is refused, while 7.99
    // leaves just 0.01 and is still picked.
    for (auto const& r : std::vector<row>{ { 7.995, false }, { 7.98, true }, { 7.99, true } }) {
        SCOPED_TRACE(r.start);
        auto doc = two_items{};
        doc.set_lane(doc.A, doc.track0, { two_items::make_region(1, r.start, 1.0) });
        auto const items = doc.items();
        auto const id = r.picked ? region_id{ test::test_uuid(1, 3) } : region_id{};

        EXPECT_EQ(pick_timeline(doc.a, items, 0, 0, 0).region_id, id);
        EXPECT_EQ(pick_timeline(doc.a, items, 0, at(0, r.start + 0.001), {}, false).region_id, id);
    }
}

// A pick that found no region.
timeline_pick no_region(std::uint64_t item,
                        std::int64_t track_index,
                        track_id track,
                        section_id section = {})
{
    // The region index is 0 here even when the test asked for another one, such as 7.
    return { item, track_index, 0, track, section, {}, {}, 0.0, 0.0 };
}

class picks : public ::testing::Test
{
  protected:
    two_items doc = [] {
        auto d = two_items{};
        // In seconds of the timeline, region 1 sounds from 0.5 to 1.5 and region 2 from 1.5 to
        // 2.5; in B, region 3 sounds from 4 to 5 and region 4 from 7 to 7.5.
        d.set_lane(d.A,
                   d.track0,
                   { two_items::make_region(1, 1.0, 4.0), two_items::make_region(2, 3.0, 2.0) });
        d.set_lane(d.B,
                   d.track0,
                   { two_items::make_region(3, 0.0, 2.0), two_items::make_region(4, 6.0, 1.0) });
        return d;
    }();
    timeline_items const items = doc.items();

    static region_id rid(std::uint64_t n) { return region_id{ test::test_uuid(n, 3) }; }
    static audio_file_id aid(std::uint64_t n) { return audio_file_id{ test::test_uuid(n, 4) }; }

    // The pick that makes the predicate true is recorded first, so a stop_after of 3 returns three
    // picks. The default lies above the four regions of the fixture and lets the walk run to its
    // end.
    std::vector<timeline_pick> in_range(double from, double to, std::size_t stop_after = 100) const
    {
        auto seen = std::vector<timeline_pick>{};
        pick_timeline(doc.a, items, 0, from, to, [&](timeline_pick const& p) {
            seen.push_back(p);
            return seen.size() == stop_after;
        });
        return seen;
    }
};

TEST_F(picks, pick_by_indexes_names_the_region_but_not_its_audio)
{
    auto const by_index = pick_timeline(doc.a, items, 0, 0, 1);
    EXPECT_EQ(by_index, (timeline_pick{ 0, 0, 1, doc.track0, doc.A, rid(2), {}, 3.0, 5.0 }));

    auto const under_time = pick_timeline(doc.a, items, 0, at(0, 3.5), {}, false);
    EXPECT_EQ(under_time, (timeline_pick{ 0, 0, 1, doc.track0, doc.A, rid(2), aid(2), 3.0, 5.0 }));

    // The first region is cut to 2 beats where the second starts.
    EXPECT_EQ(pick_timeline(doc.a, items, 0, at(0, 2.0), {}, false).end, 3.0);
}

// For an item index outside the timeline the pick falls back to item 0 and a nil section, but the
// track is still resolved. Inside the timeline the requested track index is kept even when it
// names no track.
TEST_F(picks, pick_without_a_region_keeps_what_it_knows)
{
    // Outside the timeline.
    EXPECT_EQ(pick_timeline(doc.a, items, 5, 0, 0), (no_region(0, 0, doc.track0)));
    // A region index past the lane, and a track without a lane.
    EXPECT_EQ(pick_timeline(doc.a, items, 1, 0, 7), (no_region(1, 0, doc.track0, doc.B)));
    EXPECT_EQ(pick_timeline(doc.a, items, 1, 1, 0), (no_region(1, 1, doc.track1, doc.B)));
    // A track index outside track_order resolves to the nil track.
    EXPECT_EQ(pick_timeline(doc.a, items, 1, 7, 0), (no_region(1, 7, track_id{}, doc.B)));
    // A time where the track is silent.
    EXPECT_EQ(pick_timeline(doc.a, items, 0, at(1, 4.0), {}, false),
              (no_region(1, 0, doc.track0, doc.B)));
}

TEST_F(picks, pick_converts_its_beats_in_its_item)
{
    auto const p = pick_timeline(doc.a, items, 1, 0, 1);
    EXPECT_EQ(p.start_time_pos(items), (time_pos{ doc.B, 1, 6.0 }));
    EXPECT_EQ(p.end_time_pos(items), (time_pos{ doc.B, 1, 7.0 }));
    EXPECT_EQ(p.range(items), (std::pair{ 7.0, 7.5 }));
    EXPECT_DOUBLE_EQ(p.duration(items), 0.5);

    auto outside = p;
    // The conversions go by the item index: once it lies past the timeline, the section id and
    // beats still stored in the pick are not used.
    outside.item_index = 9;
    EXPECT_EQ(outside.range(items), (std::pair{ 0.0, 0.0 }));
    EXPECT_EQ(outside.start_time_pos(items), time_pos{});
}

TEST_F(picks, range_offers_every_region_sounding_in_it_in_timeline_order)
{
    auto ids = [](std::vector<timeline_pick> const& ps) {
        auto result = std::vector<std::pair<std::uint64_t, region_id>>{};
        for (auto const& p : ps)
            result.emplace_back(p.item_index, p.region_id);
        return result;
    };
    using ids_t = std::vector<std::pair<std::uint64_t, region_id>>;

    EXPECT_EQ(ids(in_range(0.0, 8.0)),
              (ids_t{ { 0, rid(1) }, { 0, rid(2) }, { 1, rid(3) }, { 1, rid(4) } }));
    // From beat 3 of A: the first region ends there and is left out.
    EXPECT_EQ(ids(in_range(at(0, 3.0), at(1, 1.0))), (ids_t{ { 0, rid(2) }, { 1, rid(3) } }));
    // A region must start at least 0.01 beat before the end of the range.
    EXPECT_EQ(ids(in_range(at(1, 1.0), at(1, 6.005))), (ids_t{ { 1, rid(3) } }));
    // Region 4 starts at beat 6, which is 0.005 beat before the end tried above and 0.02 before
    // this one. Region 3 lasts until beat 2, so it still sounds at beat 1.
    EXPECT_EQ(ids(in_range(at(1, 1.0), at(1, 6.02))), (ids_t{ { 1, rid(3) }, { 1, rid(4) } }));
    // The predicate stops the walk.
    EXPECT_EQ(ids(in_range(0.0, 8.0, 3)), (ids_t{ { 0, rid(1) }, { 0, rid(2) }, { 1, rid(3) } }));

    auto const picked = in_range(0.0, 8.0);
    EXPECT_EQ(picked[3], (timeline_pick{ 1, 0, 1, doc.track0, doc.B, rid(4), aid(4), 6.0, 7.0 }));
}

TEST_F(picks, repick_follows_a_region_moved_in_its_lane)
{
    auto const pick = pick_timeline(doc.a, items, 0, at(0, 3.5), {}, false);
    ASSERT_EQ(pick.region_index, 1u);

    auto moved = doc;
    moved.set_lane(doc.A,
                   doc.track0,
                   { two_items::make_region(2, 0.5, 2.0), two_items::make_region(1, 4.0, 4.0) });
    // Region 2 is now first in the lane, so the old index 1 would give region 1; the id decides.
    auto const again = repick_timeline(moved.a, moved.items(), pick);
    EXPECT_EQ(again.region_index, 0u);
    EXPECT_EQ(again.region_id, pick.region_id);
    EXPECT_EQ(again.start, 0.5);

    // Over unchanged lanes the result equals a pick by index, so the audio id that the pick by
    // time carried is gone.
    EXPECT_EQ(repick_timeline(doc.a, items, pick), pick_timeline(doc.a, items, 0, 0, 1));
}

TEST_F(picks, repick_of_a_deleted_region_is_an_empty_pick)
{
    auto const pick = pick_timeline(doc.a, items, 0, at(0, 3.5), {}, false);
    auto deleted = doc;
    deleted.set_lane(doc.A, doc.track0, { two_items::make_region(1, 1.0, 4.0) });
    // Nothing of the old pick is kept, not even its track and section, and region 1 does not take
    // its place.
    EXPECT_EQ(repick_timeline(deleted.a, deleted.items(), pick), timeline_pick{});
}

TEST_F(picks, repick_finds_a_region_whose_item_moved_in_time)
{
    // Pick the second region of A, then put a one-beat section before A: item
    // 0 is now that section, and A's region is found again in its old time.
    auto const pick = pick_timeline(doc.a, items, 0, at(0, 3.5), {}, false);
    auto longer = doc;
    auto const C = section_id{ test::test_uuid(3, 1) };
    auto c = section{};
    c.id = C;
    // One beat is 0.5 s, so A now begins at 0.5 s and region 2 sounds from 2.0 to 3.0 s, which
    // still overlaps its old 1.5 to 2.5 s.
    c.duration = 1.0;
    longer.a.sections = longer.a.sections.insert(c);
    auto const new_items = longer.items({ C, doc.A, doc.B });

    auto const again = repick_timeline(longer.a, new_items, pick);
    EXPECT_EQ(again, (timeline_pick{ 1, 0, 1, doc.track0, doc.A, rid(2), aid(2), 3.0, 5.0 }));
}

TEST_F(picks, repick_outside_the_timeline_keeps_no_region)
{
    auto pick = pick_timeline(doc.a, items, 1, 0, 0);
    auto const shorter = doc.items({ doc.A });
    // The lanes still hold region 3, but item 1 is gone, so the result is that of a pick by an
    // index outside the timeline.
    EXPECT_EQ(repick_timeline(doc.a, shorter, pick), (no_region(0, 0, doc.track0)));
}

TEST_F(picks, missing_section_of_an_item_is_key_not_found)
{
    auto const log = zan::test::log_capture{};
    // The last id has no section in the arrangement, yet an item is made for it; the lookup fails
    // only when a pick reaches that item.
    auto const with_placeholder = doc.items({ doc.A, section_id{ test::test_uuid(9, 1) } });
    auto without_b = doc.a;
    without_b.sections = without_b.sections.erase(doc.B);

    auto const key_not_found =
      testing::ThrowsMessage<std::out_of_range>(testing::StrEq("key not found"));
    EXPECT_THAT([&] { pick_timeline(doc.a, with_placeholder, 1, 0, 0); }, key_not_found);
    EXPECT_THAT([&] { pick_timeline(doc.a, with_placeholder, 0, 4.0, {}, false); }, key_not_found);
    EXPECT_THAT([&] { pick_timeline(without_b, items, 1, 0, 0); }, key_not_found);
    // Section A is found first; the predicate returns false so that the walk goes on to the
    // missing B.
    EXPECT_THAT(
      [&] { pick_timeline(without_b, items, 0, 0.0, 8.0, [](auto const&) { return false; }); },
      key_not_found);
    // The pick holds no region id, but the section of its item is looked up all the same.
    EXPECT_THAT([&] { repick_timeline(without_b, items, no_region(1, 0, doc.track0)); },
                key_not_found);
}

} // namespace
} // namespace zan::model
