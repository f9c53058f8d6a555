#pragma once

#include "format/json/rapidjson.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zan::format::json {

// Far deeper than any stored record, and shallow enough that walking the
// tree recursively is safe.
inline constexpr std::size_t max_depth = 64;

// Each value and member name costs the tree some 30 bytes whatever its text,
// so their number, not the text's length, bounds the memory a parse takes:
// twice what our largest documents hold, some 350 MiB of tree at most.
inline constexpr std::size_t max_values = std::size_t{ 1 } << 23;

// Parses the text into a tree, with full-precision numbers and the NaN and
// Infinity literals. Throws std::runtime_error("invalid JSON at offset N:
// reason") for malformed text, for nesting deeper than max_depth and for
// more than max_values values and member names.
rapidjson::Document parse(std::string_view text);

// As parse, reading `text` where it stands: its strings are unescaped in
// place and the tree's strings point into it, so no text is copied, but
// `text` must outlive the tree and no longer reads as it did.
rapidjson::Document parse_in_place(std::string& text);

// The root object's first "version" member when it is a text, read no
// further than that member; nothing when the text holds no such member or
// is not JSON up to it.
std::optional<std::string> root_version(std::string_view text);

} // namespace zan::format::json
