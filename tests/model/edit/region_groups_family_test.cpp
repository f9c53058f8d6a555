/*
 * Checks how grouping, regrouping and setting a group number rewrite the numbers on picked
 * regions, mostly through the reducer. A test builds regions with add, which hands back picks;
 * after stores picks as the selection, runs the action and reads the resulting numbers in the
 * order of the picks. The reducer's result is returned and never written back to the fixture's
 * document, so several actions in one test start from the same regions. Picks carry lane indices,
 * so regions added later must not land in front of picked ones.
 */
#include "model/edit/edit_regions.hpp"

#include "model/edit/region_groups.hpp"
#include "tests/model/edit/error_text.hpp"
#include "tests/model/edit/region_family_fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zan::model {
namespace {

// Regions of section 1 (item 0), one per track at beats 0, 2, 4, ...
// carrying the given group numbers; section 2 (item 1) holds one region on
// track 0.
struct grouping : test::region_family
{
    // Adds a region with the group on the track and returns its pick.
    timeline_pick add(int section, int track_position, int group, bool pre_v7 = false)
    {
        // The lane's length gives the start: with two regions present the third goes to beat 4.
        // Each lasts 0.5 s, one beat at 120 bpm, so neighbours never overlap and the new region is
        // the last in its lane.
        auto const beats = 2.0 * static_cast<double>(lane_of(d.a, section, track_position).size());
        d.add_region(section, track_position, beats, 0.5, next_id++);
        auto const index = lane_of(d.a, section, track_position).size() - 1;
        change(section, track_position, index, [&](region r) {
            r.group = { pre_v7, group };
            return r;
        });
        // Section minus one is the item only because the default timeline is 1, 2, 3.
        return pick(static_cast<std::uint64_t>(section - 1), track_position, index);
    }

    std::vector<int> groups(arrangement const& a, std::vector<timeline_pick> const& picks) const
    {
        std::vector<int> values;
        for (auto const& p : picks)
            values.push_back(
              a.sections.at(p.section_id).regions.at(p.track_id).at(p.region_index).group.value);
        return values;
    }

    // The selection stays on the fixture afterwards, so a later apply in the same test acts on the
    // same picks.
    std::vector<int> after(edit_regions_action const& action,
                           std::vector<timeline_pick> const& picks)
    {
        e.selection = picked(picks);
        return groups(apply(action).first, picks);
    }

