#pragma once

#include "util/enum_names.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace zan::format::v3 {

// How the view follows the playhead.
enum class follow_mode : std::int32_t
{
    none = 0,
    head = 1,
    zoom = 2,
};

} // namespace zan::format::v3

// Stored names: an unknown one fails the read.
template<>
struct zan::util::enum_names<zan::format::v3::follow_mode>
{
    static constexpr std::array<std::string_view, 3> names{ "none", "head", "zoom" };
};
