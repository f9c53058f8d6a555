#pragma once

#include "lib/persist/map.hpp"
#include "model/arrangement/beats.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/region.hpp"
#include "model/arrangement/section.hpp"

#include <cstddef>
#include <optional>
#include <utility>

// Queries over one lane (the regions of one track in one section, ordered by
// start) shared by playback, drawing, picking, snapping and the section edits.
namespace zan::model {

using lane_iterator = lane::iterator;

// A region starts inside its section when it starts at least 0.01 beat before
// the section's end (in beats from the section's start).
bool region_starts_inside_section(audio::beats_t region_start, audio::beats_t section_length);
// The same with both times in seconds on one clock, at the given tempo.
bool region_starts_inside_section(double region_start, double section_end, double bpm);

// The region's length in beats at the tempo, cut where the next region of the
// lane starts; 0 for the end (an index past the end counts as the end).
audio::beats_t region_duration(lane const& regions, std::size_t index, double bpm);
audio::beats_t region_duration(lane const& regions, lane_iterator it, double bpm);

// How far a's uncut end lies past b's start, at least 0.
audio::beats_t overlapping_part_duration(region const& a, region const& b, double bpm);

// The first region whose effective end lies after t.
lane_iterator region_after(lane const& regions, audio::beats_t t, double bpm);
// The region sounding at t: start <= t < effective end.
lane_iterator region_at(lane const& regions, audio::beats_t t, double bpm);
// The last region starting strictly before t.
lane_iterator region_before(lane const& regions, audio::beats_t t);
// The region whose edges snapping measures against; that of region_before.
lane_iterator region_nearest(lane const& regions, audio::beats_t t, double bpm);

// Regions sounding past a section's end, keyed by track.
using overhang_regions = persist::map<track_id, region>;

// The end (in beats) and a copy cut to its effective length in seconds of
// the lane's last region starting before `length`, when it sounds past it.
std::optional<std::pair<audio::beats_t, region>> lane_overhang(lane const& regions,
                                                               audio::beats_t length,
                                                               double bpm);

// The section's length including what sounds past its end, and for each track
// whose last region starting inside the section sounds past the end a copy of
// it whose duration_raw is its effective length in seconds.
std::pair<audio::beats_t, overhang_regions> duration_with_overhang(section const& s, double bpm);

} // namespace zan::model
