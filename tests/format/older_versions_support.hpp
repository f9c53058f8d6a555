#pragma once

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

} // namespace zan::format::test
