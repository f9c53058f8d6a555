/*
 * Carries out a drag of regions in three steps: work out the offset, lift the regions, set them
 * down. Cutting and copying both yield a region table and picks, so placing is the same for
 * either. The arrangement is handed from step to step, and the editor's timeline serves as both
 * source and target of the placement.
 */
#include "model/edit/move_regions.hpp"

#include "model/edit/pick_order.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/snap_selection.hpp"
#include "model/edit/take_regions.hpp"
#include "model/editor/finite_time.hpp"
#include "model/editor/selection_queries.hpp"

#include <algorithm>

namespace zan::model {

std::pair<arrangement, editor> move_regions(arrangement a,
                                            editor e,
                                            region_selection const& selection,
                                            double from_time,
                                            double to_time,
                                            std::int64_t from_track,
                                            std::int64_t to_track,
                                            bool no_snap,
                                            bool copy)
{
    require_finite_times({ from_time, to_time });
    // Measured before anything is lifted, so snapping sees the regions where they still lie.
    auto const offset = move_offset_of(
      a, e, model::selection{ selection }, from_time, to_time, from_track, to_track, no_snap);
    e.view.last_snap = offset.snapped;

    region_table regions;
    pick_vector picks;
    if (copy) {
        std::tie(a, regions, picks) = copy_regions(std::move(a), selection);
    } else {
        // The originals must be out of their lanes before placing, which clears the time each
        // region lands on and would otherwise cut into them on a short move.
        auto cut = cut_regions(std::move(a), selection, e.timeline);
        a = std::move(cut.arrangement);
        regions = std::move(cut.regions);
        picks = std::move(cut.picks);
    }
    auto [placed_a, placed] = place_regions(
      std::move(a), e, regions, std::move(picks), e.timeline, offset.seconds, offset.rows);
    e.selection = fix_region_selection(placed_a, e.timeline.items, to_region_selection(placed));
    return { std::move(placed_a), std::move(e) };
}

} // namespace zan::model
