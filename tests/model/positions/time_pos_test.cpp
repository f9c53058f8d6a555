/*
 * Checks how seconds turn into item positions and back over two items of 8 beats and 4 s each, so
 * 2 beats make a second. A position holds a section id, an item index and a beat offset, and
 * lookups go by the index, as the case of section A with index 1 shows. Steps, sums and edge moves
 * build on the same conversion. A second fixture adds a region that outlasts its item, to show
 * which lookups count such an overhang.
 */
#include "model/timeline/time_pos.hpp"
#include "tests/model/positions/two_items.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zan::model {
namespace {

// Members are initialised in the order they are declared, and the ids and items read doc, so doc
// has to stay first.
class two_item_timeline : public ::testing::Test
{
  protected:
    test::two_items doc;
    section_id const A = doc.A;
    section_id const B = doc.B;
    timeline_items const items = doc.items();

    std::ptrdiff_t index_of(timeline_item_iterator it) const { return it - items.begin(); }
};

TEST_F(two_item_timeline, seconds_convert_to_positions_and_back)
{
    struct row
    {
        double seconds;
        time_pos pos;
    };
    // Beats count from the start of the item: 5.0 s is 1 s into B, so beat 2. Times outside the
    // timeline stay with the nearest item, which gives beat 10 of B for 9.0 s and beat -2 of A for
    // -1.0 s.
    auto const rows = std::vector<row>{
        { 0.0, { A, 0, 0.0 } }, { 4.0, { B, 1, 0.0 } }, // an item's end belongs to the next item
        { 5.0, { B, 1, 2.0 } }, { 9.0, { B, 1, 10.0 } }, { -1.0, { A, 0, -2.0 } },
    };
    for (auto const& r : rows) {
        EXPECT_EQ(time_pos::from_seconds(items, r.seconds), r.pos) << r.seconds;
        EXPECT_DOUBLE_EQ(r.pos.to_seconds(items), r.seconds) << r.seconds;
    }
    EXPECT_EQ(time_pos::from_seconds(timeline_items{}, 3.0), time_pos{});
    EXPECT_EQ((time_pos{ B, 5, 2.0 }.to_seconds(items)), 0.0);
}

TEST_F(two_item_timeline, item_at_a_time_follows_the_end_rule)
{
    struct row
    {
        double seconds;
        bool inclusive_end;
        std::ptrdiff_t item;
    };
    auto const end = std::ptrdiff_t{ 2 };
    // At 8.0 s the exclusive end leaves no item, unlike from_seconds, which gives the last item
    // for a time past the end. A time before 0 still finds the first item.
    auto const rows = std::vector<row>{
        { 4.0, false, 1 }, { 4.0, true, 0 },   { 8.0, false, end },
        { 8.0, true, 1 },  { -3.0, false, 0 },
    };
    for (auto const& r : rows)
        EXPECT_EQ(
          index_of(timeline_item_at(items, r.seconds, { .inclusive_end = r.inclusive_end })),
          r.item)
          << r.seconds << " " << r.inclusive_end;
    EXPECT_EQ(index_of(timeline_item_at(items, time_pos{ A, 1, 0.0 })), 1);
    EXPECT_EQ(index_of(timeline_item_at(items, time_pos{ A, 7, 0.0 })), end);
}

TEST_F(two_item_timeline, positions_cross_item_edges_within_tolerance)
{
    // A position 0.0005 beat past the start of B counts as lying on the edge and becomes the end
    // of A; one 0.5 beat past it stays as it is.
    EXPECT_EQ((time_pos{ B, 1, 0.0005 }.section_edge_prev(items)), (time_pos{ A, 0, 8.0 }));
    EXPECT_EQ((time_pos{ B, 1, 0.5 }.section_edge_prev(items)), (time_pos{ B, 1, 0.5 }));
    EXPECT_EQ((time_pos{ A, 0, 0.0 }.section_edge_prev(items)), (time_pos{ A, 0, 0.0 }));
    EXPECT_EQ((time_pos{ A, 0, 7.9995 }.section_edge_next(items)), (time_pos{ B, 1, 0.0 }));
    EXPECT_EQ((time_pos{ B, 1, 8.0 }.section_edge_next(items)), (time_pos{ B, 1, 8.0 }));
    // Stored positions may carry any index; the largest must not wrap to item 0.
    auto const largest = std::numeric_limits<std::uint64_t>::max();
    // Beat 0 is where the step back looks for an edge and beat 8 where the step forward does, so
    // both are tried in both directions.
    for (auto const beats : { 0.0, 8.0 }) {
        EXPECT_EQ((time_pos{ A, largest, beats }.section_edge_next(items)),
                  (time_pos{ A, largest, beats }));
        EXPECT_EQ((time_pos{ A, largest, beats }.section_edge_prev(items)),
                  (time_pos{ A, largest, beats }));
    }
}

TEST_F(two_item_timeline, positions_at_item_edges_and_timeline_end)
{
    EXPECT_EQ(time_pos::section_begin(items, 1, 3.0), (time_pos{ B, 1, 3.0 }));
    EXPECT_EQ(time_pos::section_begin(items.begin() + 1, 3.0), (time_pos{ B, 1, 3.0 }));
    // Index 2 is one past the last item: the result is the default position, and the offset of 3
    // beats is dropped.
    EXPECT_EQ(time_pos::section_begin(items, 2, 3.0), time_pos{});
    EXPECT_EQ(time_pos::section_end(items, 0), (time_pos{ A, 0, 8.0 }));
    EXPECT_EQ(time_pos::section_end(items.begin()), (time_pos{ A, 0, 8.0 }));
    EXPECT_EQ(time_pos::section_end(items, 2), time_pos{});
    EXPECT_EQ(timeline_end_pos(items), (time_pos{ B, 1, 8.0 }));
    EXPECT_EQ(timeline_end_with_overhangs_pos(items), (time_pos{ B, 1, 8.0 }));
    EXPECT_EQ(timeline_end_pos(timeline_items{}), time_pos{});
    EXPECT_EQ(timeline_end_with_overhangs_pos(timeline_items{}), time_pos{});
}

TEST_F(two_item_timeline, next_and_previous_step_over_item_starts)
{
    struct row
    {
        double seconds;
        double next;
        double prev;
    };
    // From exactly 4.0 s next moves on to 8.0, the end of the timeline. Past that end, at 9.0 s,
    // next goes back to 8.0 and prev to the start of the last item.
    auto const rows = std::vector<row>{
        { 1.0, 4.0, 0.0 }, { 2.0, 4.0, 0.0 },
        { 4.0, 8.0, 0.0 }, { 6.0, 8.0, 0.0 }, // from inside B to the start of A, not of B
        { 9.0, 8.0, 4.0 },
    };
    for (auto const& r : rows) {
        EXPECT_DOUBLE_EQ(timeline_next(items, r.seconds), r.next) << r.seconds;
        EXPECT_DOUBLE_EQ(timeline_prev(items, r.seconds), r.prev) << r.seconds;
    }
    EXPECT_EQ(timeline_next(timeline_items{}, 1.0), 0.0);
    EXPECT_EQ(timeline_prev(timeline_items{}, 1.0), 0.0);
}

TEST_F(two_item_timeline, arithmetic_goes_through_seconds)
{
    // Beat 7 of A is 3.5 s; half a second more is 4.0 s, which by the end rule is the start of B.
    EXPECT_EQ((time_pos{ A, 0, 7.0 }.add(items, 0.5)), (time_pos{ B, 1, 0.0 }));
    EXPECT_DOUBLE_EQ((time_pos{ A, 0, 0.0 }.distance(items, time_pos{ B, 1, 2.0 })), 5.0);
    EXPECT_EQ((time_pos{ B, 1, 2.0 }.sub(items, 1.5)), (time_pos{ A, 0, 7.0 }));
    EXPECT_EQ((time_pos{ A, 0, 2.0 }.add(items, time_pos{ A, 0, 4.0 })), (time_pos{ A, 0, 6.0 }));
    EXPECT_EQ((time_pos{ B, 1, 0.0 }.sub(items, time_pos{ A, 0, 2.0 })), (time_pos{ A, 0, 6.0 }));
    // Outside the timeline a position counts as 0 seconds.
    EXPECT_EQ((time_pos{ B, 9, 3.0 }.add(items, 1.0)), (time_pos{ A, 0, 2.0 }));
}

// A's region on track 1 sounds 2 beats (1 s) past A's end, into B.
class overhanging_item : public ::testing::Test
{
  protected:
    // The region runs from beat 6 to beat 10 of A, which is 5.0 s. The lane is filled inside the
    // initialiser because items is built from doc right after it.
    test::two_items doc = [] {
        auto d = test::two_items{};
        d.set_lane(d.A, d.track1, { test::two_items::make_region(1, 6.0, 4.0) });
        return d;
    }();
    timeline_items const items = doc.items();

