#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/grid.hpp"
#include "model/editor/selection.hpp"
#include "model/editor/snap_point.hpp"
#include "model/timeline/timeline_state.hpp"

#include <cstdint>
#include <utility>

namespace zan::model {

// The corrected delta of a moved selection, and what it snapped to.
using selection_snap_result = std::pair<double, snap_result>;

// The arrangement without what the selection covers, and the timeline
// rebuilt for it, so that moved material never snaps to itself.
std::pair<arrangement, timeline_state> cut_selection_for_snap(arrangement a,
                                                              timeline_state state,
                                                              selection const& current);

// Corrects the delta (seconds) of a selection moved by delta and `shift`
// track rows: its start snaps like a single time on the tracks it moves to,
// its end only to item and region edges and only when that correction is
// strictly smaller than the start's.
selection_snap_result snap_selection(arrangement a,
                                     grid const& g,
                                     timeline_state state,
                                     selection const& current,
                                     double delta,
                                     std::int64_t shift);
selection_snap_result snap_selection(arrangement a,
                                     grid const& g,
                                     timeline_state state,
                                     selection const& current,
                                     double delta,
                                     std::int64_t shift,
                                     bool no_snap);

} // namespace zan::model
