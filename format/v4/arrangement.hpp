/*
 * Describes the arrangement of a version-4 document as records joined by identifiers. Sections
 * keep their regions in lanes keyed by track id, and a region names its audio file by id. Files,
 * tracks and sections each have a container for lookup and a separate vector for their order.
 * Beats are plain doubles while seconds use the duration type, which keeps the two units apart; a
 * beat lasts 60 / bpm seconds, so 0.5 at 120.
 */
#pragma once

#include "format/duration.hpp"
#include "format/v2/ids.hpp"
#include "format/v3/ids.hpp"
#include "format/v3/meta.hpp"
#include "format/v3/track.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/table.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/random_engine.hpp"
#include "util/shared_text.hpp"

#include <cstdint>
#include <string>

// Version 4: section lengths and region starts in beats; the lengths of
// audio stay in seconds.
namespace zan::format::v4 {

struct region
{
    v2::region_id id;
    v3::audio_file_id audio_id;
    float probability = 100.0f; // percent
    std::int32_t group = 0;     // 0 is no group
    double start_time = 0.0;    // beats from the section's start
    // In seconds, so it cannot be added to start_time as it is: at 120 bpm, 3 seconds are 6 beats.
    duration duration_raw;
    // This offset and the fades stay the same in seconds when bpm changes, whereas start_time then
    // falls at another moment in real time.
    duration buffer_start;
    duration fade_in_duration;
    duration fade_out_duration;
    v2::region_id linked_region_id;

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
                                  model::field("linked_region_id", &region::linked_region_id) };
    }
    friend bool operator==(region const&, region const&) = default;
};

using lanes = persist::map<v3::track_id, persist::vector<region>>;

// Also the section of version 5.
struct section
{
    // The section order and the weights of other sections refer to a section by this id, so it has
    // to stay the same through edits.
    v2::section_id id;
    util::shared_text name;
    // Four bars at the default 4 beats per bar, lasting 8 seconds at 120 bpm.
    double duration = 16.0; // beats
    float start_probability = 0.0f;
    // The nil id is the weight of ending after this section.
    persist::map<v2::section_id, float> section_probabilities;
    // A track need not have a lane, and a default section has none, so a lookup by track id must
    // allow for no result.
    lanes regions;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("id", &section::id),
                                  model::field("name", &section::name),
                                  model::field("duration", &section::duration),
                                  model::field("start_probability", &section::start_probability),
                                  model::field("section_probabilities",
                                               &section::section_probabilities),
                                  model::field("regions", &section::regions) };
    }
    friend bool operator==(section const&, section const&) = default;
};

// Version 5 appends its section sequence, so it derives from this.
struct arrangement
{
    // Saved with the arrangement and compared with it, so equal contents with unequal generators
    // still count as different.
    util::random_engine generator;
    v3::meta meta;
    double bpm = 120.0;
    std::int32_t beats_per_bar = 4;
    float master_gain = 1.0f;
    float master_panning = 0.0f;
    // The listing order is not kept here but in audio_file_order.
    persist::map<v3::audio_file_id, std::string> audio_files;
    persist::table<v3::track> tracks;
    persist::table<section> sections;
    // The three order vectors hold identifiers only, so adding or removing a file, track or
    // section means changing both its container and its vector.
    persist::vector<v3::audio_file_id> audio_file_order;
    persist::vector<v3::track_id> track_order;
    persist::vector<v2::section_id> section_order;

    // Lists the members in declaration order. A new member has to be added here as well, since
    // only equality takes it in by itself.
    static constexpr auto fields()
    {
        return model::field_list{ model::field("generator", &arrangement::generator),
                                  model::field("meta", &arrangement::meta),
                                  model::field("bpm", &arrangement::bpm),
                                  model::field("beats_per_bar", &arrangement::beats_per_bar),
                                  model::field("master_gain", &arrangement::master_gain),
                                  model::field("master_panning", &arrangement::master_panning),
                                  model::field("audio_files", &arrangement::audio_files),
                                  model::field("tracks", &arrangement::tracks),
                                  model::field("sections", &arrangement::sections),
                                  model::field("audio_file_order", &arrangement::audio_file_order),
                                  model::field("track_order", &arrangement::track_order),
                                  model::field("section_order", &arrangement::section_order) };
    }
    friend bool operator==(arrangement const&, arrangement const&) = default;
};

} // namespace zan::format::v4
