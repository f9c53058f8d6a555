/*
 * Defines the per-track settings as a plain record that edits copy and change. Equality runs over
 * the `fields()` list, so a new member has to be added there as well.
 */
#pragma once

#include "lib/persist/flex_vector.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/shared_text.hpp"

#include <cstdint>
#include <string>

namespace zan::model {

using channel_list = persist::flex_vector<std::int32_t>;

// Channels counted from 0: the first stereo pair.
inline channel_list const default_audio_outputs{ 0, 1 };
inline channel_list const default_audio_inputs{ 0, 1 };

struct track
{
    // Serves as the key for table lookups and selections, so edits must leave it unchanged.
    track_id id;
    util::shared_text name;
    float gain = 1.0f; // linear
    // Relative edits of several tracks clamp this to -1 to 1; a direct edit stores the given value
    // as it is.
    float panning = 0.0f;
    // The index is the slot and the element is the channel assigned to it.
    channel_list audio_outputs = default_audio_outputs;
    channel_list audio_inputs = default_audio_inputs;

    static constexpr auto fields()
    {
        return field_list{ field("id", &track::id),
                           field("name", &track::name),
                           field("gain", &track::gain),
                           field("panning", &track::panning),
                           field("audio_outputs", &track::audio_outputs),
                           field("audio_inputs", &track::audio_inputs) };
    }
    friend bool operator==(track const& a, track const& b) { return fields_equal(a, b); }
};

} // namespace zan::model
