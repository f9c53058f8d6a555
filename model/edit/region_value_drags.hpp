#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <utility>

// Dragging the probability, gain or fades of every selected region at once.
// Each step carries the whole drag from the press and is applied to the
// state from before it. A region picked in several timeline items changes
// once. The selection becomes the one given. Picks whose section, lane or
// region is gone throw std::out_of_range.
namespace zan::model {

// The pressed region gets `probability` (percent, within 0 and 100) and the
// others move by as many points; `reset` gives all 100.
std::pair<arrangement, editor> drag_region_probability(arrangement a,
                                                       editor e,
                                                       float probability,
                                                       bool reset,
                                                       timeline_pick const& pick,
                                                       region_selection const& selection);

// The pressed region gets `gain` (linear) and the others move by as many
// decibels, within -30 and +30 dB; `reset` gives all 1. Gains below -30 dB
// count as -30 dB, so silence moves like the quietest gain.
std::pair<arrangement, editor> drag_region_gain(arrangement a,
                                                editor e,
                                                float gain,
                                                bool reset,
                                                timeline_pick const& pick,
                                                region_selection const& selection);

// Fades in grow, and fades out shrink, by the pointer's movement in seconds,
// within 0 and the region's length; `reset` removes them.
std::pair<arrangement, editor> drag_region_fade_in(arrangement a,
                                                   editor e,
                                                   region_selection const& selection,
                                                   double press_time,
                                                   double current_time,
                                                   bool reset);
std::pair<arrangement, editor> drag_region_fade_out(arrangement a,
                                                    editor e,
                                                    region_selection const& selection,
                                                    double press_time,
                                                    double current_time,
                                                    bool reset);

} // namespace zan::model
