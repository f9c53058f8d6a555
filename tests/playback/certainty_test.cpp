/*
 * Checks how regions selected by the user override the regions already chosen for the timeline.
 * get_certainty_cache turns the items, the selection and an on/off flag into a cache, and
 * consider_certainty applies that cache to a list of choices, one per item. A picked region is
 * added to its item's choice, and chosen regions of the same group that were not picked are
 * removed. Most cases run both steps and compare the resulting choices; one looks into the cache
 * itself.
 */
#include "playback/certainty.hpp"
#include "tests/playback/track_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan::playback {
namespace {

using model::test::id;

// Makes a region of one second; group 0 stands for belonging to no group.
model::region grouped(std::uint64_t n, std::int32_t group)
{
    auto r = test::sound_region(n, 0.0, 1.0);
    r.group.value = group;
    // Which rule the group follows does not matter here.
    r.group.use_pre_v7_semantics = n % 2 == 0;
    return r;
}

// Item 0: track 1 holds A (1, group 3) and C (3, none), track 2 holds
// B (2, group 3), D (4, group 5) and E (5, none). Item 1 holds the same
// section again.
model::timeline_items certainty_items()
{
    auto item = test::item_of(1, 0.0, 2.0);
    item.lanes =
      model::lanes{ { id<model::track_id>(1), { grouped(1, 3), grouped(3, 0) } },
                    { id<model::track_id>(2), { grouped(2, 3), grouped(4, 5), grouped(5, 0) } } };
    // The copy has the same region ids as the first item, so an id alone does not name a region
    // here. A pick needs the item's index as well.
    auto again = item;
    again.start = 2.0;
    again.end = 4.0;
    return model::timeline_items{ item, again };
}

// Each inner list becomes the choice of one item, by position. The regions are kept as a set, so
// the order of the numbers does not matter.
model::timeline_choices choices_of(std::vector<std::vector<std::uint64_t>> const& sets)
{
    auto out = model::timeline_choices{};
    for (auto const& s : sets) {
        auto c = model::timeline_choice{ id<model::section_id>(1), {} };
        for (auto n : s)
            c.regions = c.regions.insert(id<model::region_id>(n));
        out = out.push_back(c);
    }
    return out;
}

// Picks as (item, region).
model::selection picking(std::vector<std::pair<std::uint64_t, std::uint64_t>> const& picks)
{
    // Even an empty list gives a region selection, which is another kind of selection than a
    // cursor or a time range.
    auto sel = model::region_selection{};
    for (auto [item, region] : picks) {
        auto p = model::timeline_pick{};
        p.item_index = item;
        p.region_id = id<model::region_id>(region);
        sel.regions = sel.regions.insert(p);
    }
    return sel;
}

// The expected lists hold one entry per item, in the same form as choices_of takes them.
struct certainty_case
{
    std::string name;
    model::selection selection;
    bool certainty;
    std::vector<std::vector<std::uint64_t>> expected;
};

class certainty : public ::testing::TestWithParam<certainty_case>
{};

// Item 0 chose A, C and D; item 1 chose A.
TEST_P(certainty, selected_regions_are_forced_in_and_their_group_rivals_out)
{
    auto const& c = GetParam();
    auto const items = certainty_items();
    auto const cache = get_certainty_cache(items, c.selection, c.certainty);
    EXPECT_EQ(consider_certainty(choices_of({ { 1, 3, 4 }, { 1 } }), cache),
              choices_of(c.expected));
}

// In rival_replaced, B (2) is picked in item 0: its group 3 is forced, so A (1) leaves, while C
// without a group and D of group 5 stay, giving 2, 3, 4. Picking both A and B keeps both, since a
// picked region is not removed as a rival. E (5) has no group, so it is added and C stays: having
// no group is not a group in common. The "off" row repeats the pick of B with the flag off and
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
  cases,
  certainty,
  ::testing::Values(
    certainty_case{ "cursor",
                    model::cursor{ { id<model::track_id>(1) }, {}, 0 },
                    true,
                    { { 1, 3, 4 }, { 1 } } },
    certainty_case{ "time_selection", model::time_selection{}, true, { { 1, 3, 4 }, { 1 } } },
    certainty_case{ "off", picking({ { 0, 2 } }), false, { { 1, 3, 4 }, { 1 } } },
    certainty_case{ "rival_replaced", picking({ { 0, 2 } }), true, { { 2, 3, 4 }, { 1 } } },
    certainty_case{ "same_group_both_chosen",
                    picking({ { 0, 1 }, { 0, 2 } }),
                    true,
                    { { 1, 2, 3, 4 }, { 1 } } },
    certainty_case{ "other_group_left_alone", picking({ { 0, 4 } }), true, { { 1, 3, 4 }, { 1 } } },
    certainty_case{ "no_group_only_added", picking({ { 0, 5 } }), true, { { 1, 3, 4, 5 }, { 1 } } },
    certainty_case{ "per_item", picking({ { 1, 2 } }), true, { { 1, 3, 4 }, { 2 } } },
    certainty_case{ "past_the_end_ignored",
                    picking({ { 2, 2 }, { 9, 1 } }),
                    true,
                    { { 1, 3, 4 }, { 1 } } }),
  [](auto const& info) { return info.param.name; });

// The groups are listed for item 0 alone, as item 1 has no pick and item 7 does not exist. C and E
// are missing from them because they have no group. Of the picks in item 0, B forces group 3 and E
// forces none.
TEST(certainty_cache, lists_the_grouped_regions_of_each_picked_item_and_the_forced_groups)
{
    auto const cache =
      get_certainty_cache(certainty_items(), picking({ { 0, 2 }, { 0, 5 }, { 7, 1 } }), true);
    // The cache may be empty, so this must hold before it is dereferenced below.
    ASSERT_TRUE(cache);
    auto const expected_groups =
      persist::map<model::region_id, std::int32_t>{ { id<model::region_id>(1), 3 },
                                                    { id<model::region_id>(2), 3 },
                                                    { id<model::region_id>(4), 5 } };
    EXPECT_EQ(cache->groups,
              (persist::map<std::size_t, persist::map<model::region_id, std::int32_t>>{
                { 0, expected_groups } }));
    EXPECT_EQ(cache->forced_groups,
              (persist::set<std::pair<std::size_t, std::int32_t>>{ { 0, 3 } }));
    // The pick in item 7 is still stored; it has no effect because it matches no item.
    EXPECT_EQ(cache->picks.size(), 3u);
}

TEST(certainty_cache, a_shorter_choice_list_ignores_the_picks_beyond_it)
{
    // The next pass may hold fewer choices than the items while it grows.
    auto const cache =
      get_certainty_cache(certainty_items(), picking({ { 0, 2 }, { 1, 2 } }), true);
    // Item 0 goes from A and C to B and C. The pick for item 1 has no choice to act on and must
    // not add one, so the list keeps its length.
    EXPECT_EQ(consider_certainty(choices_of({ { 1, 3 } }), cache), choices_of({ { 2, 3 } }));
    // Likewise an empty list stays empty, although the cache holds picks.
    EXPECT_EQ(consider_certainty({}, cache), model::timeline_choices{});
}

} // namespace
} // namespace zan::playback
