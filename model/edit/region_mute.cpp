/*
 * Lifts the regions the selection covers out of the arrangement, flips their mute while they sit
 * in the cut's table, and places them back by the picks the cut returned, which then become the
 * selection.
 */
#include "model/edit/region_mute.hpp"

#include "model/edit/pick_order.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/take_regions.hpp"

#include <algorithm>

namespace zan::model {

std::pair<arrangement, editor> toggle_region_mute_selection(arrangement a, editor e)
{
    auto cut = cut_selection(a, e.timeline, e.selection);
    if (cut.picks.empty())
        return { std::move(a), std::move(e) };
    // One muted region decides for all: mutes of true and false both end up false.
    auto const any_muted =
      std::any_of(cut.regions.begin(), cut.regions.end(), [](region const& r) { return r.mute; });
    // The changes go into a separate transient, so the loop walks a table that stays as it was.
    auto regions = cut.regions.transient();
    for (auto r : cut.regions) {
        r.mute = !any_muted;
        regions.insert(std::move(r));
    }
    auto [placed, picks] = place_regions(std::move(cut.arrangement),
                                         e,
                                         regions.persistent(),
                                         std::move(cut.picks),
                                         e.timeline,
                                         0.0,
                                         0);
    e.selection = to_region_selection(picks);
    return { std::move(placed), std::move(e) };
}

} // namespace zan::model
