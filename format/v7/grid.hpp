#pragma once

#include "model/arrangement/record_fields.hpp"

#include <cstdint>
#include <utility>

namespace zan::format::v7 {

// div 1 is one bar; a tuplet of 0 and 0 is none.
struct grid
{
    std::int32_t div = 4;
    std::pair<std::int32_t, std::int32_t> tuplet{ 0, 0 };

    static constexpr auto fields()
    {
        return model::field_list{ model::field("div", &grid::div),
                                  model::field("tuplet", &grid::tuplet) };
    }
    friend bool operator==(grid const&, grid const&) = default;
};

} // namespace zan::format::v7
