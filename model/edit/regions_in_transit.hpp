#pragma once

#include "lib/persist/table.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/region.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <vector>

// Regions lifted out of the arrangement on their way to another place: the
// regions keyed by id, and picks saying where each of them sits on a
// timeline (every pick's region_id names an entry of the table).
namespace zan::model {

using region_table = persist::table<region>;
using pick_vector = std::vector<timeline_pick>;

// What cutting leaves: the arrangement without the regions, the regions with
// the picks of where they were, and the selection to show afterwards.
struct cut_result
{
    model::arrangement arrangement;
    region_table regions;
    pick_vector picks;
    model::selection selection;
};

} // namespace zan::model
