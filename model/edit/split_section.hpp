#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/beats.hpp"
#include "model/editor/editor.hpp"
#include "util/random_engine.hpp"

#include <utility>

namespace zan::model {

// The lanes before and after `point` (beats): a region crossing it keeps its
// id in the first part and a copy with a new id starts the second; the second
// part counts from the point. Empty parts get no lane.
std::pair<lanes, lanes> split_regions_at_point(lanes const& regions,
                                               audio::beats_t point,
                                               double bpm,
                                               util::random_engine& generator);

// Cuts the section under the start of the selection in two at that time; the
// second part follows the first in the section order, the arrangement's own
// list and the current form. Nothing changes within 0.5 s of an item's edge.
arrangement split_section(arrangement a, editor const& e);

} // namespace zan::model
