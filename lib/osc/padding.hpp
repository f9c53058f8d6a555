#pragma once

#include <cstddef>

namespace zan::osc::detail {

// Every part of an OSC packet fills a multiple of four bytes.
constexpr std::size_t padded(std::size_t size)
{
    return (size + 3) & ~std::size_t{ 3 };
}

} // namespace zan::osc::detail
