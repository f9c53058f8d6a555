#pragma once

#include "lib/persist/vector.hpp"

#include <cstdint>

namespace zan::format::v2 {

// A track plays to the first two output channels unless it says otherwise.
inline const persist::vector<std::int32_t> default_audio_outputs{ 0, 1 };

} // namespace zan::format::v2
