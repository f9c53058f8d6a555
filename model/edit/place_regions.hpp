#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/edit/regions_in_transit.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/timeline_state.hpp"

#include <cstdint>
#include <utility>

namespace zan::model {

// Puts regions in transit onto the editor's generated timeline, moved by
// time_offset seconds and track_offset rows from where their picks sit on
// the source timeline. Each region goes into the section of the item in
// which it now starts (an item that ends less than 0.01 beat after the start
// passes it on to the next one), on the target track, after clearing the
// range it covers there; tracks are appended as needed. A region that would
// start before the timeline is cut at 0 s. Nothing fails: picks without a
// target track, wholly before the timeline or cut there to less than 0.01
// beat, past the timeline's end, or without a region in the table are
// dropped. A region placed twice gets a fresh id the second time. Returns
// the arrangement and the picks of the placed regions in insertion order.
std::pair<arrangement, pick_vector> place_regions(arrangement a,
                                                  editor const& e,
                                                  region_table const& regions,
                                                  pick_vector picks,
                                                  timeline_state const& source,
                                                  double time_offset,
                                                  std::int64_t track_offset);

} // namespace zan::model
