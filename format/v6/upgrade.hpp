#pragma once

#include "format/v5/document.hpp"
#include "format/v6/document.hpp"

namespace zan::format::v6 {

// The sections' weights become one form, "form 001", whose id is drawn from
// the arrangement's engine.
document upgrade(v5::document const& from);

} // namespace zan::format::v6
