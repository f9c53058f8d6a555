/*
 * Shortens a region at either end, working out the cut in beats and applying it to length, fades
 * and audio position in seconds.
 */
#include "model/edit/region_cuts.hpp"

#include <algorithm>
#include <utility>

namespace zan::model {

region cut_region_end(double bpm, region r, audio::beats_t time, audio::beats_t offset)
{
    // At 120 bpm a 3 s region from beat 2 ends at beat 8; with time 5 and offset 0 the excess is 3
    // beats, so 1.5 s go and 1.5 s stay.
    auto const excess = r.duration_raw * bpm / 60.0 + r.start_time + offset - time;
    if (!(excess > 0.01))
        return r;
    auto const excess_s = excess / bpm * 60.0;
    r.duration_raw = (time - (r.start_time + offset)) / bpm * 60.0;
    return fit_fades_to_cut_end(std::move(r), excess_s);
}

// Expects duration_raw to be the shortened length already.
region fit_fades_to_cut_end(region r, double cut_s)
{
    auto const fade_out = r.fade_out_duration - cut_s;
    r.fade_out_duration = fade_out > 0.0 ? fade_out : 0.0;
    // Rounding of the new length must not leave a fade below 0.
    r.fade_in_duration =
      std::max(0.0, std::min(r.fade_in_duration, r.duration_raw - r.fade_out_duration));
    return r;
}

region cut_region_start(double bpm, region r, audio::beats_t time, audio::beats_t offset)
{
    auto const cut = time - (r.start_time + offset);
    if (!(cut > 0.01))
        return r;
    // Taken before start_time and duration_raw change, since the end must stay put.
    auto const end = r.duration_raw * bpm / 60.0 + r.start_time + offset;
    auto const cut_s = cut / bpm * 60.0;
    // Skipping as much audio as time keeps the remaining sound where it was.
    r.buffer_start += cut_s;
    r.start_time = r.start_time + cut;
    r.duration_raw = (end - time) / bpm * 60.0;
    auto const fade_in = r.fade_in_duration - cut_s;
    r.fade_in_duration = fade_in > 0.0 ? fade_in : 0.0;
    r.fade_out_duration =
      std::max(0.0, std::min(r.fade_out_duration, r.duration_raw - r.fade_in_duration));
    return r;
}

} // namespace zan::model
