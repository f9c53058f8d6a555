#pragma once

#include "format/v6/document.hpp"
#include "format/v7/document.hpp"
#include "format/v7/grid.hpp"

#include <cstdint>
#include <string_view>

namespace zan::format::v7 {

// The grid that stands for an older subdivision g: 4 × g as a power of two
// up to 64, or a third of it under a triplet; g below 2 is the default grid.
grid grid_from_division(std::int32_t g);

// Signature, group rule, grid and edit mode from their older forms. The
// input the document was read from is carried along but not read.
document upgrade(v6::document const& from, std::string_view input);

} // namespace zan::format::v7
