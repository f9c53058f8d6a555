/*
 * Describes a time signature, 4 and 4 by default; equality goes through `fields_equal` rather than
 * a defaulted comparison, so keep `fields()` complete.
 */
#pragma once

#include "model/arrangement/record_fields.hpp"

#include <cstdint>

namespace zan::model {

struct signature
{
    std::int32_t beats_per_bar = 4;
    std::int32_t beat_unit = 4;

    static constexpr auto fields()
    {
        return field_list{ field("beats_per_bar", &signature::beats_per_bar),
                           field("beat_unit", &signature::beat_unit) };
    }
    friend bool operator==(signature const& a, signature const& b) { return fields_equal(a, b); }
};

} // namespace zan::model
