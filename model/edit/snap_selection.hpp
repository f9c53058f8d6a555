#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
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

// How far a move of the selection goes, as the move applies it: the
// pointer's movement from (from_time, from_track) to (to_time, to_track), the
// time snapped unless no_snap, and the rows it shifts (regions at most to
// one row past the last track). `snapped` is what the time snapped to.
struct move_offset
{
    double seconds = 0.0;
    std::int64_t rows = 0;
    snap_result snapped;
};
move_offset move_offset_of(arrangement const& a,
                           editor const& e,
                           selection const& moved,
                           double from_time,
                           double to_time,
                           std::int64_t from_track,
                           std::int64_t to_track,
                           bool no_snap);

} // namespace zan::model
