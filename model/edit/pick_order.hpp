#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/region.hpp"
#include "model/edit/regions_in_transit.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_item.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <cstdint>

// The orders in which picks of regions in transit are worked, and the
// conversions between a region selection and a pick vector.
namespace zan::model {

// By track id, then by start in seconds on the items: the picks of a track
// together, earliest first.
pick_vector sort_picks_to_insert(timeline_items const& items, pick_vector picks);

// Later items first, then by track id, then later lane positions first, so
// that removing one region never moves those still to be removed.
pick_vector sort_picks_to_delete(pick_vector picks);

// In the selection's own order; callers sort.
pick_vector to_pick_vector(region_selection const& selection);

// A later pick of the same region and item replaces an earlier one.
region_selection to_region_selection(pick_vector const& picks);

// The lane position of the picked region: its recorded index when that still
// holds it, else the last position holding its id; -1 when it is not there.
std::int64_t find_region_for_remove(lane const& regions, timeline_pick const& pick);

// The region the pick names at its recorded position. A pick whose position
// now holds another region would change that one: std::runtime_error ("bad
// region pick!!!"); std::out_of_range for a missing section, lane or position.
region const& picked_region(arrangement const& a, timeline_pick const& pick);

} // namespace zan::model
