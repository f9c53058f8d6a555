#pragma once

#include "lib/persist/flex_vector.hpp"
#include "model/arrangement/beats.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/record_fields.hpp"

#include <cstdint>

namespace zan::model {

// A region's exclusive group and which of the two group rules applies to it;
// value 0 means no group.
struct group_desc
{
    bool use_pre_v7_semantics = false;
    std::int32_t value = 0;

    static constexpr auto fields()
    {
        return field_list{ field("use_pre_v7_semantics", &group_desc::use_pre_v7_semantics),
                           field("value", &group_desc::value) };
    }
    friend bool operator==(group_desc const& a, group_desc const& b) { return fields_equal(a, b); }
};

// One placement of a stretch of an audio file in a lane. Positions are in
// beats from the section's start; lengths of audio are in seconds, so the
// region lasts duration_raw * bpm / 60 beats at the section's tempo.
struct region
{
    region_id id;
    audio_file_id audio_id;
    float probability = 100.0f; // percent
    group_desc group;
    audio::beats_t start_time = 0.0;
    double duration_raw = 0.0;
    double buffer_start = 0.0;
    double fade_in_duration = 0.0;
    double fade_out_duration = 0.0;
    region_id linked_region_id;
    float gain = 1.0f; // linear
    bool mute = false;

    static constexpr auto fields()
    {
        return field_list{ field("id", &region::id),
                           field("audio_id", &region::audio_id),
                           field("probability", &region::probability),
                           field("group", &region::group),
                           field("start_time", &region::start_time),
                           field("duration_raw", &region::duration_raw),
                           field("buffer_start", &region::buffer_start),
                           field("fade_in_duration", &region::fade_in_duration),
                           field("fade_out_duration", &region::fade_out_duration),
                           field("linked_region_id", &region::linked_region_id),
                           field("gain", &region::gain),
                           field("mute", &region::mute) };
    }
    friend bool operator==(region const& a, region const& b) { return fields_equal(a, b); }
};

// The regions of one track in one section, ordered by start_time.
using lane = persist::flex_vector<region>;

} // namespace zan::model
