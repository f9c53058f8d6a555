#pragma once

#include "model/arrangement/beats.hpp"
#include "model/arrangement/region.hpp"

// Trimming one region at a point, measured with its raw (uncut) length. Time
// and offset share one beat frame in which the region starts at start_time
// plus offset; a trim of 0.01 beat or less leaves the region as it is.
namespace zan::model {

// The region ending at time; start_time and buffer_start stay.
region cut_region_end(double bpm, region r, audio::beats_t time, audio::beats_t offset);
// The fades of a region whose end was just cut `cut_s` seconds shorter: the
// fade out loses as much, the fade in fits in what is left.
region fit_fades_to_cut_end(region r, double cut_s);
// The region starting at time.
region cut_region_start(double bpm, region r, audio::beats_t time, audio::beats_t offset);

} // namespace zan::model
