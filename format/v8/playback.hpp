/*
 * Groups the playback settings of a document: times, switches and sets of track ids, with defaults
 * for a fresh record. The upgrade from version 7 fills the three times by converting beats to
 * seconds.
 */
#pragma once

#include "format/duration.hpp"
#include "format/v3/ids.hpp"
#include "lib/persist/set.hpp"
#include "model/arrangement/record_fields.hpp"

namespace zan::format::v8 {

struct playback
{
    // In seconds, like the two loop times below: a version 7 start at beat 8 and 120 bpm is stored
    // as 8 / 120 * 60 = 4.0.
    duration start_time;
    duration loop_start_time;
    // A fresh record already has a loop of some length, so turning loop_enabled on does not start
    // from a loop of zero.
    duration loop_duration{ 8.0 };
    bool loop_enabled = false;
    bool dynamic = true;
    bool expand = true;
    // Refers to tracks by id rather than by position, so reordering the tracks leaves the set's
    // meaning alone.
    persist::set<v3::track_id> solo;
    persist::set<v3::track_id> mute;
    bool repeat = false;
    bool selection_loop_enabled = true;
    persist::set<v3::track_id> premute;
    bool repeat_on_end = false;
    bool random_form = false;
    bool certainty = false;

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
                                  model::field("premute", &playback::premute),
                                  model::field("repeat_on_end", &playback::repeat_on_end),
                                  model::field("random_form", &playback::random_form),
                                  model::field("certainty", &playback::certainty) };
    }
    friend bool operator==(playback const&, playback const&) = default;
};

} // namespace zan::format::v8
