/*
 * Checks which regions choose_regions picks from a section's lanes and how many engine outputs it
 * uses on the way. The number and order of outputs matter as much as the picks, since one engine
 * serves many calls in turn and an extra draw would change each later choice. Tests therefore copy
 * the engine before a call, then either peek at the coming outputs to predict the result or count
 * the outputs between the copy and the engine.
 */
#include "model/timeline/region_choice.hpp"
#include "tests/model/timeline/timeline_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::id;
using test::make_region;
using test::one_lane;
using test::outputs_between;

// Chooses with no regions to leave alone and none chosen before, so that the result depends on the
// engine and the lanes only.
region_set choose(util::random_engine& engine, lanes const& l)
{
    return choose_regions(engine, l, {}, {});
}

// Outputs taken by shuffling n entries: per position a draw of the low bits
// of one output, repeated while it is out of range.
std::size_t shuffle_outputs(util::random_engine engine, std::size_t n)
{
    std::size_t outputs = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        auto const d = static_cast<std::uint32_t>(n - 1 - k);
        auto const mask = (1u << std::bit_width(d)) - 1u;
        do
            ++outputs;
        while ((engine() & mask) > d);
    }
    return outputs;
}

// The regions chosen earlier are the starting point of the result, so with nothing to choose from
// they come back as they were. An empty lane counts the same as no lanes.
TEST(region_choice, empty_lanes_keep_what_was_chosen_and_draw_nothing)
{
    auto engine = util::random_engine{};
    auto const before = engine;
    auto const chosen = region_set{ id<region_id>(9) };
    EXPECT_EQ(choose_regions(engine, {}, {}, chosen), chosen);
    EXPECT_EQ(choose_regions(engine, one_lane(1, {}), {}, chosen), chosen);
    EXPECT_EQ(engine, before);
}

struct outputs_row
{
    std::string name;
    lanes regions;
    std::size_t outputs;
};

