#pragma once

#include "format/json/rapidjson.hpp"

#include <cstddef>
#include <string_view>

namespace zan::format::json {

// Far deeper than any stored record, and shallow enough that walking the
// tree recursively is safe.
inline constexpr std::size_t max_depth = 64;

// Parses the text into a tree, with full-precision numbers and the NaN and
// Infinity literals. Throws std::runtime_error("invalid JSON at offset N:
// reason") for malformed text and for nesting deeper than max_depth.
rapidjson::Document parse(std::string_view text);

} // namespace zan::format::json
