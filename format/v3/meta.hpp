/*
 * Holds the artist name and track title of an arrangement, with placeholder texts as defaults; the
 * version-4 arrangement uses this same record.
 */
#pragma once

#include "model/arrangement/record_fields.hpp"

#include <string>

namespace zan::format::v3 {

struct meta
{
    std::string artist_name = "Unknown";
    std::string track_title = "Untitled";

    static constexpr auto fields()
    {
        return model::field_list{ model::field("artist_name", &meta::artist_name),
                                  model::field("track_title", &meta::track_title) };
    }
    friend bool operator==(meta const&, meta const&) = default;
};

} // namespace zan::format::v3