    std::vector<std::uint64_t> visited(double seconds, item_index_set const& preferred, bool flag)
    {
        auto result = std::vector<std::uint64_t>{};
        for_each_timeline_item_at(items, seconds, preferred, flag, [&](timeline_item_iterator it) {
            result.push_back(it.index());
            return false;
        });
        return result;
    }
};

TEST_F(overhanging_item, item_holds_a_time_while_its_overhang_lasts)
{
    EXPECT_EQ(timeline_item_at(items, 4.5, { .with_overhangs = true }).index(), 0u);
    EXPECT_EQ(timeline_item_at(items, 4.5).index(), 1u);
    // The overhang ends at exactly 5.0 s, so only an inclusive end still gives A.
    EXPECT_EQ(timeline_item_at(items, 5.0, { .with_overhangs = true }).index(), 1u);
    EXPECT_EQ(
      timeline_item_at(items, 5.0, { .inclusive_end = true, .with_overhangs = true }).index(), 0u);
}

TEST_F(overhanging_item, items_at_a_time_come_preferred_first)
{
    EXPECT_EQ(visited(4.5, {}, false), (std::vector<std::uint64_t>{ 1, 0 }));
    EXPECT_EQ(visited(4.5, { 0 }, false), (std::vector<std::uint64_t>{ 0, 1 }));
    // With the flag set, A is left out at 4.5 s, where only its overhang lasts, but is still
    // offered at 4.0 s, its own end.
    EXPECT_EQ(visited(4.5, {}, true), (std::vector<std::uint64_t>{ 1 }));
    EXPECT_EQ(visited(4.0, {}, true), (std::vector<std::uint64_t>{ 1, 0 }));
    EXPECT_EQ(visited(5.0, {}, false), (std::vector<std::uint64_t>{ 1 }));

    auto calls = 0;
    // A true from the callback ends the walk after one item and becomes the return value.
    EXPECT_TRUE(for_each_timeline_item_at(items, 4.5, { 0 }, false, [&](timeline_item_iterator) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(
      for_each_timeline_item_at(timeline_items{}, 0.0, {}, false, [&](timeline_item_iterator) {
          ++calls;
          return false;
      }));
    EXPECT_EQ(calls, 1);
}

TEST(timeline_end, overhang_of_the_last_item_reaches_past_its_duration)
{
    auto doc = test::two_items{};
    // The region ends at beat 6 + 4 = 10. The position stays in B, with an offset above the item's
    // 8 beats.
    doc.set_lane(doc.B, doc.track0, { test::two_items::make_region(1, 6.0, 4.0) });
    EXPECT_EQ(timeline_end_with_overhangs_pos(doc.items()), (time_pos{ doc.B, 1, 10.0 }));
    EXPECT_EQ(timeline_end_pos(doc.items()), (time_pos{ doc.B, 1, 8.0 }));
}

TEST(timeline_region_range, spans_the_effective_length_of_the_region)
{
    auto doc = test::two_items{};
    doc.set_lane(
      doc.B,
      doc.track0,
      { test::two_items::make_region(1, 1.0, 4.0), test::two_items::make_region(2, 3.0, 1.0) });
    auto const items = doc.items();
    auto const& regions = doc.a.sections.at(doc.B).regions.at(doc.track0);
    // The raw length would reach beat 5. The region iterator has to belong to the lane passed
    // beside it.
    auto const [start, end] = timeline_region_range(items.begin() + 1, regions, regions.begin());
    EXPECT_EQ(start, (time_pos{ doc.B, 1, 1.0 }));
    EXPECT_EQ(end, (time_pos{ doc.B, 1, 3.0 })); // cut where the next region starts
}

} // namespace
} // namespace zan::model
