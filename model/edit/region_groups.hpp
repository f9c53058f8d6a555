#pragma once

#include <set>

namespace zan::model {

// The first group number not in use, searching upwards from start and
// going on at 1 after 512; a start above 512 counts on without wrapping.
// Throws std::runtime_error("no available group!") once every number from
// 1 to 512 has been tried.
int next_available_group(std::set<int> const& used, int start);

} // namespace zan::model
