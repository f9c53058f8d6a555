#pragma once

#include "lib/persist/flex_vector.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/ids.hpp"
#include "model/timeline/timeline_state.hpp"

#include <cstddef>
#include <utility>

namespace zan::model {

// One copy per position of the generated timeline, each with a numbered name,
// new ids for itself and its regions, its source's start weight and outgoing
// transitions in the current form (the incoming ones too when linking), and
// a place right after its source in the section order. Returns the ids of the
// copies made; the arrangement's own section list is left to the caller.
std::pair<arrangement, persist::flex_vector<section_id>> duplicate_sections(
  arrangement a,
  timeline_state const& timeline,
  persist::flex_vector<std::size_t> positions,
  bool should_link_in_matrix);

} // namespace zan::model
