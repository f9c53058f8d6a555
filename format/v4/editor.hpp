/*
 * Describes the editor that goes with beat-based arrangements, shaped like the version-3 records
 * but with plain doubles where those hold durations. It joins the version-3 timeline state with a
 * new view, playback state and selection. Positions count beats along the whole section sequence,
 * so a change of tempo leaves the numbers alone and alters only the moments they stand for. A
 * picked region is identified by its timeline item as well as its id, so one region can be picked
 * in several places.
 */
#pragma once

#include "format/empty_record.hpp"
#include "format/v2/ids.hpp"
#include "format/v3/editor.hpp"
#include "format/v3/follow_mode.hpp"
#include "format/v3/ids.hpp"
#include "lib/persist/set.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/record_fields.hpp"

#include <cstdint>
#include <utility>
#include <variant>

// The editing state of versions 4 to 7: times in beats from the start of
// the arrangement's section sequence.
namespace zan::format::v4 {

struct view_state
{
    std::int32_t grid_division = 4;
    double offset_x = 0.0;
    double offset_y = 0.0;
    // Not interchangeable with the pixels_per_s of version 3: at 120 bpm a beat lasts half a
    // second, so 80 pixels per second equal 40 pixels per beat.
    double pixels_per_b = 80.0;
    double track_height_em = 12.0;
    v3::follow_mode follow = v3::follow_mode::none;
    bool probability_mode = false;
    // An empty record, so the name has its place in fields() without a value to go with it.
    empty_record last_snap;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("grid_division", &view_state::grid_division),
                                  model::field("offset_x", &view_state::offset_x),
                                  model::field("offset_y", &view_state::offset_y),
                                  model::field("pixels_per_b", &view_state::pixels_per_b),
                                  model::field("track_height_em", &view_state::track_height_em),
                                  model::field("follow", &view_state::follow),
                                  model::field("probability_mode", &view_state::probability_mode),
                                  model::field("last_snap", &view_state::last_snap) };
    }
    friend bool operator==(view_state const&, view_state const&) = default;
};

struct playback
{
    // Counted along the whole sequence, not within a section: after a first section of 16 beats,
    // 20.0 is 4 beats into the second.
    double start_time = 0.0;
    double loop_start_time = 0.0;
    // The same number as in version 3 but in beats, so 2 seconds at 120 bpm instead of 4.
    double loop_duration = 4.0;
    bool loop_enabled = false;
    // True by default, unlike in version 3.
    bool dynamic = true;
    bool expand = true;
    persist::set<v3::track_id> solo;
    persist::set<v3::track_id> mute;
    bool repeat = false;
    bool selection_loop_enabled = true;
    // A set of its own beside mute; changing one leaves the other as it is.
    persist::set<v3::track_id> premute;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("start_time", &playback::start_time),
                                  model::field("loop_start_time", &playback::loop_start_time),
                                  model::field("loop_duration", &playback::loop_duration),
                                  model::field("loop_enabled", &playback::loop_enabled),
                                  model::field("dynamic", &playback::dynamic),
                                  model::field("expand", &playback::expand),
                                  model::field("solo", &playback::solo),
                                  model::field("mute", &playback::mute),
                                  model::field("repeat", &playback::repeat),
                                  model::field("selection_loop_enabled",
                                               &playback::selection_loop_enabled),
                                  model::field("premute", &playback::premute) };
    }
    friend bool operator==(playback const&, playback const&) = default;
};

// The first alternative of selection, so a default-constructed editor has a cursor at beat 0.
struct cursor
{
    persist::set<v3::track_id> tracks;
    double time = 0.0;
    // A signed number rather than a track_id, so unlike the set above it is not tied to the
    // identity of a track.
    std::int64_t track_anchor = 0;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("tracks", &cursor::tracks),
                                  model::field("time", &cursor::time),
                                  model::field("track_anchor", &cursor::track_anchor) };
    }
    friend bool operator==(cursor const&, cursor const&) = default;
};

struct time_selection
{
    persist::set<v3::track_id> tracks;
    double start = 0.0;
    double end = 0.0;
    // Held apart from start and end, so neither of them has to double as the anchor.
    double time_anchor = 0.0;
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

// Start and end in beats from the start of the timeline.
struct timeline_pick
{
    // Half of the key that pick_key builds, so changing it turns the pick into a different entry.
    std::uint64_t item_index = 0;
    std::int64_t track_index = 0;
    std::uint64_t region_index = 0;
    v3::track_id track_id;
    v2::section_id section_id;
    v2::region_id region_id;
    v3::audio_file_id audio_id;
    // Differs from the start_time of a region, which counts from its section: a region at beat 2
    // of a section that comes after 16 beats starts at 18.0 here.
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

// A region may be picked once in each timeline item that plays it.
struct pick_key
{
    // The pair is put together on each call and so returned by value; version 3 can return a
    // reference because its key is a member. Picks of one region in items 0 and 2 have different
    // keys and can both be in the table, while a second pick in item 0 has the key of the first.
    std::pair<v2::region_id, std::uint64_t> operator()(timeline_pick const& p) const
    {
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

using selection = std::variant<cursor, time_selection, region_selection>;

struct editor
{
    // Taken from version 3 unchanged: it holds a generator and section ids but no times, so the
    // move to beats does not touch it.
    v3::timeline_state timeline;
    view_state view;
    playback player;
    // The alternatives stand in the same order as in version 3, so index 0 is a cursor, 1 a time
    // range and 2 the picked regions in both. The type is qualified because the member has the
    // same name.
    v4::selection selection;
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

} // namespace zan::format::v4
