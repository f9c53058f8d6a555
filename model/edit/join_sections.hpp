#pragma once

#include "lib/persist/flex_vector.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/ids.hpp"

#include <cstdint>
#include <utility>

namespace zan::model {

// One new section of the sections at the given positions of the arrangement's
// own list (ascending), laid end to end, placed after the last of them in the
// section order and reached and left as the first and last were. Throws
// std::out_of_range for a position past the list or an id without a section.
std::pair<arrangement, section_id> join_sections(
  arrangement a,
  persist::flex_vector<std::uint64_t> const& positions);

} // namespace zan::model
