#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"

#include <cstdint>
#include <utility>

namespace zan::model {

// Moves the selected regions (or copies of them under fresh ids) by the
// pointer's movement from (from_time, from_track) to (to_time, to_track),
// the time snapped unless no_snap. to_track counts at most one row past the
// last track. Each region lands in the item where its new start falls,
// clearing what it covers there; regions moved wholly before 0 s, past the
// timeline or above the first track are lost. The moved regions become the
// selection and the snap reached becomes last_snap. Throws what cutting or
// copying the picks throws.
std::pair<arrangement, editor> move_regions(arrangement a,
                                            editor e,
                                            region_selection const& selection,
                                            double from_time,
                                            double to_time,
                                            std::int64_t from_track,
                                            std::int64_t to_track,
                                            bool no_snap,
                                            bool copy);

} // namespace zan::model
