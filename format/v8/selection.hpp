/*
 * Expresses what is selected as one of three alternatives: a cursor, a time range across tracks,
 * or a table of picked regions. The first two locate themselves with time_pos, an item index plus
 * beats inside that item, while the third stores timeline_pick records under the key that pick_key
 * computes. A default-constructed selection is a cursor, because a variant starts with its first
 * alternative.
 */
#pragma once

#include "format/empty_record.hpp"
#include "format/v2/ids.hpp"
#include "format/v3/ids.hpp"
#include "lib/persist/set.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/record_fields.hpp"

#include <cstdint>
#include <utility>
#include <variant>

namespace zan::format::v8 {

// A position on the generated timeline. The section is found again from the
// index after loading, so only the key is stored.
struct time_pos
{
    empty_record section_id;
    // Counts timeline items from 0. The default, item 0 at beat 0, is also what the upgrade stores
    // for a time that no item covers.
    std::uint64_t index = 0;
    // Measured from the start of the item, not of the timeline: with items of 16 beats each, beat
    // 20 overall is index 1 and beats 4.0.
    double beats = 0.0;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("section_id", &time_pos::section_id),
                                  model::field("index", &time_pos::index),
                                  model::field("beats", &time_pos::beats) };
    }
    friend bool operator==(time_pos const&, time_pos const&) = default;
};

// A region picked within one timeline item. Only region_id and item_index form its key, so two
// picks that differ in track_index or start alone have equal keys but compare unequal.
struct timeline_pick
{
    std::uint64_t item_index = 0;
    std::int64_t track_index = 0;
    std::uint64_t region_index = 0;
    v3::track_id track_id;
    v2::section_id section_id;
    v2::region_id region_id;
    v3::audio_file_id audio_id;
    // Beats from the start of the item at item_index, as is end; the upgrade clamps both at 0.0.
    double start = 0.0;
    double end = 0.0;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("item_index", &timeline_pick::item_index),
                                  model::field("track_index", &timeline_pick::track_index),
                                  model::field("region_index", &timeline_pick::region_index),
                                  model::field("track_id", &timeline_pick::track_id),
                                  model::field("section_id", &timeline_pick::section_id),
                                  model::field("region_id", &timeline_pick::region_id),
                                  model::field("audio_id", &timeline_pick::audio_id),
                                  model::field("start", &timeline_pick::start),
                                  model::field("end", &timeline_pick::end) };
    }
    friend bool operator==(timeline_pick const&, timeline_pick const&) = default;
};

struct cursor
{
    persist::set<v3::track_id> tracks;
    time_pos time;
    std::int64_t track_anchor = 0;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("tracks", &cursor::tracks),
                                  model::field("time", &cursor::time),
                                  model::field("track_anchor", &cursor::track_anchor) };
    }
    friend bool operator==(cursor const&, cursor const&) = default;
};

// The start, the end and the anchor each carry their own item index, so a range may cross from one
// timeline item into another.
struct time_selection
{
    persist::set<v3::track_id> tracks;
    time_pos start;
    time_pos end;
    time_pos time_anchor;
    std::int64_t track_anchor = 0;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("tracks", &time_selection::tracks),
                                  model::field("start", &time_selection::start),
                                  model::field("end", &time_selection::end),
                                  model::field("time_anchor", &time_selection::time_anchor),
                                  model::field("track_anchor", &time_selection::track_anchor) };
    }
    friend bool operator==(time_selection const&, time_selection const&) = default;
};

// A region may be picked once in each timeline item that plays it.
struct pick_key
{
    std::pair<v2::region_id, std::uint64_t> operator()(timeline_pick const& p) const
    {
        // Region R picked in items 2 and 5 gives the keys (R, 2) and (R, 5), hence two entries; a
        // second pick in item 2 repeats a key.
        return { p.region_id, p.item_index };
    }
};

struct region_selection
{
    persist::table<timeline_pick, pick_key> regions;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("regions", &region_selection::regions) };
    }
    friend bool operator==(region_selection const&, region_selection const&) = default;
};

// The variant index is stored, so the order of the alternatives is fixed.
using selection = std::variant<cursor, time_selection, region_selection>;

} // namespace zan::format::v8
