#pragma once

#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/edit/regions_in_transit.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"

#include <utility>

// Dragging the audio, the start or the end of every selected region at once,
// from the pointer time at press to the pointer time now, the dragged edge
// snapped (unless no_snap) on the selected regions' tracks; the last snap
// becomes last_snap. Each step is applied to the state from before the drag.
// A pick whose item is gone throws std::out_of_range("index out of range").
namespace zan::model {

// Slides the audio under the regions, which stay in place: dragging right
// moves buffer_start back, not before 0 and not so far that the region
// would run past the audio's end. Regions whose audio is not loaded stay;
// one picked in several items slides once. The selection becomes the one
// given. Throws std::out_of_range("out of range") for a region index past
// its lane.
std::pair<arrangement, editor> drag_region_audio(arrangement a,
                                                 editor e,
                                                 region_selection const& selection,
                                                 double press_time,
                                                 double current_time,
                                                 bool no_snap,
                                                 audio_cache const& cache);

// Moves the regions' starts while their ends and their audio stay in place:
// not before the audio's start, and leaving at least 0.01 beat. A region
// now covering a neighbour cuts it. The moved regions become the selection.
// Throws std::runtime_error("bad region pick!!!") for a stale pick.
std::pair<arrangement, editor> drag_region_start(arrangement a,
                                                 editor e,
                                                 region_selection const& selection,
                                                 double press_time,
                                                 double current_time,
                                                 bool no_snap);

// Moves the regions' ends: not past the audio's end, and leaving at least
// 0.01 beat; fades are cut to fit. Regions whose audio is not loaded keep
// their length. A region now covering a neighbour cuts it. The regions
// become the selection. Throws as drag_region_start.
std::pair<arrangement, editor> drag_region_end(arrangement a,
                                               editor e,
                                               region_selection const& selection,
                                               double press_time,
                                               double current_time,
                                               bool no_snap,
                                               audio_cache const& cache);

// Puts each region back into the lane its pick names, at its own start_time,
// clearing what it covers there. The picks come in deletion order; those of
// missing sections, or without a region in the table, are passed over.
arrangement place_regions_reverse(arrangement a,
                                  editor const& e,
                                  region_table const& regions,
                                  pick_vector const& picks);

} // namespace zan::model
