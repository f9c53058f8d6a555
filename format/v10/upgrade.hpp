#pragma once

#include "format/v10/arrangement.hpp"
#include "format/v9/arrangement.hpp"

namespace zan::format::v10 {

// The arrangement gains the master chain, its two devices bypassed.
document upgrade(v9::document const& from);

} // namespace zan::format::v10
