/*
 * Checks that the mute toggle looks at the selected regions as a group: one muted region among
 * them unmutes all, otherwise all become muted. The fixture places r1, muted, on track 0 and r2 on
 * track 1, both over beats 1 to 5 of section 1. Tests set the editor's selection, apply the action
 * and compare mute flags by lane position.
 */
#include "model/edit/edit_regions.hpp"

#include "model/edit/region_mute.hpp"
#include "tests/model/edit/region_family_fixture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zan::model {
namespace {

using test::at;

struct muting : test::region_family
{
    region_id r1 = d.add_region(1, 0, 1.0, 2.0, 1);
    region_id r2 = d.add_region(1, 1, 1.0, 2.0, 2);

    muting()
    {
        change(1, 0, 0, [](region r) {
            r.mute = true;
            return r;
        });
    }

    std::vector<bool> mutes(arrangement const& a, int track_position) const
    {
        std::vector<bool> m;
        for (auto const& r : lane_of(a, 1, track_position))
            m.push_back(r.mute);
        return m;
    }
};

TEST_F(muting, any_muted_region_unmutes_all_else_all_are_muted)
{
    auto const both = picked({ pick(0, 0, 0), pick(0, 1, 0) });
    e.selection = both;
    auto const [a, after] = apply(toggle_region_mute_selection_action{});
    EXPECT_EQ(mutes(a, 0), std::vector<bool>{ false });
    EXPECT_EQ(mutes(a, 1), std::vector<bool>{ false });
    EXPECT_EQ(lane_of(a, 1, 0)[0].id, r1);
    EXPECT_EQ(after.selection, selection{ both });

    // Feeds the result back in, so the second toggle meets no muted region and takes the other
    // branch.
    d.a = a;
    e = after;
    auto const [again, ignored] = apply(toggle_region_mute_selection_action{});
    EXPECT_EQ(mutes(again, 0), std::vector<bool>{ true });
    EXPECT_EQ(mutes(again, 1), std::vector<bool>{ true });
}

TEST_F(muting, a_time_selection_toggles_only_the_middle_it_covers_and_selects_it)
{
    // Beats 2 to 4 cut r2 into 1..2, 2..4 and 4..5. The muted r1 lies on an unselected track, so
    // it does not turn the toggle into an unmute.
    e.selection =
      time_selection{ d.track_ids({ 1 }), at(1, 0, 2.0), at(1, 0, 4.0), at(1, 0, 2.0), 0 };
    auto const [a, after] = apply(toggle_region_mute_selection_action{});
    EXPECT_EQ(mutes(a, 1), (std::vector<bool>{ false, true, false }));
    EXPECT_EQ(mutes(a, 0), std::vector<bool>{ true });
    auto const l = lane_of(a, 1, 1);
    EXPECT_EQ(l[1].start_time, 2.0);
    EXPECT_EQ(l[1].duration_raw, 1.0);
    auto const* s = std::get_if<region_selection>(&after.selection);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->regions.size(), 1u);
    EXPECT_EQ(s->regions.begin()->region_id, l[1].id);
}

} // namespace
} // namespace zan::model
