/*
 * Sorts picks for placing or removal, converts between selections and pick vectors, and finds a
 * picked region in its lane. The two lookups differ in strictness: find_region_for_remove falls
 * back to a search by id, while picked_region accepts only the recorded position.
 */
#include "model/edit/pick_order.hpp"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace zan::model {

pick_vector sort_picks_to_insert(timeline_items const& items, pick_vector picks)
{
    std::sort(picks.begin(), picks.end(), [&](timeline_pick const& a, timeline_pick const& b) {
        if (a.track_id != b.track_id)
            return a.track_id < b.track_id;
        // Starts are beats within an item, so they compare only as seconds: beat 1 of a later item
        // comes after beat 3 of an earlier one.
        return a.to_seconds(items, a.start) < b.to_seconds(items, b.start);
    });
    return picks;
}

pick_vector sort_picks_to_delete(pick_vector picks)
{
    std::sort(picks.begin(), picks.end(), [](timeline_pick const& a, timeline_pick const& b) {
        if (a.item_index != b.item_index)
            return a.item_index > b.item_index;
        if (a.track_id != b.track_id)
            return a.track_id < b.track_id;
        // With positions 1 and 3 picked, 3 goes first; removing 1 first would slide the other down
        // to 2.
        return a.region_index > b.region_index;
    });
    return picks;
}

pick_vector to_pick_vector(region_selection const& selection)
{
    return pick_vector(selection.regions.begin(), selection.regions.end());
}

region_selection to_region_selection(pick_vector const& picks)
{
    auto table = pick_table{}.transient();
    for (auto const& p : picks)
        table.insert(p);
    return region_selection{ table.persistent() };
}

std::int64_t find_region_for_remove(lane const& regions, timeline_pick const& pick)
{
    if (pick.region_index < regions.size() && regions[pick.region_index].id == pick.region_id)
        return static_cast<std::int64_t>(pick.region_index);
    // The test runs before the decrement, so the unsigned index reaches 0 without wrapping and an
    // empty lane is skipped.
    for (auto i = regions.size(); i-- > 0;) {
        if (regions[i].id == pick.region_id)
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

region const& picked_region(arrangement const& a, timeline_pick const& pick)
{
    auto const& r = a.sections.at(pick.section_id).regions.at(pick.track_id).at(pick.region_index);
    if (r.id != pick.region_id)
        throw std::runtime_error{ "bad region pick!!!" };
    // Refers into the arrangement passed in, so it is valid only as long as that one lives
    // unchanged.
    return r;
}

} // namespace zan::model
