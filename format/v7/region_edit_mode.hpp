#pragma once

#include "util/enum_names.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace zan::format::v7 {

// What dragging inside a region edits.
enum class region_edit_mode : std::int32_t
{
    none = 0,
    probability = 1,
    gain = 2,
};

} // namespace zan::format::v7

// Stored names: an unknown one fails the read.
template<>
struct zan::util::enum_names<zan::format::v7::region_edit_mode>
{
    static constexpr std::array<std::string_view, 3> names{ "none", "probability", "gain" };
};
