#pragma once

#include "format/v4/document.hpp"
#include "format/v5/document.hpp"

namespace zan::format::v5 {

// The editor's section sequence becomes the arrangement's.
document upgrade(v4::document const& from);

} // namespace zan::format::v5
