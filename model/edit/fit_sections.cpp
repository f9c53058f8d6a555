/*
 * Fits a section's length to its regions by taking the latest end, in beats, over its lanes.
 */
#include "model/edit/fit_sections.hpp"

#include "model/arrangement/lookups.hpp"

#include <algorithm>

namespace zan::model {

arrangement fit_section_to_contents(arrangement a, section_id const& id)
{
    auto const* found = a.sections.find(id);
    if (!found)
        return a;
    auto const bpm = get_bpm(a, *found);
    audio::beats_t end = 0.0;
    for (auto const& [track, l] : found->regions) {
        // Looks at the last region alone, so lanes must be in start order. Start 4 with 3 seconds
        // at 120 bpm ends at beat 10.
        if (!l.empty())
            end = std::max(end, l.back().start_time + l.back().duration_raw * bpm / 60.0);
    }
    // Zero means no lane reached past the start, so the old length stays.
    if (end != 0.0) {
        auto fitted = *found;
        fitted.duration = end;
        a.sections = std::move(a.sections).insert(std::move(fitted));
    }
    return a;
}

} // namespace zan::model
