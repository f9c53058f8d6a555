#pragma once

#include "format/v2/ids.hpp"

#include <fmt/format.h>

#include <string>

namespace zan::format::test {

// The uuid text 00000000-0000-4000-8000-0000000000nn, nn in hex.
inline std::string uuid_text(int n)
{
    return fmt::format("00000000-0000-4000-8000-{:012x}", n);
}

template<typename Id>
Id id(int n)
{
    return Id::from_string(uuid_text(n));
}

// The two sections the upgrade tests play.
inline auto const A = id<v2::section_id>(1);
inline auto const B = id<v2::section_id>(2);

} // namespace zan::format::test
