#pragma once

#include "model/editor/grid.hpp"
#include "model/editor/snap_point.hpp"
#include "model/editor/track_set.hpp"
#include "model/timeline/timeline_state.hpp"

#include <cstddef>
#include <optional>

// Pulling a time (seconds on the generated timeline) to a grid line of the
// item under it, to an item edge, or to an edge of a region on some tracks.
namespace zan::model {

// The nearest grid line of the item at the index, or of the item under the
// time (the last one past the timeline); halves round away from the item's
// start. snap_none without items or without a grid. Throws
// std::out_of_range("index out of timeline") for an index past the items.
snap_result snap_to_grid(timeline_state const& state,
                         grid const& g,
                         double time,
                         std::optional<std::size_t> index = std::nullopt);

// The nearest of: the start of the item under the time, its end unless it is
// the last item, and on the tracks the edges of the last region starting
// before the time in that item and in the earlier items whose regions sound
// into it. On a tie the earlier candidate stays. The time is meaningless
// when the point is snap_none.
snap_result snap_objects(timeline_state const& state, track_set const& tracks, double time);

// An object when strictly nearer than the grid line (or, without a grid,
// nearer than the beats of a quarter-note step taken as seconds), else the
// grid line.
snap_result snap(grid const& g, timeline_state const& state, track_set const& tracks, double time);
snap_result snap(grid const& g,
                 timeline_state const& state,
                 track_set const& tracks,
                 double time,
                 bool no_snap);

} // namespace zan::model
