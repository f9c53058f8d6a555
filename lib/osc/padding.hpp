#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace zan::osc::detail {

// Every part of an OSC packet fills a multiple of four bytes.
constexpr std::size_t padded(std::size_t size)
{
    return (size + 3) & ~std::size_t{ 3 };
}

// Appends the bytes and NULs up to the next multiple of four; a text passes
// `terminated` so that at least one NUL ends it.
inline void append_padded(std::vector<char>& out, std::string_view bytes, bool terminated)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize(out.size() + padded(bytes.size() + (terminated ? 1 : 0)) - bytes.size(), '\0');
}

} // namespace zan::osc::detail
