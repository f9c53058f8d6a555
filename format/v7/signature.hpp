/*
 * Holds a time signature as beats per bar over beat unit, 4/4 unless set otherwise, and lists both
 * numbers for generic code.
 */
#pragma once

#include "model/arrangement/record_fields.hpp"

#include <cstdint>

namespace zan::format::v7 {

struct signature
{
    std::int32_t beats_per_bar = 4;
    // The note value that counts as one beat: 6 over 8 is a bar of six eighths.
    std::int32_t beat_unit = 4;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("beats_per_bar", &signature::beats_per_bar),
                                  model::field("beat_unit", &signature::beat_unit) };
    }
    friend bool operator==(signature const&, signature const&) = default;
};

} // namespace zan::format::v7
