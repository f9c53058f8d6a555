#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/beats.hpp"
#include "model/edit/regions_in_transit.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"

#include <functional>
#include <utility>

// Trimming the regions under a time point to it.
namespace zan::model {

// Trims the region with the id in the table at `time` beats (from the start
// of its section occurrence) at the tempo; a table without it comes back
// unchanged.
using trim_function =
  std::function<region_table(region_table regions, region_id id, audio::beats_t time, double bpm)>;

// The region starts at the time; its end and the audio under it stay. Less
// than 0.01 beat left of its raw length removes it. The fade in keeps its
// length unless the region becomes shorter.
region_table trim_region_start_to_time(region_table regions,
                                       region_id id,
                                       audio::beats_t time,
                                       double bpm);

// The region ends at the time; its start and buffer_start stay. Less than
// 0.01 beat left removes it.
region_table trim_region_end_to_time(region_table regions,
                                     region_id id,
                                     audio::beats_t time,
                                     double bpm);

// Trims, on each of the cursor's tracks, the region sounding at its time
// (with only_at_item_end, a tail of an earlier item only up to that item's
// end), then puts the trimmed regions back in place. Throws
// std::out_of_range("index out of range") for a pick past the timeline.
arrangement update_regions_under_cursor(arrangement a,
                                        editor const& e,
                                        cursor const& at,
                                        trim_function const& trim,
                                        bool only_at_item_end);

// At a cursor, or at the earlier (later) edge of a time selection; a region
// selection trims nothing.
arrangement trim_start_at_selection(arrangement a, editor const& e);
arrangement trim_end_at_selection(arrangement a, editor const& e);
// Both edges of a time selection; other selections trim nothing.
arrangement trim_to_time_selection(arrangement a, editor const& e);

} // namespace zan::model
