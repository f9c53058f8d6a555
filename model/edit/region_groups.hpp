#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/selection.hpp"

#include <cstdint>
#include <set>

namespace zan::model {

// The first group number not in use, searching upwards from start and
// going on at 1 after 512; a start above 512 counts on without wrapping.
// Throws std::runtime_error("no available group!") once every number from
// 1 to 512 has been tried.
int next_available_group(std::set<int> const& used, int start);

// The group numbers (0 included) of the unselected regions of every section
// that holds a picked region, on any track.
std::set<int> groups_outside_selected_regions(arrangement const& a, pick_table const& picks);

// Every picked region gets the group number `value`, and the group rule of
// the current version. Picks of missing sections or lanes change nothing.
arrangement change_region_group(arrangement a, pick_table const& picks, std::int32_t value);

// Puts the picked regions into one group: the smallest of their own numbers
// that no unselected region of their sections uses, else the first free
// one. Throws std::out_of_range ("key not found", "out of range") for a pick
// that no longer matches, and "no available group!" when none is free.
arrangement group_selection(arrangement a, pick_table const& picks);

// Gives every group of the picked regions a number that no unselected region
// of their sections uses, keeping regions that shared a number together;
// ungrouped regions form one new group. Throws "no available group!" when
// none is free.
arrangement regroup_selection(arrangement a, pick_table const& picks);

} // namespace zan::model
