#pragma once

#include "lib/persist/table.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/editor/track_set.hpp"
#include "model/timeline/time_pos.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <cstdint>
#include <utility>
#include <variant>

namespace zan::model {

// A point in time on some tracks.
struct cursor
{
    track_set tracks;
    time_pos time;
    // Position in the track order from which track ranges are extended; -1
    // when taken from no track or from one that is not in the order.
    std::int64_t track_anchor = 0;

    static constexpr auto fields()
    {
        return field_list{ field("tracks", &cursor::tracks),
                           field("time", &cursor::time),
                           field("track_anchor", &cursor::track_anchor) };
    }
    friend bool operator==(cursor const& a, cursor const& b) { return fields_equal(a, b); }
};

// A time range on some tracks. Gestures can leave start after end; queries
// read the range in order.
struct time_selection
{
    track_set tracks;
    time_pos start;
    time_pos end;
    time_pos time_anchor; // the end that stays while the range is dragged
    std::int64_t track_anchor = 0;

    static constexpr auto fields()
    {
        return field_list{ field("tracks", &time_selection::tracks),
                           field("start", &time_selection::start),
                           field("end", &time_selection::end),
                           field("time_anchor", &time_selection::time_anchor),
                           field("track_anchor", &time_selection::track_anchor) };
    }
    friend bool operator==(time_selection const& a, time_selection const& b)
    {
        return fields_equal(a, b);
    }
};

// A region occurrence is named by its region and the timeline item holding
// it, so a section that plays twice can be picked in each occurrence.
struct pick_key
{
    std::pair<region_id, std::uint64_t> operator()(timeline_pick const& p) const
    {
        return { p.region_id, p.item_index };
    }
};

using pick_table = persist::table<timeline_pick, pick_key>;

struct region_selection
{
    pick_table regions;

    static constexpr auto fields()
    {
        return field_list{ field("regions", &region_selection::regions) };
    }
    friend bool operator==(region_selection const& a, region_selection const& b)
    {
        return fields_equal(a, b);
    }
};

// The stored kind is the alternative's index.
using selection = std::variant<cursor, time_selection, region_selection>;

// A cursor with no tracks at the start of the timeline.
inline selection empty_selection()
{
    return cursor{};
}

} // namespace zan::model
