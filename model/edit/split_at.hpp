#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/track_set.hpp"

#include <utility>

namespace zan::model {

// Splits the region sounding at `time` (seconds on the editor's timeline,
// snapped to the grid and item edges unless no_snap) on each of the tracks:
// the left piece keeps the region's id, the right piece gets a new one and
// plays on from the split point in the item playing then; both keep every
// other value of the region. A point within 0.01 beat of an end splits
// nothing. The pieces, and the regions not split, become the selection.
// Tracks without a region there are logged as errors.
std::pair<arrangement, editor> split_at(arrangement a,
                                        editor e,
                                        track_set const& tracks,
                                        double time,
                                        bool no_snap);

} // namespace zan::model
