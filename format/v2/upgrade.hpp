#pragma once

#include "format/v2/document.hpp"
#include "format/v3/document.hpp"

#include <string_view>

namespace zan::format::v2 {

// Builds every version-3 record from version 2. Identifiers it must make
// up come from engines seeded with the seed of the whole `input`, so a
// file always gives the same ones. The declared version is kept.
v3::document upgrade(document_t const& from, std::string_view input);

} // namespace zan::format::v2
