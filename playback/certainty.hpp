#pragma once

#include "lib/persist/map.hpp"
#include "lib/persist/set.hpp"
#include "model/arrangement/ids.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_item.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace zan::playback {

// What certainty mode needs to force the selected regions into the choices.
struct certainty_cache
{
    // Per item holding a selected region: every region of its lanes that has
    // an exclusive group, with that group.
    persist::map<std::size_t, persist::map<model::region_id, std::int32_t>> groups;
    // (item, group) of each selected region that has a group.
    persist::set<std::pair<std::size_t, std::int32_t>> forced_groups;
    model::pick_table picks;

    friend bool operator==(certainty_cache const&, certainty_cache const&) = default;
};

// Absent unless certainty is on and the selection picks regions. Picks past
// the last item are left out of the groups.
std::optional<certainty_cache> get_certainty_cache(model::timeline_items const& items,
                                                   model::selection selection,
                                                   bool certainty);

// In each item holding a selected region, drops the chosen regions that share
// a group with a selected one there, then chooses every selected region.
// Picks past the end of the choices are ignored.
model::timeline_choices consider_certainty(model::timeline_choices choices,
                                           std::optional<certainty_cache> const& cache);

} // namespace zan::playback