// An ungrouped region draws even at 0 percent. A new-style group draws once to decide whether it
// sounds and once more only if it does, to pick a member. A linked region copies another's fate
// and draws nothing.
TEST(region_choice, each_region_and_group_takes_its_outputs)
{
    auto const rows = std::vector<outputs_row>{
        { "two ungrouped regions", one_lane(1, { make_region(1, 50), make_region(2, 30) }), 2 },
        { "regions on two tracks",
          lanes{ { id<track_id>(1), { make_region(1, 50) } },
                 { id<track_id>(2), { make_region(2, 0) } } },
          2 },
        { "group that cannot sound",
          one_lane(1, { make_region(1, 0, 4), make_region(2, 0, 4) }),
          1 },
        { "group that always sounds",
          one_lane(1, { make_region(1, 100, 4), make_region(2, 10, 4) }),
          2 },
        { "linked region", one_lane(1, { make_region(1, 100, 0, false, 7) }), 0 },
        // Group 5 is taken by the new-style group before the old-style region
        // is reached, so the old-style region never draws.
        { "old-style region of a taken group",
          one_lane(1, { make_region(1, 0, 5), make_region(2, 100, 5, true) }),
          1 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto engine = util::random_engine{ 5u };
        auto const before = engine;
        choose(engine, row.regions);
        // Only the count is checked here, so the regions returned by the call are ignored.
        EXPECT_EQ(outputs_between(before, engine), row.outputs);
    }
}

TEST(region_choice, ungrouped_regions_draw_in_lane_order_against_their_percent)
{
    auto const l = one_lane(1, { make_region(1, 50), make_region(2, 30) });
    auto engine = util::random_engine{ 21u };
    for (int pass = 0; pass < 500; ++pass) {
        // A copy, so that looking at the two outputs ahead leaves the engine in place for the real
        // call.
        auto peek = engine;
        auto const first = peek();
        auto const second = peek();
        auto const chosen = choose(engine, l);
        // 50 percent of the 32-bit range is 0x80000000, and a smaller output lets the region
        // sound. Outputs within about 0x100 of the limit are skipped, since rounding in the
        // conversion to a percentage may put them on either side.
        if (first < 0x7fffff00u || first > 0x80000100u) {
            EXPECT_EQ(chosen.count(id<region_id>(1)) == 1, first < 0x80000000u);
        }
        // The second output belongs to the second region, whether or not the first one sounded.
        // Its limit is 30 percent of 2^32, cut to 1288490188.
        auto const limit = std::uint32_t(0.3 * 4294967296.0);
        if (second < limit - 0x100u || second > limit + 0x100u) {
            EXPECT_EQ(chosen.count(id<region_id>(2)) == 1, second < limit);
        }
    }
}

// The draw has to be strictly below the percentage. A draw that rounds up to 100 therefore
// silences even a region of 100 percent, while one of 0 percent can never sound, as no draw is
// below 0.
TEST(region_choice, a_certain_region_is_silent_only_when_the_draw_rounds_to_one_hundred)
{
    auto const l = one_lane(1, { make_region(1, 100) });
    auto rounded_up = test::engine_before_output_rounding_to_one();
    EXPECT_TRUE(choose(rounded_up, l).empty());
    auto engine = util::random_engine{};
    for (int pass = 0; pass < 1000; ++pass)
        EXPECT_EQ(choose(engine, l).size(), 1u);
    auto never = one_lane(1, { make_region(1, 0) });
    for (int pass = 0; pass < 1000; ++pass)
        EXPECT_TRUE(choose(engine, never).empty());
}

TEST(region_choice, old_style_group_of_certain_regions_sounds_exactly_once_per_pass)
{
    auto const l = one_lane(
      1,
      { make_region(1, 100, 3, true), make_region(2, 100, 3, true), make_region(3, 100, 3, true) });
    auto engine = util::random_engine{ 99u };
    auto counts = std::vector<int>(3, 0);
    constexpr int passes = 6000;
    for (int pass = 0; pass < passes; ++pass) {
        auto const before = engine;
        auto const chosen = choose(engine, l);
        ASSERT_EQ(chosen.size(), 1u);
        // The ids 1 to 3 sit in the first word, so subtracting 1 gives the index of the counter.
        ++counts[(*chosen.begin()).value.words[0] - 1];
        // The shuffle, then one draw for the first member; the others find
        // the group taken.
        EXPECT_EQ(outputs_between(before, engine), shuffle_outputs(before, 3) + 1);
    }
    // The shuffle gives each member the same chance to come first. Over 6000 passes the share has
    // a standard deviation of about 0.006, so the tolerance is about four of them.
    for (auto count : counts)
        EXPECT_NEAR(double(count) / passes, 1.0 / 3.0, 0.025);
}

// The group sounds with the chance of its largest member, 60 percent, and not with the sum of 80.
// The percentages then act as weights: the first region gets 20 / (20 + 60) = 0.25 of the passes
// that sound.
TEST(region_choice, new_style_group_sounds_by_its_largest_member_and_picks_by_weight)
{
    auto const l = one_lane(1, { make_region(1, 20, 8), make_region(2, 60, 8) });
    auto engine = util::random_engine{ 1234u };
    constexpr int passes = 20000;
    int sounded = 0;
    int first = 0;
    for (int pass = 0; pass < passes; ++pass) {
        auto const before = engine;
        auto const chosen = choose(engine, l);
        ASSERT_LE(chosen.size(), 1u);
        // A silent pass ends after the first draw; only a sounding group needs the second one to
        // pick its member.
        EXPECT_EQ(outputs_between(before, engine), chosen.empty() ? 1u : 2u);
        sounded += int(chosen.size());
        first += int(chosen.count(id<region_id>(1)));
    }
    EXPECT_NEAR(double(sounded) / passes, 0.6, 0.015);
    EXPECT_NEAR(double(first) / sounded, 0.25, 0.015);
}

// The lane lists group 7 before group 3, yet the first output decides region 2, the member of
// group 3. Lane order does not set the order of draws between groups.
TEST(region_choice, groups_draw_in_ascending_group_number)
{
    auto const l = one_lane(1, { make_region(1, 50, 7), make_region(2, 50, 3) });
    auto engine = util::random_engine{ 8u };
    for (int pass = 0; pass < 300; ++pass) {
        auto peek = engine;
        auto const x = peek();
        auto const chosen = choose(engine, l);
        if (x < 0x7fffff00u || x > 0x80000100u) {
            EXPECT_EQ(chosen.count(id<region_id>(2)) == 1, x < 0x80000000u);
        }
    }
}

TEST(region_choice, linked_and_left_alone_regions_draw_nothing)
{
    // The percentages of the linked regions are set against the outcome on purpose: 2, 3 and 5
    // have 0 and are chosen, 4 has 100 and is not. Only the link counts, and it looks at what has
    // been chosen up to that point.
    auto const l = one_lane(1,
                            { make_region(1, 100),
                              make_region(2, 0, 0, false, 1),   // follows 1
                              make_region(3, 0, 0, false, 20),  // follows 20, chosen before
                              make_region(4, 100, 0, false, 5), // follows 5, which comes later
                              make_region(5, 0, 0, false, 1),
                              make_region(6, 100, 0, false, 1) }); // left alone
    // Region 6 is matched by its id although it is listed in another lane here. It would otherwise
    // follow region 1 and be chosen.
    auto const leave_alone = one_lane(2, { make_region(6, 100) });
    auto engine = util::random_engine{};
    auto const before = engine;
    auto const chosen = choose_regions(engine, l, leave_alone, { id<region_id>(20) });
    EXPECT_EQ(chosen,
              (region_set{ id<region_id>(1),
                           id<region_id>(2),
                           id<region_id>(3),
                           id<region_id>(5),
                           id<region_id>(20) }));
    // Region 1 is the only one that draws; the single output is its own.
    EXPECT_EQ(outputs_between(before, engine), 1u);
}

// Group numbers are only compared with each other, so negative ones and both ends of the 32-bit
// range have to work like small ones. Using the number as an index into a table would break here.
TEST(region_choice, any_group_number_is_accepted)
{
    auto const max = std::numeric_limits<std::int32_t>::max();
    auto const min = std::numeric_limits<std::int32_t>::min();
    auto const l = one_lane(1,
                            { make_region(1, 100, 512),
                              make_region(2, 100, max),
                              make_region(3, 100, min),
                              make_region(4, 100, -1, true),
                              make_region(5, 100, -1, true),
                              make_region(6, 100, 512, true) });
    auto engine = util::random_engine{};
    auto const chosen = choose(engine, l);
    // The three new-style groups each sound; of the old-style -1 pair one
    // sounds; the old-style 512 finds its number taken.
    EXPECT_EQ(chosen.size(), 4u);
    EXPECT_EQ(chosen.count(id<region_id>(4)) + chosen.count(id<region_id>(5)), 1u);
    EXPECT_EQ(chosen.count(id<region_id>(6)), 0u);
}

} // namespace
} // namespace zan::model