    std::uint64_t next_id = 1;
};

TEST_F(grouping, the_selection_takes_its_smallest_number_that_no_other_region_of_its_sections_uses)
{
    // Of the selected 0, 2 and 3, 0 means ungrouped and 2 is also used by the region outside,
    // which leaves 3.
    auto const selected = std::vector{ add(1, 0, 0), add(1, 1, 2), add(1, 2, 3) };
    auto const outside = add(1, 3, 2);
    EXPECT_EQ(after(group_selection_action{}, selected), (std::vector{ 3, 3, 3 }));
    EXPECT_EQ(groups(apply(group_selection_action{}).first, { outside }), std::vector{ 2 });
}

TEST_F(grouping, ungrouped_regions_take_the_first_free_number_and_other_sections_do_not_count)
{
    auto const selected = std::vector{ add(1, 0, 0), add(1, 1, 0) };
    add(1, 2, 1);
    add(1, 3, 2);
    add(2, 0, 3);
    EXPECT_EQ(after(group_selection_action{}, selected), (std::vector{ 3, 3 }));

    // The earlier regions are now outside and use 0, 1 and 2. Number 3 is free in section 1, yet 5
    // wins, because a usable number from the selection goes before a lower free one.
    auto const elsewhere = std::vector{ add(1, 0, 5), add(1, 1, 0) };
    add(2, 0, 4);
    EXPECT_EQ(after(group_selection_action{}, elsewhere), (std::vector{ 5, 5 }));
}

TEST_F(grouping, regrouping_moves_groups_used_outside_to_free_numbers_and_keeps_members_together)
{
    // Outside: 1, 2 and 4. Ungrouped regions come first in key order.
    auto const ungrouped = add(1, 0, 0);
    // Number 2 is also used outside, so both of its members move to 3. Number 5 is not and stays.
    // The ungrouped regions share 6, since 1 to 5 are then all in use.
    auto const two = add(1, 1, 2);
    auto const also_two = add(1, 1, 2);
    auto const five = add(1, 2, 5);
    auto const another_ungrouped = add(1, 2, 0);
    add(1, 3, 1);
    add(1, 3, 2);
    add(1, 3, 4);
    EXPECT_EQ(
      after(regroup_selection_action{}, { ungrouped, two, also_two, five, another_ungrouped }),
      (std::vector{ 6, 3, 3, 5, 6 }));
    // Alone, the ungrouped region takes the first number free from 1.
    EXPECT_EQ(after(regroup_selection_action{}, { ungrouped }), std::vector{ 3 });
}

TEST_F(grouping, with_every_number_taken_grouping_fails_and_changes_nothing)
{
    auto const selected = add(1, 0, 0);
    // Fills track 1 with one region for each group from 1 to 512. Starts lie 0.01 beat (0.005 s)
    // apart and each region lasts 0.001 s, so none overlap, and the last starts at beat 5.12,
    // inside the 8 beats of the section.
    d.a.sections = d.a.sections.update(test::document::sec(1), [&](section s) {
        lane l;
        for (int g = 1; g <= 512; ++g) {
            region r;
            r.id = test::id<region_id>(1000 + static_cast<std::uint64_t>(g));
            r.start_time = g * 0.01;
            r.duration_raw = 0.001;
            r.group.value = g;
            l = l.push_back(r);
        }
        s.regions = s.regions.set(track(1), l);
        return s;
    });
    // The sections were replaced directly and not through change, so the editor's timeline has to
    // be brought up to date by hand.
    refresh();
    e.selection = picked({ selected });
    for (auto const& action :
         std::vector<edit_regions_action>{ group_selection_action{}, regroup_selection_action{} }) {
        auto const before = d.a;
        test::expect_error_text<std::runtime_error>([&] { apply(action); }, "no available group!");
        EXPECT_TRUE(d.a == before);
    }
}

TEST_F(grouping, a_stale_pick_fails_grouping)
{
    auto p = add(1, 0, 0);
    p.region_index = 3;
    e.selection = picked({ p });
    test::expect_error_text<std::out_of_range>([&] { apply(group_selection_action{}); },
                                               "out of range");
    // With the index valid again, the unknown section is what fails; the message tells the two
    // lookups apart.
    p.region_index = 0;
    p.section_id = test::document::sec(9);
    e.selection = picked({ p });
    test::expect_error_text<std::out_of_range>([&] { apply(group_selection_action{}); },
                                               "key not found");
}

TEST_F(grouping, a_changed_group_takes_the_current_rule_while_grouping_keeps_the_region_s)
{
    auto const old_rule = std::vector{ add(1, 0, 4, true), add(1, 1, 7, true) };
    // Only the first region is selected, but the action below carries both picks and changes both,
    // so it follows its own picks and not the editor's selection.
    e.selection = picked({ old_rule[0] });
    auto const region_at = [&](arrangement const& a, timeline_pick const& p) {
        return a.sections.at(p.section_id).regions.at(p.track_id).at(p.region_index);
    };
    auto const [changed, same] =
      apply(change_region_group_for_selection_action{ 0, picked(old_rule) });
    for (auto const& p : old_rule)
        EXPECT_EQ(region_at(changed, p).group, (group_desc{ false, 0 }));
    EXPECT_EQ(same, e);

    // A number above 512 is stored as given.
    auto const [above, ignored] =
      apply(change_region_group_for_selection_action{ 600, picked(old_rule) });
    EXPECT_EQ(region_at(above, old_rule[1]).group, (group_desc{ false, 600 }));

    for (auto const& action :
         std::vector<edit_regions_action>{ group_selection_action{}, regroup_selection_action{} }) {
        auto const a = apply(action).first;
        EXPECT_TRUE(region_at(a, old_rule[0]).group.use_pre_v7_semantics) << action.index();
    }
}

TEST_F(grouping, groups_outside_count_every_unselected_region_of_the_picked_sections)
{
    auto const selected = add(1, 0, 9);
    add(1, 1, 0);
    add(1, 2, 6);
    add(1, 2, 6);
    add(2, 0, 8);
    auto missing = selected;
    missing.section_id = test::document::sec(9);
    // Selections are keyed by region and item, so another item index keeps this pick beside the
    // valid one. Its section does not exist and adds nothing.
    missing.item_index = 5;
    EXPECT_EQ(groups_outside_selected_regions(d.a, picked({ selected, missing }).regions),
              (std::set<int>{ 0, 6 }));
}

} // namespace
} // namespace zan::model
