#pragma once

#include "model/arrangement/record_fields.hpp"

namespace zan::format {

// A member kept in the text for its key alone: written as {}, and whatever
// object or array stands there is skipped on reading.
struct empty_record
{
    static constexpr auto fields() { return model::field_list{}; }

    friend bool operator==(empty_record const&, empty_record const&) = default;
};

} // namespace zan::format
