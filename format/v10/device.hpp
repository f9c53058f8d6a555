/*
 * Describes the master chain as an equaliser and a limiter, each a set of named values, with the
 * keys of every record listed in its fields().
 */
#pragma once

#include "lib/persist/map.hpp"
#include "model/arrangement/record_fields.hpp"

#include <string>

namespace zan::format::v10::device {

// Parameter values by name; a parameter without an entry has its default.
struct device_t
{
    // Its set returns a new map, so a change must be assigned back.
    persist::map<std::string, double> values;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("values", &device_t::values) };
    }
    friend bool operator==(device_t const&, device_t const&) = default;
};

struct chain
{
    device_t equaliser;
    device_t limiter;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("equaliser", &chain::equaliser),
                                  model::field("limiter", &chain::limiter) };
    }
    friend bool operator==(chain const&, chain const&) = default;
};

} // namespace zan::format::v10::device
