#pragma once

#include "format/v3/document.hpp"
#include "format/v4/document.hpp"

namespace zan::format::v4 {

// Times in seconds become beats at `tempo`, the version-3 arrangement's own.
// A tempo that is not finite or not above 0 would make every length 0, NaN
// or negative, and a later save would keep that: it is refused with
// "invalid tempo: {}" instead.
document upgrade(v3::document const& from, float const& tempo);

} // namespace zan::format::v4
