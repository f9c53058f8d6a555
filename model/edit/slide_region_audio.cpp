/*
 * Slides the audio under picked regions by changing where each one starts reading its buffer. Both
 * public functions hand slide_each a callback that gives the step in seconds, and slide_each does
 * the lookups, sign, limits and writing back.
 */
#include "model/edit/slide_region_audio.hpp"

#include "lib/persist/set.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/edit/audio_length.hpp"

#include <algorithm>
#include <functional>

namespace zan::model {

namespace {

// Seconds to slide a region of the section by, before the direction.
using slide_step = std::function<double(arrangement const&, section const&, region const&)>;

// Each pass looks its region up in the arrangement as the earlier passes left it, so several picks
// in one lane keep each other's changes.
arrangement slide_each(arrangement a,
                       region_selection const& selection,
                       slide_direction direction,
                       audio_cache const& cache,
                       slide_step const& step_of)
{
    persist::set<region_id> slid;
    for (auto const& p : selection.regions) {
        auto const* s = a.sections.find(p.section_id);
        if (!s)
            continue;
        auto const* l = s->regions.find(p.track_id);
        if (!l || p.region_index >= l->size())
            continue;
        auto r = (*l)[p.region_index];
        if (slid.count(r.id))
            continue;
        auto const* audio = find_audio(cache, r.audio_id);
        if (!audio)
            continue;
        auto step = step_of(a, *s, r);
        if (direction != slide_direction::left)
            step = -step;
        // With 10 s of audio and a 4 s region the limit is 6. From a buffer_start of 5, a step of
        // 4 to the left gives 9, held at 6, and to the right gives 1. The negated test also turns
        // a result that is not a number into 0.
        auto const upper = std::max(0.0, audio_seconds(*audio) - r.duration_raw);
        auto const b = r.buffer_start + step;
        r.buffer_start = !(b > 0.0) ? 0.0 : std::min(b, upper);
        // The id has to be noted before r is moved into the lane below.
        slid = std::move(slid).insert(r.id);

        // The lane is replaced in a copy of the section; s and l must not be used once the section
        // set has changed.
        auto next = *s;
        next.regions =
          std::move(next.regions).set(p.track_id, l->set(p.region_index, std::move(r)));
        a.sections = std::move(a.sections).insert(std::move(next));
    }
    return a;
}

} // namespace

arrangement slide_region_audio_by_duration(arrangement a,
                                           region_selection const& selection,
                                           slide_direction direction,
                                           audio_cache const& cache)
{
    // A step of the region's own length brings up the adjoining audio: 4 s read from 2 s becomes 4
    // s read from 6 s when sliding left.
    return slide_each(
      std::move(a),
      selection,
      direction,
      cache,
      [](arrangement const&, section const&, region const& r) { return r.duration_raw; });
}

arrangement slide_region_audio_by_grid_length(arrangement a,
                                              region_selection const& selection,
                                              slide_direction direction,
                                              grid const& g,
                                              audio_cache const& cache)
{
    // Worked out per region, as picks may lie in sections with different tempos. A grid step of 1
    // beat at 120 bpm is 0.5 s.
    return slide_each(std::move(a),
                      selection,
                      direction,
                      cache,
                      [&](arrangement const& doc, section const& s, region const&) {
                          auto const sig = get_signature(doc, s);
                          auto const bpm = get_bpm(doc, s);
                          auto const beats = grid_to_beats(sig, normalize_grid(sig, g));
                          return beats / bpm * 60.0;
                      });
}

} // namespace zan::model
