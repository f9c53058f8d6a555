#pragma once

#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/editor/grid.hpp"
#include "model/editor/selection.hpp"

#include <cstdint>

// Moving the audio under selected regions by one fixed step while the
// regions stay in place: only buffer_start changes.
namespace zan::model {

// Any value but left slides right, as the interface may send other numbers.
enum class slide_direction : std::int32_t
{
    left = 0,
    right = 1,
};

// Other values slide nothing.
enum class slide_unit : std::int32_t
{
    region_duration = 0,
    grid_length = 1,
};

// Sliding right plays earlier audio (buffer_start decreases), left later
// audio; buffer_start stays within 0 and the audio's length less the
// region's raw length (0 when the region is longer than its audio). Each
// region slides once however often it is picked. Picks of missing sections,
// lanes or lane positions, and regions whose audio is not loaded, are
// passed over.
arrangement slide_region_audio_by_duration(arrangement a,
                                           region_selection const& selection,
                                           slide_direction direction,
                                           audio_cache const& cache);

// The step is one grid step at the tempo and signature of the region's
// section.
arrangement slide_region_audio_by_grid_length(arrangement a,
                                              region_selection const& selection,
                                              slide_direction direction,
                                              grid const& g,
                                              audio_cache const& cache);

} // namespace zan::model
