#pragma once

#include "lib/persist/flex_vector.hpp"
#include "model/arrangement/ids.hpp"

#include <cstddef>

// Helpers over the arrangement's lists of section ids.
namespace zan::model {

// The index of the first occurrence of the id; for an absent id size - 1 in
// unsigned arithmetic, so that inserting at the result + 1 appends.
std::size_t section_position(persist::flex_vector<section_id> const& ids, section_id const& id);

} // namespace zan::model
