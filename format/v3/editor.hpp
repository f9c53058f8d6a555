/*
 * Describes the editor of a version-3 document: a timeline of section ids, a view, a playback
 * state and a selection that is a cursor, a time range or a table of picked regions. The upgrade
 * from version 2 fills the timeline, view and player, and leaves the selection at its default, the
 * cursor. Version 4 takes over timeline_state as it stands and declares the other records anew,
 * with beats in place of seconds.
 */
#pragma once

#include "format/duration.hpp"
#include "format/empty_record.hpp"
#include "format/v2/ids.hpp"
#include "format/v3/follow_mode.hpp"
#include "format/v3/ids.hpp"
#include "lib/persist/set.hpp"
#include "lib/persist/table.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/random_engine.hpp"

#include <cstdint>
#include <variant>

// The editing state of version 3, every time in seconds.
namespace zan::format::v3 {

struct timeline_state
{
    // Belongs to the stored state and to equality: timelines with the same ids but unequal
    // generators do not compare equal.
    util::random_engine generator;
    // The section sequence the editor shows.
    persist::vector<v2::section_id> ids;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("generator", &timeline_state::generator),
                                  model::field("ids", &timeline_state::ids) };
    }
    friend bool operator==(timeline_state const&, timeline_state const&) = default;
};

struct view_state
{
    // An upgraded document brings its own value, whose version-2 default is 1 rather than 4.
    std::int32_t grid_division = 4;
    // Version 2 scrolls in 32-bit integers, which a double holds exactly.
    double offset_x = 0.0;
    double offset_y = 0.0;
    // At 80.0, four seconds take up 320 pixels. The upgrade from version 2 sets nothing below 0.5.
    double pixels_per_s = 80.0;
    // Matches the version-2 default height: 192 * 0.0625 is 12.0.
    double track_height_em = 12.0;
    // Version 2 has no counterpart for this or for probability_mode, so an upgraded view keeps
    // both defaults.
    follow_mode follow = follow_mode::none;
    bool probability_mode = false;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("grid_division", &view_state::grid_division),
                                  model::field("offset_x", &view_state::offset_x),
                                  model::field("offset_y", &view_state::offset_y),
                                  model::field("pixels_per_s", &view_state::pixels_per_s),
                                  model::field("track_height_em", &view_state::track_height_em),
                                  model::field("follow", &view_state::follow),
                                  model::field("probability_mode", &view_state::probability_mode) };
    }
    friend bool operator==(view_state const&, view_state const&) = default;
};

struct playback
{
    duration start_time;
    duration loop_start_time;
    // The same four seconds that the upgrade puts in for a version-2 loop of length 0.0.
    duration loop_duration{ 4.0 };
    bool loop_enabled = false;
    // On upgrade this is true only if playbackMode is exactly "dynamic".
    bool dynamic = false;
    bool expand = true;
    // Both sets hold identifiers, not positions, so reordering tracks does not change which ones
    // they name. The record does not keep the sets apart: a track can be in both.
    persist::set<track_id> solo;
    persist::set<track_id> mute;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("start_time", &playback::start_time),
                                  model::field("loop_start_time", &playback::loop_start_time),
                                  model::field("loop_duration", &playback::loop_duration),
                                  model::field("loop_enabled", &playback::loop_enabled),
                                  model::field("dynamic", &playback::dynamic),
                                  model::field("expand", &playback::expand),
                                  model::field("solo", &playback::solo),
                                  model::field("mute", &playback::mute) };
    }
    friend bool operator==(playback const&, playback const&) = default;
};

// As the first alternative of selection, this is what a default-constructed editor holds.
struct cursor
{
    persist::set<track_id> tracks;
    duration time;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("tracks", &cursor::tracks),
                                  model::field("time", &cursor::time) };
    }
    friend bool operator==(cursor const&, cursor const&) = default;
};

struct time_selection
{
    persist::set<track_id> tracks;
    duration start;
    duration end;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("tracks", &time_selection::tracks),
                                  model::field("start", &time_selection::start),
                                  model::field("end", &time_selection::end) };
    }
    friend bool operator==(time_selection const&, time_selection const&) = default;
};

// Carries indices and identifiers side by side, with start and end as plain values, so nothing
// here follows a later change to the arrangement.
struct timeline_pick
{
    std::uint64_t item_index = 0;
    std::int64_t track_index = 0;
    std::uint64_t region_index = 0;
    v3::track_id track_id;
    v2::section_id section_id;
    v2::region_id region_id;
    audio_file_id audio_id;
    duration start;
    duration end;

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

// Version 3 picks a region at most once.
struct pick_region_key
{
    // Keying by the region alone means that a region seen in timeline items 0 and 2 can have just
    // one pick, whatever its item_index. The result refers into p, so it is valid only as long as
    // the pick is.
    v2::region_id const& operator()(timeline_pick const& p) const { return p.region_id; }
};

struct region_selection
{
    // The picks have no member called id, so the table is told which key to use.
    persist::table<timeline_pick, pick_region_key> regions;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("regions", &region_selection::regions) };
    }
    friend bool operator==(region_selection const&, region_selection const&) = default;
};

// The variant index is stored, so the order of the alternatives is fixed.
using selection = std::variant<cursor, time_selection, region_selection>;

struct editor
{
    timeline_state timeline;
    view_state view;
    playback player;
    // Qualified because the member shares the type's name; the plain name would change its meaning
    // within the class, which the language does not allow.
    v3::selection selection;
    empty_record clipboard;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("timeline", &editor::timeline),
                                  model::field("view", &editor::view),
                                  model::field("player", &editor::player),
                                  model::field("selection", &editor::selection),
                                  model::field("clipboard", &editor::clipboard) };
    }
    friend bool operator==(editor const&, editor const&) = default;
};

} // namespace zan::format::v3
