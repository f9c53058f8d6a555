#pragma once

#include "format/v8/arrangement.hpp"
#include "format/v9/arrangement.hpp"

namespace zan::format::v9 {

// The arrangement gains an id drawn from its own engine.
document upgrade(v8::document const& from);

} // namespace zan::format::v9
