/*
 * Holds the artist name and track title as plain strings, both empty by default; two values are
 * equal when both strings match.
 */
#pragma once

#include "model/arrangement/record_fields.hpp"

#include <string>

namespace zan::model {

struct meta
{
    std::string artist_name;
    std::string track_title;

    static constexpr auto fields()
    {
        return field_list{ field("artist_name", &meta::artist_name),
                           field("track_title", &meta::track_title) };
    }
    friend bool operator==(meta const& a, meta const& b) { return fields_equal(a, b); }
};

} // namespace zan::model
