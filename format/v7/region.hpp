/*
 * Defines a region, a piece of an audio file placed in a section, together with the group it may
 * belong to. Positions follow the tempo while audio lengths do not, so the record mixes two units
 * and code that compares them has to convert first. Files and linked regions are referred to by
 * id.
 */
#pragma once

#include "format/duration.hpp"
#include "format/v2/ids.hpp"
#include "format/v3/ids.hpp"
#include "model/arrangement/record_fields.hpp"

#include <cstdint>

namespace zan::format::v7 {

// Value 0 is no group. The older rule applies to groups carried over from
// documents before version 7.
struct group_desc
{
    // False by default, so a group made in version 7 follows the newer rule. The upgrade sets it
    // just for a value other than 0: an old group 3 becomes true and 3, an old 0 becomes false and
    // 0.
    bool use_pre_v7_semantics = false;
    std::int32_t value = 0;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("use_pre_v7_semantics",
                                               &group_desc::use_pre_v7_semantics),
                                  model::field("value", &group_desc::value) };
    }
    // The rule counts too: group 3 under the older rule and group 3 under the newer one are not
    // equal.
    friend bool operator==(group_desc const&, group_desc const&) = default;
};

// Start in beats from the section's start; lengths of audio in seconds.
struct region
{
    v2::region_id id;
    v3::audio_file_id audio_id;
    float probability = 100.0f; // percent
    group_desc group;
    // Beat 4 lies 2 seconds in at a tempo of 120 and 4 seconds in at 60, while a duration_raw of 2
    // seconds stays 2 seconds at both.
    double start_time = 0.0;
    duration duration_raw;
    duration buffer_start;
    duration fade_in_duration;
    duration fade_out_duration;
    v2::region_id linked_region_id;
    float gain = 1.0f;
    // Kept apart from gain, so muting and unmuting a region doesn't lose its level.
    bool mute = false;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("id", &region::id),
                                  model::field("audio_id", &region::audio_id),
                                  model::field("probability", &region::probability),
                                  model::field("group", &region::group),
                                  model::field("start_time", &region::start_time),
                                  model::field("duration_raw", &region::duration_raw),
                                  model::field("buffer_start", &region::buffer_start),
                                  model::field("fade_in_duration", &region::fade_in_duration),
                                  model::field("fade_out_duration", &region::fade_out_duration),
                                  model::field("linked_region_id", &region::linked_region_id),
                                  model::field("gain", &region::gain),
                                  model::field("mute", &region::mute) };
    }
    friend bool operator==(region const&, region const&) = default;
};

} // namespace zan::format::v7
